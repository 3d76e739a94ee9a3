#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QLineSeries;
class QValueAxis;
class QRubberBand;

// A flat chart of line traces over one pair of axes: a fixed vertical scale
// from AxisMinimum to AxisMaximum and a horizontal scale over PointCount
// sample positions with no numbers under it. The traces are drawn in the
// order in which they were added, so the last one added lies on top.
//
// Mouse: a left drag right and down of more than ZoomThreshold pixels each
// way zooms to the rectangle, a left drag of that size in any other direction
// undoes every zoom and pan since the last undo; a right drag pans.
class TChart : public QChartView
{
    Q_OBJECT

public:
    static constexpr int PointCount = 512;
    static constexpr double AxisMinimum = -1.0;
    static constexpr double AxisMaximum = 128.0;
    static constexpr int ZoomThreshold = 16;
    static constexpr double LabelHeightFactor = 1.1; // room taken by one left axis label
    static constexpr double BlankLabelFactor = 1.2;  // room taken by one bottom axis label
    static constexpr int BlankLabelLength = 5;       // the bottom labels are five blanks

    explicit TChart(QWidget *parent);

    // Adds an empty trace drawn in colour; objectName names the series.
    QLineSeries *AddSeries(const QString &objectName, const QColor &colour);
    void HideLegend();

    // Replaces all PointCount points of series: point i is (i, values[i]).
    // Allocates nothing after the first call for a series.
    void SetPoints(QLineSeries *series, const int32_t *values);

    QValueAxis *LeftAxis() const { return Left; }
    QValueAxis *BottomAxis() const { return Bottom; }

    // The smallest of 1, 2, 5, 10, 20, 50 ... for which the labels at its
    // multiples between AxisMinimum and AxisMaximum fit axisHeight.
    static int LeftAxisStep(double axisHeight, double labelHeight);
    // Points between two ticks of the bottom axis.
    static int BottomTickInterval(double plotWidth, double blankLabelWidth);

    // Zoom and pan, as the mouse drives them.
    void ZoomTo(const QRectF &plotPixels);
    void PanBy(const QPointF &pixels);
    void UndoZoom();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Trace
    {
        QLineSeries *Series = nullptr;
        // Two point lists used in turn: the series shares the one handed to
        // it last, so the other can be written without a copy.
        std::array<QList<QPointF>, 2> Buffers;
        int Next = 0;
    };
    struct Ranges
    {
        double XMin, XMax, YMin, YMax;
    };

    void FitTicks();
    void SaveRangesOnce();
    Ranges CurrentRanges() const;
    void SetRanges(const Ranges &ranges);

    QValueAxis *Left = nullptr;
    QValueAxis *Bottom = nullptr;
    std::vector<Trace> Traces;
    std::optional<Ranges> RangesBeforeZoom;
    QRubberBand *Band = nullptr;
    QPoint DragOrigin;
    QPoint PanLast;
    bool Zooming = false;
    bool Panning = false;
};
