#include "TChart.h"

#include <QApplication>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QValueAxis>
#include <cmath>

namespace {
constexpr double MarginX = 0.03;              // of the chart's width, left and right
constexpr double MarginY = 0.04;              // of the chart's height, top and bottom
constexpr int MinorTicksPerStep = 3;
constexpr int AxisFontPoints = 8;
constexpr int LabelPadding = 2;              // the chart's own space above and below a label
constexpr int PressSlack = 8;                 // pixels around the plot area that still start a drag
const QColor TickGrey(0x80, 0x80, 0x80);

// Pens of width 0 are one pixel wide whatever the scale. The chart draws every
// tick with the axis line's pen, and a wider pen makes each of the hundreds
// of ticks a stroked outline: a redraw would cost twice as much.
void StyleAxis(QValueAxis *axis)
{
    axis->setLinePen(QPen(Qt::black, 0));
    axis->setGridLinePen(QPen(TickGrey, 0, Qt::DotLine));
    axis->setMinorGridLineVisible(false);
    axis->setMinorTickCount(MinorTicksPerStep);
    axis->setLabelsFont(QFont(QStringLiteral("Arial"), AxisFontPoints));
    axis->setLabelsColor(Qt::black);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTitleVisible(false);
}
}

TChart::TChart(QWidget *parent)
    : QChartView(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setRenderHint(QPainter::Antialiasing, false);

    QChart *c = chart();
    c->setTitle(QString());
    c->setBackgroundRoundness(0);
    c->setBackgroundBrush(palette().button());
    c->setBackgroundPen(Qt::NoPen);
    c->setDropShadowEnabled(false);
    c->layout()->setContentsMargins(0, 0, 0, 0);
    c->setMargins(QMargins());
    c->setPlotAreaBackgroundVisible(true);
    c->setPlotAreaBackgroundBrush(Qt::NoBrush);
    c->setPlotAreaBackgroundPen(QPen(Qt::black, 0));
    setBackgroundBrush(palette().button());

    Left = new QValueAxis(c);
    StyleAxis(Left);
    Left->setLabelFormat(QStringLiteral("%d"));
    Left->setRange(AxisMinimum, AxisMaximum);
    // As few ticks as can be until the plot area is laid out and FitTicks
    // sets the real steps: hundreds of tick items are costly to lay out.
    Left->setTickInterval(AxisMaximum - AxisMinimum);
    c->addAxis(Left, Qt::AlignLeft);

    Bottom = new QValueAxis(c);
    StyleAxis(Bottom);
    Bottom->setLabelsVisible(false);
    Bottom->setRange(0, PointCount - 1);
    Bottom->setTickInterval(PointCount);
    c->addAxis(Bottom, Qt::AlignBottom);

    connect(c, &QChart::plotAreaChanged, this, &TChart::FitTicks);
}

QLineSeries *TChart::AddSeries(const QString &objectName, const QColor &colour)
{
    auto *series = new QLineSeries(chart());
    series->setObjectName(objectName);
    series->setPen(QPen(colour, 0, Qt::SolidLine));
    series->setPointsVisible(false);
    chart()->addSeries(series);
    series->attachAxis(Bottom);
    series->attachAxis(Left);

    Trace trace;
    trace.Series = series;
    for (QList<QPointF> &buffer : trace.Buffers) {
        buffer.resize(PointCount);
        for (int i = 0; i < PointCount; ++i)
            buffer[i] = QPointF(i, 0);
    }
    Traces.push_back(std::move(trace));
    return series;
}

void TChart::HideLegend()
{
    chart()->legend()->setVisible(false);
}

void TChart::SetPoints(QLineSeries *series, const int32_t *values)
{
    for (Trace &trace : Traces) {
        if (trace.Series != series)
            continue;
        QList<QPointF> &points = trace.Buffers[trace.Next];
        QPointF *out = points.data(); // not shared: the series holds the other buffer
        for (int i = 0; i < PointCount; ++i)
            out[i].setY(values[i]);
        series->replace(points);
        trace.Next ^= 1;
        return;
    }
}

int TChart::LeftAxisStep(double axisHeight, double labelHeight)
{
    const double room = labelHeight * LabelHeightFactor;
    for (int power = 1;; power *= 10) {
        for (int factor : {1, 2, 5}) {
            const int step = factor * power;
            const int labels = static_cast<int>(std::floor(AxisMaximum / step))
                - static_cast<int>(std::ceil(AxisMinimum / step)) + 1;
            if (labels * room <= axisHeight || step > AxisMaximum - AxisMinimum)
                return step;
        }
    }
}

int TChart::BottomTickInterval(double plotWidth, double blankLabelWidth)
{
    const double pixelsPerPoint = plotWidth / (PointCount - 1);
    if (pixelsPerPoint <= 0)
        return PointCount;
    return std::max(1, static_cast<int>(std::ceil(blankLabelWidth * BlankLabelFactor / pixelsPerPoint)));
}

void TChart::FitTicks()
{
    const QRectF plot = chart()->plotArea();
    const QFontMetricsF leftMetrics(Left->labelsFont());
    Left->setTickInterval(LeftAxisStep(plot.height(), leftMetrics.height() + 2 * LabelPadding));

    // The bottom axis shows no numbers, only ticks and grid lines as far apart
    // as labels of five blanks would stand, scaled with any zoom.
    const QFontMetricsF bottomMetrics(Bottom->labelsFont());
    const double visiblePoints = Bottom->max() - Bottom->min();
    const double fullWidth = visiblePoints > 0 ? plot.width() * (PointCount - 1) / visiblePoints : plot.width();
    Bottom->setTickInterval(BottomTickInterval(fullWidth, bottomMetrics.horizontalAdvance(QString(BlankLabelLength, QLatin1Char(' ')))));
}

void TChart::resizeEvent(QResizeEvent *event)
{
    const QSize size = event->size();
    // The margins lie around the whole area of axes and plot, so the axis
    // labels take room of their own inside them.
    chart()->layout()->setContentsMargins(size.width() * MarginX, size.height() * MarginY,
                                          size.width() * MarginX, size.height() * MarginY);
    QChartView::resizeEvent(event);
}

TChart::Ranges TChart::CurrentRanges() const
{
    return {Bottom->min(), Bottom->max(), Left->min(), Left->max()};
}

void TChart::SetRanges(const Ranges &ranges)
{
    Bottom->setRange(ranges.XMin, ranges.XMax);
    Left->setRange(ranges.YMin, ranges.YMax);
    FitTicks();
}

void TChart::SaveRangesOnce()
{
    if (!RangesBeforeZoom)
        RangesBeforeZoom = CurrentRanges();
}

void TChart::ZoomTo(const QRectF &plotPixels)
{
    const QRectF plot = chart()->plotArea();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    SaveRangesOnce();
    const Ranges now = CurrentRanges();
    const auto xAt = [&](double px) { return now.XMin + (px - plot.left()) / plot.width() * (now.XMax - now.XMin); };
    const auto yAt = [&](double py) { return now.YMax - (py - plot.top()) / plot.height() * (now.YMax - now.YMin); };
    SetRanges({xAt(plotPixels.left()), xAt(plotPixels.right()), yAt(plotPixels.bottom()), yAt(plotPixels.top())});
}

void TChart::PanBy(const QPointF &pixels)
{
    const QRectF plot = chart()->plotArea();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    SaveRangesOnce();
    const Ranges now = CurrentRanges();
    // The traces follow the pointer: moving right shows earlier samples.
    const double dx = -pixels.x() / plot.width() * (now.XMax - now.XMin);
    const double dy = pixels.y() / plot.height() * (now.YMax - now.YMin);
    SetRanges({now.XMin + dx, now.XMax + dx, now.YMin + dy, now.YMax + dy});
}

void TChart::UndoZoom()
{
    if (!RangesBeforeZoom)
        return;
    SetRanges(*RangesBeforeZoom);
    RangesBeforeZoom.reset();
}

void TChart::mousePressEvent(QMouseEvent *event)
{
    const QRectF grabArea = chart()->plotArea().adjusted(-PressSlack, -PressSlack, PressSlack, PressSlack);
    const QPoint pos = event->position().toPoint();
    if (!grabArea.contains(pos)) {
        QChartView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        Zooming = true;
        DragOrigin = pos;
        if (!Band)
            Band = new QRubberBand(QRubberBand::Rectangle, viewport());
        Band->setGeometry(QRect(DragOrigin, QSize()));
        Band->show();
    } else if (event->button() == Qt::RightButton) {
        Panning = true;
        PanLast = pos;
    }
    event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (Zooming) {
        Band->setGeometry(QRect(DragOrigin, pos).normalized());
    } else if (Panning) {
        if (!chart()->plotArea().contains(pos)) {
            Panning = false;
        } else {
            PanBy(pos - PanLast);
            PanLast = pos;
        }
    } else {
        QChartView::mouseMoveEvent(event);
        return;
    }
    event->accept();
}

void TChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (Zooming && event->button() == Qt::LeftButton) {
        Zooming = false;
        Band->hide();
        const QPoint delta = event->position().toPoint() - DragOrigin;
        if (std::abs(delta.x()) > ZoomThreshold && std::abs(delta.y()) > ZoomThreshold) {
            if (delta.x() > 0 && delta.y() > 0)
                ZoomTo(QRectF(DragOrigin, event->position()));
            else
                UndoZoom();
        }
    } else if (Panning && event->button() == Qt::RightButton) {
        Panning = false;
    } else {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
}
