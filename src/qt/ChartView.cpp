// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartView.h"

#include "Raster.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QRubberBand>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double MarginX = 0.03; // of the chart's width, left and right
constexpr double MarginY = 0.04; // of the chart's height, top and bottom
constexpr int AxisLineWidth = 2;
constexpr int MajorTickLength = 4;
constexpr int MinorTickLength = 2;
constexpr int MinorTicksPerStep = 3;
constexpr int LabelGap = 2;   // between a left axis number and its tick
constexpr double LabelHeightFactor = 1.1; // room taken by one left axis label
constexpr double BlankLabelFactor = 1.2;  // room taken by one bottom axis label
constexpr int GridDotPitch = 3; // a dot, then two pixels of gap
constexpr int SmallestStepExponent = -ChartView::LeftAxisDecimals;
constexpr int PressSlack = 8; // pixels around the plot area that still start a drag
constexpr int AxisFontPoints = 8;
const QColor PanelColor(0xF0, 0xF0, 0xF0);  // the window's button face
const QColor BevelLight(0xFF, 0xFF, 0xFF);
const QColor BevelShadow(0xA0, 0xA0, 0xA0);
const QColor TickGrey(0x80, 0x80, 0x80);
const QColor MarkGrey(0x40, 0x40, 0x40); // the read-out's line and the pause mark
constexpr int ReadoutOffset = 12;        // between the pointer and the read-out
constexpr int ReadoutPadding = 3;
constexpr int PauseBarWidth = 3;
constexpr int PauseBarHeight = 11;
constexpr int PauseInset = 6; // from the plot area's top right corner

// A pixel coordinate, kept within what a paint engine takes however far a
// zoom or pan has gone.
int pixel(double coordinate)
{
    constexpr double Limit = 1 << 20;
    return qRound(std::clamp(coordinate, -Limit, Limit));
}

// Device pixels of a line one logical pixel wide: whole ones, so that lines
// stay crisp.
int lineWidth(qreal ratio)
{
    return std::max(1, qRound(ratio));
}

// Multiples of step from the first at or above minimum to the last at or below maximum.
std::pair<long long, long long> multiplesWithin(double minimum, double maximum, double step)
{
    return {static_cast<long long>(std::ceil(minimum / step)), static_cast<long long>(std::floor(maximum / step))};
}
}

ChartView::ChartView(int pointCount, QWidget *parent)
    : QWidget(parent)
    , m_pointCount(pointCount)
    , m_range{0, double(pointCount - 1), AxisMinimum, AxisMaximum}
    , m_axisFont(QStringLiteral("Arial"), AxisFontPoints)
{
    m_points.resize(size_t(pointCount));
    setMouseTracking(true); // for the read-out
    // A right click asks for the menu through menuRequested: a context menu
    // event on the press would come before it is known to be no pan.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Everything is painted from the cached background, so nothing needs
    // erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    layOut();
}

int ChartView::addTrace(const QString &name, const QColor &color, const QString &label)
{
    m_traces.push_back({name, color, label, std::vector<int32_t>(size_t(m_pointCount), 0)});
    update(m_plot);
    return int(m_traces.size()) - 1;
}

void ChartView::setPoints(int trace, const int32_t *values)
{
    std::copy(values, values + m_pointCount, m_traces[size_t(trace)].values.begin());
    update(m_plot);
}

double ChartView::Step::at(long long k) const
{
    // Divided by a power of ten rather than multiplied by its inverse, so that
    // 3 x 0.1 is the double nearest to 0.3.
    if (exponent >= 0)
        return double(k) * mantissa * std::pow(10.0, exponent);
    return double(k) * mantissa / std::pow(10.0, -exponent);
}

ChartView::Step ChartView::leftAxisStepFor(double axisHeight, double labelHeight, double minimum, double maximum)
{
    const double room = labelHeight * LabelHeightFactor;
    if (!(maximum > minimum) || !qIsFinite(maximum - minimum))
        return {};
    for (int exponent = SmallestStepExponent;; ++exponent) {
        for (int mantissa : {1, 2, 5}) {
            const Step step{mantissa, exponent};
            const auto [first, last] = multiplesWithin(minimum, maximum, step.size());
            if (double(last - first + 1) * room <= axisHeight || step.size() > maximum - minimum)
                return step;
        }
    }
}

double ChartView::leftAxisStep(double axisHeight, double labelHeight, double minimum, double maximum)
{
    return leftAxisStepFor(axisHeight, labelHeight, minimum, maximum).size();
}

QString ChartView::axisNumber(double value, const QLocale &locale)
{
    QString text = locale.toString(value, 'f', LeftAxisDecimals);
    const QString point = locale.decimalPoint();
    while (text.endsWith(locale.zeroDigit()) && text.contains(point))
        text.chop(locale.zeroDigit().size());
    if (text.endsWith(point))
        text.chop(point.size());
    return text == locale.negativeSign() + locale.zeroDigit() ? locale.zeroDigit() : text;
}

int ChartView::bottomTickInterval(double pixelsPerPoint, double blankLabelWidth)
{
    if (pixelsPerPoint <= 0)
        return std::numeric_limits<int>::max();
    const double points = std::ceil(blankLabelWidth * BlankLabelFactor / pixelsPerPoint);
    return int(std::clamp(points, 1.0, double(std::numeric_limits<int>::max())));
}

int ChartView::leftAxisHeight() const
{
    return m_plot.bottom() - m_plot.top();
}

void ChartView::layOut()
{
    const QFontMetrics metrics(m_axisFont);
    const int marginX = qRound(width() * MarginX);
    const int marginY = qRound(height() * MarginY);
    // Under the plot: the axis line, the ticks, and the blank labels that
    // take their line's height.
    const int top = marginY;
    const int bottom = height() - 1 - marginY - (AxisLineWidth - 1) - MajorTickLength - metrics.height();
    m_leftStep = leftAxisStepFor(bottom - top, metrics.height(), m_range.yMin, m_range.yMax);

    int labelWidth = 0;
    const auto [first, last] = multiplesWithin(m_range.yMin, m_range.yMax, m_leftStep.size());
    for (long long k = first; k <= last; ++k)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(axisNumber(m_leftStep.at(k))));
    const int left = marginX + labelWidth + LabelGap + MajorTickLength + AxisLineWidth - 1;
    const int right = width() - 1 - marginX;
    m_plot = QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
    m_backgroundStale = true;
}

QRect ChartView::devicePlotArea(qreal ratio) const
{
    return QRect(qRound(m_plot.left() * ratio), qRound(m_plot.top() * ratio), qRound(m_plot.width() * ratio),
                 qRound(m_plot.height() * ratio));
}

QPointF ChartView::toDevice(double x, double y, qreal ratio) const
{
    const QRect area = devicePlotArea(ratio);
    return {area.left() + (x - m_range.xMin) / (m_range.xMax - m_range.xMin) * (m_plot.right() - m_plot.left()) * ratio,
            area.top() + (m_plot.bottom() - m_plot.top()) * ratio
                - (y - m_range.yMin) / (m_range.yMax - m_range.yMin) * (m_plot.bottom() - m_plot.top()) * ratio};
}

void ChartView::paintBackground()
{
    // Painted in device pixels, so that each line covers whole ones: a
    // logical pixel of a line is w device pixels, and logical position p
    // starts at device pixel p x ratio.
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize = size() * ratio;
    if (m_background.size() != deviceSize)
        m_background = QImage(deviceSize, QImage::Format_RGB32);
    m_background.setDevicePixelRatio(1);
    m_backgroundStale = false;
    const int w = lineWidth(ratio);
    const auto device = [ratio](double logical) { return pixel(logical * ratio); };
    const QRect plot = devicePlotArea(ratio);

    QPainter painter(&m_background);
    painter.fillRect(m_background.rect(), PanelColor);
    painter.fillRect(0, 0, deviceSize.width(), w, BevelLight);
    painter.fillRect(0, 0, w, deviceSize.height(), BevelLight);
    painter.fillRect(0, deviceSize.height() - w, deviceSize.width(), w, BevelShadow);
    painter.fillRect(deviceSize.width() - w, 0, w, deviceSize.height(), BevelShadow);

    const QFontMetrics metrics(m_axisFont);
    const auto gridRow = [&](int y) {
        for (int x = plot.left() + w; x < plot.right() + 1 - w; x += GridDotPitch * w)
            painter.fillRect(x, y, w, w, TickGrey);
    };
    const auto gridColumn = [&](int x) {
        for (int y = plot.top() + w; y < plot.bottom() + 1 - w; y += GridDotPitch * w)
            painter.fillRect(x, y, w, w, TickGrey);
    };

    // Left axis: a number, a major tick and a grid line at every multiple of
    // the step, three minor ticks between neighbours.
    const int tickRight = m_plot.left() - AxisLineWidth + 1; // logical, just past the ticks
    const auto [first, last] = multiplesWithin(m_range.yMin, m_range.yMax, m_leftStep.size());
    for (long long k = first; k <= last; ++k) {
        const int y = pixel(toDevice(0, m_leftStep.at(k), ratio).y());
        gridRow(y);
        painter.fillRect(device(tickRight - MajorTickLength), y, device(MajorTickLength), w, TickGrey);
        painter.save();
        painter.scale(ratio, ratio);
        painter.setFont(m_axisFont);
        painter.setPen(Qt::black);
        // On whole logical pixels: text placed between them blurs.
        const QRect label(0, qRound(y / ratio) - metrics.height() / 2, tickRight - MajorTickLength - LabelGap, metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, axisNumber(m_leftStep.at(k)));
        painter.restore();
        for (int minor = 1; minor <= MinorTicksPerStep && k < last; ++minor) {
            const double value = m_leftStep.at(k) + m_leftStep.size() * minor / (MinorTicksPerStep + 1);
            const int minorY = pixel(toDevice(0, value, ratio).y());
            painter.fillRect(device(tickRight - MinorTickLength), minorY, device(MinorTickLength), w, TickGrey);
        }
    }

    // Bottom axis: no numbers, ticks and grid lines as far apart as labels
    // of five blanks would stand.
    const double pixelsPerPoint = (m_plot.right() - m_plot.left()) / (m_range.xMax - m_range.xMin);
    const int interval = bottomTickInterval(pixelsPerPoint, metrics.horizontalAdvance(QString(BlankLabelLength, QLatin1Char(' '))));
    const int tickTop = device(m_plot.bottom() + AxisLineWidth);
    const auto [firstX, lastX] = multiplesWithin(m_range.xMin, m_range.xMax, interval);
    for (long long k = firstX; k <= lastX; ++k) {
        const int x = pixel(toDevice(double(k * interval), 0, ratio).x());
        gridColumn(x);
        painter.fillRect(x, tickTop, w, device(MajorTickLength), TickGrey);
        for (int minor = 1; minor <= MinorTicksPerStep && k < lastX; ++minor) {
            const double point = (double(k) + double(minor) / (MinorTicksPerStep + 1)) * interval;
            const int minorX = pixel(toDevice(point, 0, ratio).x());
            painter.fillRect(minorX, tickTop, w, device(MinorTickLength), TickGrey);
        }
    }

    // The frame of the plot area, not filled, and the two axis lines over it.
    painter.fillRect(plot.left(), plot.top(), plot.width(), w, Qt::black);
    painter.fillRect(plot.left(), plot.bottom() + 1 - w, plot.width(), w, Qt::black);
    painter.fillRect(plot.left(), plot.top(), w, plot.height(), Qt::black);
    painter.fillRect(plot.right() + 1 - w, plot.top(), w, plot.height(), Qt::black);
    const int axisLeft = device(m_plot.left() - AxisLineWidth + 1);
    const int axisBottom = device(m_plot.bottom() + AxisLineWidth);
    painter.fillRect(QRect(QPoint(axisLeft, plot.top()), QPoint(plot.left() + w - 1, axisBottom - 1)), Qt::black);
    painter.fillRect(QRect(QPoint(axisLeft, plot.bottom() + 1 - w), QPoint(plot.right(), axisBottom - 1)), Qt::black);
    painter.end();
    m_background.setDevicePixelRatio(ratio);
}

void ChartView::paintEvent(QPaintEvent *event)
{
    // A new screen may have another scale: the background is made anew for it.
    if (m_backgroundStale || m_background.devicePixelRatio() != devicePixelRatioF())
        paintBackground();
    QPainter painter(this);
    const QRect exposed = event->rect();
    const qreal ratio = m_background.devicePixelRatio();
    if (!m_plot.contains(exposed)) { // more than a redraw asks for: the parts around the plot area
        for (const QRect &part : QRegion(exposed).subtracted(m_plot))
            painter.drawImage(part, m_background, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }
    if (exposed.intersects(m_plot)) {
        composeFrame();
        painter.drawImage(m_plot.topLeft(), m_frame);
        if (m_overlaysShown)
            paintOverlays(painter);
    }
}

void ChartView::composeFrame()
{
    const qreal ratio = m_background.devicePixelRatio();
    const QRect area = devicePlotArea(ratio);
    if (m_frame.size() != area.size())
        m_frame = QImage(area.size(), QImage::Format_RGB32);
    m_frame.setDevicePixelRatio(ratio);

    // The background of the plot area, then the traces over it.
    uchar *frame = m_frame.bits();
    const qsizetype stride = m_frame.bytesPerLine();
    const size_t rowBytes = size_t(area.width()) * sizeof(QRgb);
    for (int row = 0; row < area.height(); ++row)
        std::memcpy(frame + row * stride, m_background.constScanLine(area.top() + row) + area.left() * sizeof(QRgb), rowBytes);

    const int w = lineWidth(ratio);
    const double xScale = (m_plot.right() - m_plot.left()) * ratio / (m_range.xMax - m_range.xMin);
    const double yScale = (m_plot.bottom() - m_plot.top()) * ratio / (m_range.yMax - m_range.yMin);
    const double bottom = (m_plot.bottom() - m_plot.top()) * ratio;
    for (const Trace &trace : m_traces) {
        for (int i = 0; i < m_pointCount; ++i)
            m_points[size_t(i)] = QPointF((i - m_range.xMin) * xScale, bottom - (trace.values[size_t(i)] - m_range.yMin) * yScale);
        for (int i = 0; i + 1 < m_pointCount; ++i)
            Raster::drawLine(m_frame, m_points[size_t(i)], m_points[size_t(i) + 1], trace.color.rgb(), w);
        if (m_pointCount == 1)
            Raster::drawLine(m_frame, m_points[0], m_points[0], trace.color.rgb(), w);
    }
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    layOut();
    QWidget::resizeEvent(event);
}

void ChartView::setRange(const Range &range)
{
    m_range = range;
    layOut();
    update();
    if (m_readoutPoint >= 0)
        showReadout(m_pointer); // another point may be under the pointer now
    emit rangeChanged();
}

void ChartView::saveRangeOnce()
{
    if (!m_rangeBeforeZoom)
        m_rangeBeforeZoom = m_range;
}

QPointF ChartView::toValue(const QPointF &pixel) const
{
    return {m_range.xMin + (pixel.x() - m_plot.left()) / (m_plot.right() - m_plot.left()) * (m_range.xMax - m_range.xMin),
            m_range.yMax - (pixel.y() - m_plot.top()) / (m_plot.bottom() - m_plot.top()) * (m_range.yMax - m_range.yMin)};
}

bool ChartView::zoomTo(const QRectF &plotPixels)
{
    const QPointF low = toValue(plotPixels.bottomLeft());
    const QPointF high = toValue(plotPixels.topRight());
    const Range zoomed{low.x(), high.x(), low.y(), high.y()};
    // Every picture keeps two numbers on the left axis that its decimals
    // tell apart.
    const Step step = leftAxisStepFor(leftAxisHeight(), QFontMetrics(m_axisFont).height(), zoomed.yMin, zoomed.yMax);
    const auto [first, last] = multiplesWithin(zoomed.yMin, zoomed.yMax, step.size());
    if (!(zoomed.xMax > zoomed.xMin) || last - first + 1 < 2)
        return false;
    saveRangeOnce();
    setRange(zoomed);
    return true;
}

void ChartView::panBy(const QPointF &pixels)
{
    saveRangeOnce();
    const Range now = m_range;
    // The traces follow the pointer: moving right shows earlier samples.
    const double dx = -pixels.x() / (m_plot.right() - m_plot.left()) * (now.xMax - now.xMin);
    const double dy = pixels.y() / (m_plot.bottom() - m_plot.top()) * (now.yMax - now.yMin);
    setRange({now.xMin + dx, now.xMax + dx, now.yMin + dy, now.yMax + dy});
}

void ChartView::undoZoom()
{
    if (!m_rangeBeforeZoom)
        return;
    const Range home = *m_rangeBeforeZoom;
    m_rangeBeforeZoom.reset();
    setRange(home);
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_plot.adjusted(-PressSlack, -PressSlack, PressSlack, PressSlack).contains(pos)) {
        QWidget::mousePressEvent(event);
        return;
    }
    hideReadout(); // a drag may start
    if (event->button() == Qt::LeftButton) {
        m_zooming = true;
        m_dragOrigin = pos;
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, this);
        m_band->setGeometry(QRect(m_dragOrigin, QSize()));
        m_band->show();
    } else if (event->button() == Qt::RightButton) {
        m_panning = true;
        m_panStarted = false;
        m_dragOrigin = pos;
        m_panLast = pos;
    }
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_zooming) {
        m_band->setGeometry(QRect(m_dragOrigin, pos).normalized());
    } else if (m_panning) {
        if (!m_plot.contains(pos)) {
            m_panning = false;
        } else if (m_panStarted || (pos - m_dragOrigin).manhattanLength() > ClickSlack) {
            // The pan follows the pointer from where the button went down.
            m_panStarted = true;
            panBy(pos - m_panLast);
            m_panLast = pos;
        }
    } else if (event->buttons() == Qt::NoButton) {
        showReadout(pos);
    } else {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_zooming && event->button() == Qt::LeftButton) {
        m_zooming = false;
        m_band->hide();
        const QPoint delta = pos - m_dragOrigin;
        if (std::abs(delta.x()) > ZoomThreshold && std::abs(delta.y()) > ZoomThreshold) {
            if (delta.x() > 0 && delta.y() > 0)
                zoomTo(QRectF(m_dragOrigin, event->position()));
            else
                undoZoom();
        }
    } else if (m_panning && event->button() == Qt::RightButton) {
        m_panning = false;
        if (!m_panStarted) {
            emit menuRequested(event->globalPosition().toPoint());
            return;
        }
    } else {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->buttons() == Qt::NoButton)
        showReadout(pos);
}

void ChartView::leaveEvent(QEvent *event)
{
    hideReadout();
    QWidget::leaveEvent(event);
}

int ChartView::pointAt(double x) const
{
    const double value = toValue(QPointF(x, m_plot.top())).x();
    if (!qIsFinite(value))
        return -1;
    const double nearest = std::round(value);
    return nearest >= 0 && nearest < m_pointCount ? int(nearest) : -1;
}

void ChartView::showReadout(const QPoint &pointer)
{
    const int point = m_plot.contains(pointer) ? pointAt(pointer.x()) : -1;
    if (point < 0) {
        hideReadout();
        return;
    }
    const QRect before = readoutArea();
    m_pointer = pointer;
    m_readoutPoint = point;
    update(QRegion(before).united(readoutArea()));
}

void ChartView::hideReadout()
{
    if (m_readoutPoint < 0)
        return;
    update(readoutArea());
    m_readoutPoint = -1;
}

QString ChartView::readoutText() const
{
    if (m_readoutPoint < 0)
        return QString();
    QStringList lines{QStringLiteral("x: %1").arg(m_readoutPoint)};
    for (auto trace = m_traces.crbegin(); trace != m_traces.crend(); ++trace)
        lines << QStringLiteral("%1: %2").arg(trace->label).arg(trace->values[size_t(m_readoutPoint)]);
    return lines.join(QLatin1Char('\n'));
}

int ChartView::readoutColumn() const
{
    return pixel(toDevice(m_readoutPoint, 0, 1).x());
}

// Beside the pointer, below and right of it where there is room, always
// inside the plot area.
QRect ChartView::readoutBox() const
{
    const QFontMetrics metrics(m_axisFont);
    const QStringList lines = readoutText().split(QLatin1Char('\n'));
    int width = 0;
    for (const QString &text : lines)
        width = std::max(width, metrics.horizontalAdvance(text));
    QRect box(0, 0, width + 2 * ReadoutPadding, int(lines.size()) * metrics.height() + 2 * ReadoutPadding);
    QPoint at = m_pointer + QPoint(ReadoutOffset, ReadoutOffset);
    if (at.x() + box.width() > m_plot.right())
        at.setX(m_pointer.x() - ReadoutOffset - box.width());
    at.setX(std::max(at.x(), m_plot.left() + 1));
    at.setY(std::max(std::min(at.y(), m_plot.bottom() - box.height()), m_plot.top() + 1));
    box.moveTopLeft(at);
    return box;
}

// What the read-out covers, in the widget's coordinates; empty while none
// is shown.
QRect ChartView::readoutArea() const
{
    if (m_readoutPoint < 0)
        return QRect();
    return QRect(readoutColumn(), m_plot.top(), 1, m_plot.height()).united(readoutBox()) & m_plot;
}

void ChartView::paintOverlays(QPainter &painter)
{
    if (m_frozen) {
        const int right = m_plot.right() - PauseInset;
        for (int bar : {0, 2})
            painter.fillRect(right - (bar + 1) * PauseBarWidth + 1, m_plot.top() + PauseInset, PauseBarWidth, PauseBarHeight, MarkGrey);
    }
    if (m_readoutPoint < 0)
        return;
    painter.fillRect(readoutColumn(), m_plot.top() + 1, 1, m_plot.height() - 2, MarkGrey);
    const QRect box = readoutBox();
    painter.fillRect(box, Qt::white);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setFont(m_axisFont);
    const QFontMetrics metrics(m_axisFont);
    const QStringList lines = readoutText().split(QLatin1Char('\n'));
    int y = box.top() + ReadoutPadding;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // x in black, then each trace's value in its colour, the top one first
        painter.setPen(i == 0 ? QColor(Qt::black) : m_traces[m_traces.size() - size_t(i)].color);
        painter.drawText(QRect(box.left() + ReadoutPadding, y, box.width() - 2 * ReadoutPadding, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        y += metrics.height();
    }
}

void ChartView::setFrozen(bool frozen)
{
    if (frozen == m_frozen)
        return;
    m_frozen = frozen;
    update(m_plot);
}

QPixmap ChartView::picture()
{
    m_overlaysShown = false;
    const QPixmap shown = grab();
    m_overlaysShown = true;
    return shown;
}
