// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>
#include <QWheelEvent>
#include <cmath>
#include <optional>
#include <utility>

namespace {
constexpr int AxisFontPoints = 8;

QRect toQRect(const PixelRect &rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

PixelPoint toPixelPoint(const QPointF &position)
{
    const QPoint point = position.toPoint();
    return {point.x(), point.y()};
}

PointerButton toPointerButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return PointerButton::Left;
    case Qt::RightButton:
        return PointerButton::Right;
    default:
        return PointerButton::Other;
    }
}

ButtonsHeld toButtonsHeld(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    return {buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton),
            bool(buttons & ~(Qt::LeftButton | Qt::RightButton)), modifiers.testFlag(Qt::ControlModifier),
            modifiers.testFlag(Qt::ShiftModifier)};
}

// A buffer of the core over the pixels of image (32 bits each).
PixelBuffer pixelsOf(QImage &image)
{
    return {reinterpret_cast<uint32_t *>(image.bits()), image.width(), image.height(), int(image.bytesPerLine() / 4)};
}

ConstPixelBuffer pixelsOf(const QImage &image)
{
    return {reinterpret_cast<const uint32_t *>(image.constBits()), image.width(), image.height(), int(image.bytesPerLine() / 4)};
}

// An image of size on which texts come out as the axis font's metrics
// (those of the primary screen) measured them.
QImage newPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        constexpr double MetresPerInch = 0.0254;
        image.setDotsPerMeterX(qRound(screen->logicalDotsPerInchX() / MetresPerInch));
        image.setDotsPerMeterY(qRound(screen->logicalDotsPerInchY() / MetresPerInch));
    }
    return image;
}
}

ChartView::AxisFont::AxisFont()
    : m_font(QStringLiteral("Arial"), AxisFontPoints)
    , m_metrics(m_font)
{
}

int ChartView::AxisFont::lineHeight() const
{
    return m_metrics.height();
}

int ChartView::AxisFont::textWidth(std::string_view text) const
{
    return m_metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

ChartView::ChartView(int pointCount, QWidget *parent)
    : QWidget(parent)
    , m_model(pointCount, m_axisFont, numberSymbols(QLocale()))
    , m_pointer(m_model)
{
    setMouseTracking(true); // for the read-out
    // A click, the wheel or Tab focuses the chart for the keys that move
    // through the history; the focus mark shows it.
    setFocusPolicy(Qt::WheelFocus);
    // A right click asks for the menu through menuRequested: a context menu
    // event on the press would come before it is known to be no pan.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Everything is painted from the cached background, so nothing needs
    // erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    layOut();
}

void ChartView::layOut()
{
    m_model.setSize(width(), height());
    m_plotArea = toQRect(m_model.plotArea());
}

NumberSymbols ChartView::numberSymbols(const QLocale &locale)
{
    NumberSymbols symbols;
    symbols.groupSeparator = locale.numberOptions().testFlag(QLocale::OmitGroupSeparator) ? std::string()
                                                                                          : locale.groupSeparator().toStdString();
    symbols.decimalPoint = locale.decimalPoint().toStdString();
    symbols.minusSign = locale.negativeSign().toStdString();
    symbols.zeroDigit = locale.zeroDigit().toStdString();
    if (symbols.groupSeparator.empty())
        return symbols;
    // The sizes of the groups, read off a number with many of them; the
    // fewest digits that are grouped, off the smallest grouped number.
    const QString separator = locale.groupSeparator();
    const qsizetype digitLength = locale.zeroDigit().size();
    const QStringList groups = locale.toString(Q_INT64_C(1234567890123456)).split(separator);
    if (groups.size() >= 2) {
        symbols.groupSize = int(groups.last().size() / digitLength);
        symbols.higherGroupSize = groups.size() >= 3 ? int(groups[groups.size() - 2].size() / digitLength) : symbols.groupSize;
    }
    qint64 number = 1;
    for (int digits = 1; digits <= 18; ++digits, number *= 10) {
        if (locale.toString(number).contains(separator)) {
            symbols.minimumGroupingDigits = digits - symbols.groupSize;
            break;
        }
    }
    return symbols;
}

QString ChartView::axisNumber(double value, const QLocale &locale)
{
    return QString::fromStdString(::axisNumber(value, numberSymbols(locale)));
}

int ChartView::addTrace(const QString &name, const QColor &color, const QString &label)
{
    const int trace = m_model.addTrace(name.toStdString(), color.rgb() & 0xFFFFFF, label.toStdString());
    update(plotArea());
    return trace;
}

void ChartView::setPoints(int trace, const int32_t *values)
{
    m_model.setPoints(trace, values);
    if (m_backgroundPainted && m_backgroundVersion != m_model.backgroundVersion()) {
        update(); // the time axis's numbers moved on with the points
        return;
    }
    // One paint shows every trace: asked once, however many change before it.
    if (!m_plotUpdateAsked) {
        m_plotUpdateAsked = true;
        update(m_plotArea);
    }
}

bool ChartView::zoomTo(const QRectF &plotPixels)
{
    if (!m_model.zoomTo(plotPixels.left(), plotPixels.top(), plotPixels.right(), plotPixels.bottom()))
        return false;
    PointerResponse response;
    response.rangeChanged = true;
    respond(response);
    return true;
}

void ChartView::undoZoom()
{
    PointerResponse response;
    response.rangeChanged = m_model.undoZoom();
    respond(response);
}

void ChartView::originalScale()
{
    PointerResponse response;
    response.rangeChanged = m_model.originalScale();
    respond(response);
}

void ChartView::followHistory(HistoryView *view, std::vector<int> traceChannels)
{
    m_model.followHistory(view, std::move(traceChannels));
    PointerResponse response;
    response.rangeChanged = true;
    respond(response);
}

QStringList ChartView::measurementLines() const
{
    QStringList lines;
    for (const std::string &line : m_model.measurementLines())
        lines << QString::fromStdString(line);
    return lines;
}

void ChartView::followOptions(const ChartOptions *options)
{
    m_model.followOptions(options);
    update();
}

void ChartView::followTimes(const SampleTimes *times)
{
    m_model.followTimes(times);
    update();
}

void ChartView::wheelEvent(QWheelEvent *event)
{
    // Whole notches of 120 eighths of a degree; a fine-grained wheel's parts
    // add up until they make one.
    m_wheelEighths += event->angleDelta().y();
    const int notches = m_wheelEighths / QWheelEvent::DefaultDeltasPerStep;
    m_wheelEighths -= notches * QWheelEvent::DefaultDeltasPerStep;
    const QPointF at = event->position();
    PointerResponse response;
    response.rangeChanged = notches != 0 && m_model.wheel({int(std::lround(at.x())), int(std::lround(at.y()))}, notches);
    event->setAccepted(response.rangeChanged || notches == 0);
    respond(response);
}

std::optional<ChartModel::HistoryMove> ChartView::historyMoveOf(const QKeyEvent &event)
{
    using Move = ChartModel::HistoryMove;
    if (event.modifiers() != Qt::NoModifier && event.modifiers() != Qt::KeypadModifier)
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Left:
        return Move::StepBack;
    case Qt::Key_Right:
        return Move::StepForward;
    case Qt::Key_PageUp:
        return Move::PageBack;
    case Qt::Key_PageDown:
        return Move::PageForward;
    case Qt::Key_Home:
        return Move::Oldest;
    case Qt::Key_End:
        return Move::Newest;
    default:
        return std::nullopt;
    }
}

bool ChartView::isHistoryKey(const QKeyEvent &event)
{
    return historyMoveOf(event).has_value();
}

std::optional<ChartModel::CursorKey> ChartView::cursorKeyOf(const QKeyEvent &event)
{
    using Key = ChartModel::CursorKey;
    if (event.modifiers() != Qt::NoModifier && event.modifiers() != Qt::KeypadModifier)
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_1:
        return Key::PlaceFirst;
    case Qt::Key_2:
        return Key::PlaceSecond;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return Key::Remove;
    default:
        return std::nullopt;
    }
}

void ChartView::keyPressEvent(QKeyEvent *event)
{
    if (const std::optional<ChartModel::CursorKey> key = cursorKeyOf(*event)) {
        if (m_model.cursorKey(*key))
            update(m_plotArea);
        return;
    }
    const std::optional<ChartModel::HistoryMove> move = historyMoveOf(*event);
    if (!move) {
        QWidget::keyPressEvent(event);
        return;
    }
    PointerResponse response;
    response.rangeChanged = m_model.moveHistory(*move);
    respond(response);
}

void ChartView::focusInEvent(QFocusEvent *event)
{
    if (m_model.setFocused(true))
        update(plotArea());
    QWidget::focusInEvent(event);
}

void ChartView::focusOutEvent(QFocusEvent *event)
{
    if (m_model.setFocused(false))
        update(plotArea());
    QWidget::focusOutEvent(event);
}

void ChartView::setFrozen(bool frozen)
{
    // The view of a followed history may have stopped or run already: the
    // pause mark is painted again whatever the model held.
    m_model.setFrozen(frozen);
    update(plotArea());
}

QPixmap ChartView::picture()
{
    m_overlaysShown = false;
    const QPixmap shown = grab();
    m_overlaysShown = true;
    return shown;
}

// Does what the model and the pointer ask for after an input.
void ChartView::respond(const PointerResponse &response, const QPoint &globalPosition)
{
    if (response.bandChanged) {
        if (const std::optional<PixelRect> band = m_pointer.rubberBand()) {
            if (!m_band)
                m_band = new QRubberBand(QRubberBand::Rectangle, this);
            m_band->setGeometry(toQRect(*band));
            m_band->show();
        } else if (m_band) {
            m_band->hide();
        }
    }
    if (response.rangeChanged) { // the numbers of the left axis, and so the plot area, may have changed
        m_plotArea = toQRect(m_model.plotArea());
        update();
        emit rangeChanged();
    } else if (!response.repaint.isEmpty()) {
        update(toQRect(response.repaint));
    }
    if (response.menuRequested)
        emit menuRequested(globalPosition);
    if (response.triggerMoved) {
        update(m_plotArea);
        emit triggerMoved();
    }
}

void ChartView::setTriggerMarks(const ChartModel::TriggerMarks &marks)
{
    if (m_model.setTriggerMarks(marks))
        update(m_plotArea);
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    const PointerResponse response = m_pointer.press(toPointerButton(event->button()), toPixelPoint(event->position()),
                                                     toButtonsHeld(event->buttons(), event->modifiers()));
    respond(response);
    if (response.accepted)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    const PointerResponse response = m_pointer.move(toPixelPoint(event->position()), toButtonsHeld(event->buttons(), event->modifiers()));
    respond(response);
    if (response.accepted)
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    const PointerResponse response = m_pointer.release(toPointerButton(event->button()), toPixelPoint(event->position()),
                                                       toButtonsHeld(event->buttons(), event->modifiers()));
    respond(response, event->globalPosition().toPoint());
    if (response.accepted)
        event->accept();
    else
        QWidget::mouseReleaseEvent(event);
}

// While a button is held, Qt keeps the pointer for the widget it went down
// on and tells it of no leave until the release: a leave during a drag, or
// a modal window that blocks this one, means that a menu or a message box
// took the pointer, and the release will go there.
void ChartView::leaveEvent(QEvent *event)
{
    respond(m_pointer.leave());
    QWidget::leaveEvent(event);
}

bool ChartView::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked)
        respond(m_pointer.leave());
    return QWidget::event(event);
}

void ChartView::hideEvent(QHideEvent *event)
{
    respond(m_pointer.leave());
    QWidget::hideEvent(event);
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    layOut();
    QWidget::resizeEvent(event);
}

// Fills in device pixels, texts in logical ones at the model's scale; both
// with deviceOrigin at the painter's origin.
void ChartView::paintList(QPainter &painter, const DisplayList &list, const QPoint &deviceOrigin) const
{
    painter.resetTransform();
    for (const FillItem &fill : list.fills)
        painter.fillRect(toQRect(fill.rect).translated(-deviceOrigin), QColor(QRgb(fill.color)));
    if (list.texts.empty())
        return;
    const qreal ratio = m_model.devicePixelRatio();
    painter.translate(-deviceOrigin);
    painter.scale(ratio, ratio);
    painter.setFont(m_axisFont.font());
    for (const TextItem &text : list.texts) {
        painter.setPen(QColor(QRgb(text.color)));
        const Qt::Alignment side = text.align == TextAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(toQRect(text.logicalRect), int(side | Qt::AlignVCenter), QString::fromStdString(text.text));
    }
}

void ChartView::paintBackground()
{
    const QSize deviceSize(m_model.deviceWidth(), m_model.deviceHeight());
    if (m_background.size() != deviceSize)
        m_background = newPicture(deviceSize);
    m_background.setDevicePixelRatio(1);
    m_backgroundVersion = m_model.backgroundVersion();
    m_backgroundPainted = true;
    QPainter painter(&m_background);
    paintList(painter, m_model.background(), QPoint());
    painter.end();
    m_background.setDevicePixelRatio(m_model.devicePixelRatio());
}

void ChartView::composeFrame()
{
    const QRect area = toQRect(m_model.devicePlotArea());
    if (m_frame.size() != area.size())
        m_frame = newPicture(area.size());
    m_frame.setDevicePixelRatio(1);
    m_model.composeFrame(pixelsOf(std::as_const(m_background)), pixelsOf(m_frame));
    if (m_overlaysShown) {
        const DisplayList &overlays = m_model.overlays();
        if (!overlays.fills.empty() || !overlays.texts.empty()) {
            QPainter painter(&m_frame);
            paintList(painter, overlays, area.topLeft());
        }
    }
    m_frame.setDevicePixelRatio(m_model.devicePixelRatio());
}

void ChartView::paintEvent(QPaintEvent *event)
{
    // A new screen may have another scale: the background is made anew for it.
    m_model.setDevicePixelRatio(devicePixelRatioF());
    if (!m_backgroundPainted || m_backgroundVersion != m_model.backgroundVersion())
        paintBackground();
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QRect plot = plotArea();
    // Both pictures are drawn at their own device pixels, whole ones at any
    // scale: the plot area starts where the model put it, not where its
    // logical corner would round to. Qt clips them to what is exposed.
    if (!plot.contains(exposed)) // more than a redraw asks for
        painter.drawImage(QPointF(0, 0), m_background);
    if (exposed.intersects(plot)) {
        m_plotUpdateAsked = false;
        composeFrame();
        const QPoint area = toQRect(m_model.devicePlotArea()).topLeft();
        painter.drawImage(QPointF(area) / m_model.devicePixelRatio(), m_frame);
    }
}
