// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartView.h"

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
// Paints traces over a grid with two axes and lets the mouse zoom and pan them. A change of size
// or range goes through layOut(), which places the plot area and marks the cached background
// stale; the next paint event redraws that background, and composeFrame() copies its plot part and
// draws the traces over it. New points therefore cost no redraw of axes and labels. The mouse
// handlers change the range only through zoomTo(), panBy() and undoZoom(), which share the range
// saved before the first zoom or pan.
constexpr double MarginX = 0.03; // of the chart's width, left and right
constexpr double MarginY = 0.04; // of the chart's height, top and bottom
constexpr int AxisLineWidth = 2;
constexpr int MajorTickLength = 4;
constexpr int MinorTickLength = 2;
constexpr int MinorTicksPerStep = 3;
constexpr int LabelGap = 2;   // between a left axis number and its tick
constexpr int PressSlack = 8; // pixels around the plot area that still start a drag
constexpr int AxisFontPoints = 8;
const QColor PanelColor(0xF0, 0xF0, 0xF0);  // the window's button face
const QColor BevelLight(0xFF, 0xFF, 0xFF);
const QColor BevelShadow(0xA0, 0xA0, 0xA0);
const QColor TickGrey(0x80, 0x80, 0x80);

// A pixel coordinate, kept within what a paint engine takes however far a
// zoom or pan has gone.
int pixel(double coordinate)
{
    constexpr double Limit = 1 << 20;
    // Clamped before rounding, since a double beyond the range of int has no defined conversion.
    return qRound(std::clamp(coordinate, -Limit, Limit));
}

// Draws a line one pixel wide from a to b, both ends included, into image
// (32 bits a pixel), clipped to the image. Far cheaper than a painter's line
// for the short segments of a trace.
void drawLine(QImage &image, const QPointF &a, const QPointF &b, QRgb color)
{
    // Clipped first (Liang and Barsky), so that a zoom that puts the ends
    // far outside costs no more than one that does not.
    if (!qIsFinite(a.x()) || !qIsFinite(a.y()) || !qIsFinite(b.x()) || !qIsFinite(b.y()))
        return; // a scale zoomed beyond what a double resolves
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double enter = 0;
    double leave = 1;
    // Takes one edge of the image: p is how fast the line heads out over it, q how far a lies
    // inside it. A negative p means the line comes in there, a positive one that it goes out; with
    // p zero it runs parallel and only a's side counts. From x = -50 to 50, the left edge has p =
    // -100 and q = -50, so enter becomes 0.5, which is x = 0.
    const auto inside = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    // The far limits are the last column and row, not the width and height, because the end pixel
    // is drawn too. The loop below has no bounds test and relies on this clipping.
    if (!inside(-dx, a.x()) || !inside(dx, image.width() - 1 - a.x()) || !inside(-dy, a.y())
        || !inside(dy, image.height() - 1 - a.y()))
        return;
    int x = qRound(a.x() + enter * dx);
    int y = qRound(a.y() + enter * dy);
    const int xEnd = qRound(a.x() + leave * dx);
    const int yEnd = qRound(a.y() + leave * dy);

    // Bresenham's line.
    uchar *bits = image.bits();
    // Rows are reached by the stride, as an image may pad its lines.
    const qsizetype stride = image.bytesPerLine();
    const int stepX = x < xEnd ? 1 : -1;
    const int stepY = y < yEnd ? 1 : -1;
    const int spanX = std::abs(xEnd - x);
    // Kept negative, so that error holds the balance of both directions in one number. From (0,0)
    // to (2,1) the spans are 2 and -1 and error starts at 1; the pixels drawn are (0,0), (1,1) and
    // (2,1).
    const int spanY = -std::abs(yEnd - y);
    int error = spanX + spanY;
    for (;;) {
        reinterpret_cast<QRgb *>(bits + y * stride)[x] = color;
        // Tested after drawing, so a line whose ends are the same pixel still draws it;
        // composeFrame() needs this for a single point.
        if (x == xEnd && y == yEnd)
            break;
        // Taken once for both tests: a diagonal step must judge x and y by the same error.
        const int twice = 2 * error;
        if (twice >= spanY) {
            error += spanY;
            x += stepX;
        }
        if (twice <= spanX) {
            error += spanX;
            y += stepY;
        }
    }
}

// A left axis number as the chart writes it: grouped thousands, no decimals
// for whole numbers.
QString axisLabel(int value)
{
    // A fixed locale, so the grouping does not follow the user's system: 12500 is "12,500"
    // everywhere.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value);
}

// Multiples of step from the first at or above minimum to the last at or below maximum.
std::pair<long long, long long> multiplesWithin(double minimum, double maximum, double step)
{
    // Gives the multipliers, not the values: 3 to 27 with step 10 gives 1 and 2, for 10 and 20.
    // When no multiple falls within, as for 11 to 19, first is greater than last and the callers'
    // loops do not run.
    return {static_cast<long long>(std::ceil(minimum / step)), static_cast<long long>(std::floor(maximum / step))};
}
}

ChartView::ChartView(int pointCount, QWidget *parent)
    : QWidget(parent)
    , m_pointCount(pointCount)
    , m_range{0, double(pointCount - 1), AxisMinimum, AxisMaximum}
    , m_axisFont(QStringLiteral("Arial"), AxisFontPoints)
{
    // Scratch space for composeFrame(), sized once so that a redraw allocates nothing for it.
    m_points.resize(size_t(pointCount));
    // Everything is painted from the cached background, so nothing needs
    // erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Gives m_plot a value before the first resize, since addTrace() and setPoints() ask for its
    // redraw.
    layOut();
}

// The trace starts as a line at zero. The returned index is what setPoints() takes, and also the
// drawing order: later traces lie over earlier ones.
int ChartView::addTrace(const QString &name, const QColor &color)
{
    m_traces.push_back({name, color, std::vector<int32_t>(size_t(m_pointCount), 0)});
    update(m_plot);
    return int(m_traces.size()) - 1;
}

// values must hold at least m_pointCount numbers, and trace must be an index from addTrace(). The
// numbers are copied, so the caller may reuse its array afterwards.
void ChartView::setPoints(int trace, const int32_t *values)
{
    std::copy(values, values + m_pointCount, m_traces[size_t(trace)].values.begin());
    update(m_plot);
}

// Tries 1, 2, 5, 10, 20, 50 and so on, and returns the first step whose numbers fit the height.
// With 400 pixels, 30 for each number and a range of 0 to 1000, step 50 needs 21 numbers or 630
// pixels, while step 100 needs 11 or 330 and is taken.
int ChartView::leftAxisStep(double axisHeight, double labelHeight, double minimum, double maximum)
{
    const double room = labelHeight * LabelHeightFactor;
    // Written as a negation so that NaN limits end here too.
    if (!(maximum > minimum) || !qIsFinite(maximum - minimum))
        return 1;
    for (int power = 1;; power *= 10) {
        for (int factor : {1, 2, 5}) {
            const int step = factor * power;
            const auto [first, last] = multiplesWithin(minimum, maximum, step);
            // The second condition ends the search when the axis is too low for even one number,
            // or its height is negative in a tiny window.
            if (double(last - first + 1) * room <= axisHeight || step > maximum - minimum)
                return step;
        }
    }
}

// The least whole number of points that leaves room for a blank label: if 60 pixels are needed at
// 7 a point, 60 / 7 is rounded up to 9.
int ChartView::bottomTickInterval(double pixelsPerPoint, double blankLabelWidth)
{
    if (pixelsPerPoint <= 0)
        return std::numeric_limits<int>::max();
    const double points = std::ceil(blankLabelWidth * BlankLabelFactor / pixelsPerPoint);
    // Clamped as a double, before the conversion to int could overflow; at least 1, so that the
    // caller never divides by zero.
    return int(std::clamp(points, 1.0, double(std::numeric_limits<int>::max())));
}

// The order matters: the height gives the step, the step gives the numbers, and their width gives
// the left edge. It must run after every change of size or range.
void ChartView::layOut()
{
    const QFontMetrics metrics(m_axisFont);
    const int marginX = qRound(width() * MarginX);
    const int marginY = qRound(height() * MarginY);
    // Under the plot: the axis line, the ticks, and the blank labels that
    // take their line's height.
    const int top = marginY;
    // The axis line takes only AxisLineWidth - 1 rows here, because its first row is the plot
    // area's last.
    const int bottom = height() - 1 - marginY - (AxisLineWidth - 1) - MajorTickLength - metrics.height();
    m_leftStep = leftAxisStep(bottom - top, metrics.height(), m_range.yMin, m_range.yMax);

    int labelWidth = 0;
    const auto [first, last] = multiplesWithin(m_range.yMin, m_range.yMax, m_leftStep);
    // Measuring the two outer numbers is enough, as the one of greatest magnitude is among them.
    for (long long k : {first, last})
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(axisLabel(int(k * m_leftStep))));
    const int left = marginX + labelWidth + LabelGap + MajorTickLength + AxisLineWidth - 1;
    const int right = width() - 1 - marginX;
    // At least two pixels each way, so that right() - left() and bottom() - top(), by which the
    // scales divide, are never zero.
    m_plot = QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
    m_backgroundStale = true;
}

// Maps to the widget's logical pixels, with y turned over since pixels count downwards. With the
// plot area from 50 to 450 and a range of 0 to 200, x = 100 lands on 250. Callers that need one
// coordinate pass 0 for the other.
QPointF ChartView::toPixels(double x, double y) const
{
    return {m_plot.left() + (x - m_range.xMin) / (m_range.xMax - m_range.xMin) * (m_plot.right() - m_plot.left()),
            m_plot.bottom() - (y - m_range.yMin) / (m_range.yMax - m_range.yMin) * (m_plot.bottom() - m_plot.top())};
}

void ChartView::paintBackground()
{
    const qreal ratio = devicePixelRatioF();
    // The image is in device pixels, while the painter below works in logical ones through the
    // ratio set on it.
    if (m_background.size() != size() * ratio)
        m_background = QImage(size() * ratio, QImage::Format_RGB32);
    m_background.setDevicePixelRatio(ratio);
    m_backgroundStale = false;

    QPainter painter(&m_background);
    painter.fillRect(rect(), PanelColor);
    painter.setPen(QPen(BevelLight, 0));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(QPen(BevelShadow, 0));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);

    const QPen grid(TickGrey, 0, Qt::DotLine);
    const QFontMetrics metrics(m_axisFont);
    painter.setFont(m_axisFont);

    // Left axis: a number, a major tick and a grid line at every multiple of
    // the step, three minor ticks between neighbours.
    const int tickRight = m_plot.left() - AxisLineWidth;
    const auto [first, last] = multiplesWithin(m_range.yMin, m_range.yMax, m_leftStep);
    for (long long k = first; k <= last; ++k) {
        const int y = pixel(toPixels(0, double(k * m_leftStep)).y());
        painter.setPen(grid);
        painter.drawLine(m_plot.left() + 1, y, m_plot.right() - 1, y);
        painter.fillRect(tickRight - MajorTickLength + 1, y, MajorTickLength, 1, TickGrey);
        // Right-aligned in a box that ends LabelGap pixels before the major tick.
        const QRect label(0, y - metrics.height() / 2, tickRight - MajorTickLength + 1 - LabelGap, metrics.height());
        painter.setPen(Qt::black);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, axisLabel(int(k * m_leftStep)));
        // The last multiple gets no minor ticks after it, as no neighbour follows.
        for (int minor = 1; minor <= MinorTicksPerStep && k < last; ++minor) {
            // Quarters of the step: for k = 2 and step 100 the first minor tick is at 225.
            const double value = (double(k) + double(minor) / (MinorTicksPerStep + 1)) * m_leftStep;
            const int minorY = pixel(toPixels(0, value).y());
            painter.fillRect(tickRight - MinorTickLength + 1, minorY, MinorTickLength, 1, TickGrey);
        }
    }

    // Bottom axis: no numbers, ticks and grid lines as far apart as labels
    // of five blanks would stand.
    const double pixelsPerPoint = (m_plot.right() - m_plot.left()) / (m_range.xMax - m_range.xMin);
    const int interval = bottomTickInterval(pixelsPerPoint, metrics.horizontalAdvance(QString(BlankLabelLength, QLatin1Char(' '))));
    // The axis line covers the plot area's last row and the one below, so the ticks start under
    // both.
    const int tickTop = m_plot.bottom() + AxisLineWidth;
    // Counted from x = 0, not from the left edge, so the grid moves with the traces in a pan.
    const auto [firstX, lastX] = multiplesWithin(m_range.xMin, m_range.xMax, interval);
    for (long long k = firstX; k <= lastX; ++k) {
        const int x = pixel(toPixels(double(k * interval), 0).x());
        painter.setPen(grid);
        painter.drawLine(x, m_plot.top() + 1, x, m_plot.bottom() - 1);
        painter.fillRect(x, tickTop, 1, MajorTickLength, TickGrey);
        for (int minor = 1; minor <= MinorTicksPerStep && k < lastX; ++minor) {
            const double point = (double(k) + double(minor) / (MinorTicksPerStep + 1)) * interval;
            const int minorX = pixel(toPixels(point, 0).x());
            painter.fillRect(minorX, tickTop, 1, MinorTickLength, TickGrey);
        }
    }

    // The frame of the plot area, not filled, and the two axis lines over it.
    painter.setPen(QPen(Qt::black, 0));
    // One less each way, because drawRect() strokes one pixel beyond the rectangle's width and
    // height.
    painter.drawRect(m_plot.adjusted(0, 0, -1, -1));
    painter.fillRect(m_plot.left() - AxisLineWidth + 1, m_plot.top(), AxisLineWidth, m_plot.height() + AxisLineWidth - 1, Qt::black);
    painter.fillRect(m_plot.left() - AxisLineWidth + 1, m_plot.bottom(), m_plot.width() + AxisLineWidth - 1, AxisLineWidth, Qt::black);
}

void ChartView::paintEvent(QPaintEvent *event)
{
    // Left until now so that several changes before a paint cost one background.
    if (m_backgroundStale)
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
    }
}

void ChartView::composeFrame()
{
    const qreal ratio = m_background.devicePixelRatio();
    // In device pixels, to pick the matching part of the background.
    const QRect area(QPoint(qRound(m_plot.left() * ratio), qRound(m_plot.top() * ratio)), m_plot.size() * ratio);
    if (m_frame.size() != area.size())
        m_frame = QImage(area.size(), QImage::Format_RGB32);
    m_frame.setDevicePixelRatio(ratio);

    // The background of the plot area, then the traces over it.
    uchar *frame = m_frame.bits();
    const qsizetype stride = m_frame.bytesPerLine();
    const size_t rowBytes = size_t(area.width()) * sizeof(QRgb);
    // Overwrites the previous frame's traces as well. A plain copy will do because both images are
    // RGB32.
    for (int row = 0; row < area.height(); ++row)
        std::memcpy(frame + row * stride, m_background.constScanLine(area.top() + row) + area.left() * sizeof(QRgb), rowBytes);

    // The same mapping as toPixels(), but from the plot area's own corner and in device pixels.
    // The two must agree, or the traces would leave the grid.
    const double xScale = (m_plot.right() - m_plot.left()) * ratio / (m_range.xMax - m_range.xMin);
    const double yScale = (m_plot.bottom() - m_plot.top()) * ratio / (m_range.yMax - m_range.yMin);
    const double bottom = (m_plot.bottom() - m_plot.top()) * ratio;
    for (const Trace &trace : m_traces) {
        // Left unclamped: drawLine() clips, and moving an end here would change the segment's
        // slope.
        for (int i = 0; i < m_pointCount; ++i)
            m_points[size_t(i)] = QPointF((i - m_range.xMin) * xScale, bottom - (trace.values[size_t(i)] - m_range.yMin) * yScale);
        for (int i = 0; i + 1 < m_pointCount; ++i)
            drawLine(m_frame, m_points[size_t(i)], m_points[size_t(i) + 1], trace.color.rgb());
        // A single point makes no segment, so it is drawn as one pixel.
        if (m_pointCount == 1)
            drawLine(m_frame, m_points[0], m_points[0], trace.color.rgb());
    }
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    // No update() is needed, as Qt repaints a widget after its resize.
    layOut();
    QWidget::resizeEvent(event);
}

void ChartView::setRange(const Range &range)
{
    m_range = range;
    // The numbers' width may change with the range and shift the plot area, hence the new layout
    // and the repaint of the whole widget.
    layOut();
    update();
}

// Only the first zoom or pan saves the range, so undoZoom() goes back past all of them in one
// step.
void ChartView::saveRangeOnce()
{
    if (!m_rangeBeforeZoom)
        m_rangeBeforeZoom = m_range;
}

void ChartView::zoomTo(const QRectF &plotPixels)
{
    saveRangeOnce();
    const Range now = m_range;
    const double width = m_plot.right() - m_plot.left();
    const double height = m_plot.bottom() - m_plot.top();
    const auto xAt = [&](double px) { return now.xMin + (px - m_plot.left()) / width * (now.xMax - now.xMin); };
    const auto yAt = [&](double py) { return now.yMax - (py - m_plot.top()) / height * (now.yMax - now.yMin); };
    // The lower pixel edge gives yMin, since pixels count downwards.
    setRange({xAt(plotPixels.left()), xAt(plotPixels.right()), yAt(plotPixels.bottom()), yAt(plotPixels.top())});
}

void ChartView::panBy(const QPointF &pixels)
{
    saveRangeOnce();
    const Range now = m_range;
    // The traces follow the pointer: moving right shows earlier samples.
    const double dx = -pixels.x() / (m_plot.right() - m_plot.left()) * (now.xMax - now.xMin);
    // Positive, unlike dx: 30 pixels down on a plot 300 high with a range of 600 adds 60 to both
    // limits, and the traces move down.
    const double dy = pixels.y() / (m_plot.bottom() - m_plot.top()) * (now.yMax - now.yMin);
    setRange({now.xMin + dx, now.xMax + dx, now.yMin + dy, now.yMax + dy});
}

void ChartView::undoZoom()
{
    if (!m_rangeBeforeZoom)
        return;
    // Set before the reset, because setRange() takes a reference to the saved value.
    setRange(*m_rangeBeforeZoom);
    m_rangeBeforeZoom.reset();
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_plot.adjusted(-PressSlack, -PressSlack, PressSlack, PressSlack).contains(pos)) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_zooming = true;
        m_dragOrigin = pos;
        // Made at the first drag and reused; the widget is its parent and deletes it.
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, this);
        m_band->setGeometry(QRect(m_dragOrigin, QSize()));
        m_band->show();
    } else if (event->button() == Qt::RightButton) {
        m_panning = true;
        m_panLast = pos;
    }
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_zooming) {
        // Normalized, as a drag to the left or upwards gives a negative size.
        m_band->setGeometry(QRect(m_dragOrigin, pos).normalized());
    } else if (m_panning) {
        // Leaving the plot area ends the pan; coming back does not resume it without a new press.
        if (!m_plot.contains(pos)) {
            m_panning = false;
        } else {
            panBy(pos - m_panLast);
            // Moved along, so that the next call pans by the new distance only.
            m_panLast = pos;
        }
    } else {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_zooming && event->button() == Qt::LeftButton) {
        m_zooming = false;
        m_band->hide();
        const QPoint delta = event->position().toPoint() - m_dragOrigin;
        // Both directions must pass the threshold, so a click or a nearly straight drag changes
        // nothing.
        if (std::abs(delta.x()) > ZoomThreshold && std::abs(delta.y()) > ZoomThreshold) {
            // A drag down and to the right zooms in; one in another direction undoes the zoom.
            if (delta.x() > 0 && delta.y() > 0)
                zoomTo(QRectF(m_dragOrigin, event->position()));
            else
                undoZoom();
        }
    } else if (m_panning && event->button() == Qt::RightButton) {
        m_panning = false;
    } else {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
}
