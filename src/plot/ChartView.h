// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QRubberBand;

// A flat chart of line traces over one pair of axes, painted by itself: a
// vertical scale from AxisMinimum to AxisMaximum and a horizontal scale over
// the pointCount sample positions, with numbers on the left axis only. The
// traces are drawn in the order in which they were added, so the last one
// added lies on top. Its colours are its own, whatever the desktop's palette.
//
// Mouse: a left drag right and down of more than ZoomThreshold pixels each
// way zooms to the rectangle, a left drag of that size in any other direction
// undoes every zoom and pan since the last undo; a right drag pans.
class ChartView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double AxisMinimum = -1.0;
    static constexpr double AxisMaximum = 128.0;
    static constexpr int ZoomThreshold = 16;
    static constexpr double LabelHeightFactor = 1.1; // room taken by one left axis label
    static constexpr double BlankLabelFactor = 1.2;  // room taken by one bottom axis label
    static constexpr int BlankLabelLength = 5;       // the bottom labels are five blanks

    // The ranges of the two axes.
    struct Range
    {
        double xMin, xMax, yMin, yMax;
        bool operator==(const Range &other) const
        {
            return xMin == other.xMin && xMax == other.xMax && yMin == other.yMin && yMax == other.yMax;
        }
    };

    explicit ChartView(int pointCount, QWidget *parent = nullptr);

    // Adds a trace of pointCount points, all 0, drawn in color over the
    // traces added before; returns its number, counted from 0.
    int addTrace(const QString &name, const QColor &color);
    int traceCount() const { return int(m_traces.size()); }
    QString traceName(int trace) const { return m_traces[trace].name; }
    QColor traceColor(int trace) const { return m_traces[trace].color; }

    // Replaces all points of trace: point i is (i, values[i]). Paints later,
    // once, however often it is called before.
    void setPoints(int trace, const int32_t *values);
    // The pointCount values of trace.
    const int32_t *points(int trace) const { return m_traces[trace].values.data(); }

    Range range() const { return m_range; }
    // Where the traces are drawn, in the widget's coordinates.
    QRect plotArea() const { return m_plot; }
    // Between two numbers of the left axis, as now shown.
    int leftAxisStep() const { return m_leftStep; }

    // The smallest of 1, 2, 5, 10, 20, 50 ... for which the labels at its
    // multiples between minimum and maximum fit axisHeight.
    static int leftAxisStep(double axisHeight, double labelHeight, double minimum, double maximum);
    // Points between two ticks of the bottom axis.
    static int bottomTickInterval(double pixelsPerPoint, double blankLabelWidth);

    // Zoom and pan, as the mouse drives them.
    void zoomTo(const QRectF &plotPixels);
    void panBy(const QPointF &pixels);
    void undoZoom();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Trace
    {
        QString name;
        QColor color;
        std::vector<int32_t> values;
    };

    void layOut();
    void setRange(const Range &range);
    void saveRangeOnce();
    void paintBackground();
    void composeFrame();
    QPointF toPixels(double x, double y) const;

    int m_pointCount;
    std::vector<Trace> m_traces;
    std::vector<QPointF> m_points; // of one trace in the frame, reused by every paint
    Range m_range;
    std::optional<Range> m_rangeBeforeZoom;
    QRect m_plot;
    int m_leftStep = 1;
    QFont m_axisFont;
    QImage m_background; // everything but the traces
    QImage m_frame;      // the plot area with the traces, made at each paint
    bool m_backgroundStale = true;

    QRubberBand *m_band = nullptr;
    QPoint m_dragOrigin;
    QPoint m_panLast;
    bool m_zooming = false;
    bool m_panning = false;
};
