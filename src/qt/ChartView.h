// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QLocale>
#include <QPixmap>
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
// Every line is a logical pixel wide, in whole device pixels at any screen
// scale; the numbers of the left axis are written "#,##0.###" in the
// system's locale.
//
// Mouse: a left drag right and down of more than ZoomThreshold pixels each
// way zooms to the rectangle, unless the left axis could then not tell two
// numbers apart with LeftAxisDecimals decimals; a left drag of that size in
// any other direction undoes every zoom and pan since the last undo; a right
// drag pans; a right click (a press and release that moves no more than
// ClickSlack pixels) asks for a menu.
//
// While the pointer rests over the plot area and no drag is under way, a
// read-out beside it shows the point nearest to its column, x and the value
// of each trace, and a thin line marks that column. A frozen chart shows a
// pause mark in the top right corner of the plot area.
class ChartView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double AxisMinimum = -1.0;
    static constexpr double AxisMaximum = 128.0;
    static constexpr int ZoomThreshold = 16;
    static constexpr int BlankLabelLength = 5;       // the bottom labels are five blanks
    static constexpr int LeftAxisDecimals = 3;       // at most, in a number of the left axis
    static constexpr int ClickSlack = 4;             // pixels a click may move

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
    // traces added before, and called label in the read-out; returns its
    // number, counted from 0.
    int addTrace(const QString &name, const QColor &color, const QString &label);
    int traceCount() const { return int(m_traces.size()); }
    QString traceName(int trace) const { return m_traces[trace].name; }
    QColor traceColor(int trace) const { return m_traces[trace].color; }

    // Replaces all points of trace: point i is (i, values[i]). Paints later,
    // once, however often it is called before.
    void setPoints(int trace, const int32_t *values);
    // The pointCount values of trace.
    const int32_t *points(int trace) const { return m_traces[trace].values.data(); }

    Range range() const { return m_range; }
    // Whether a zoom or pan is in force.
    bool isZoomed() const { return m_rangeBeforeZoom.has_value(); }
    // Where the traces are drawn, in the widget's coordinates.
    QRect plotArea() const { return m_plot; }
    // Between two numbers of the left axis, as now shown.
    double leftAxisStep() const { return m_leftStep.size(); }

    // The smallest of 0.001, 0.002, 0.005, 0.01 ... 0.5, 1, 2, 5, 10 ... for
    // which the labels at its multiples between minimum and maximum fit
    // axisHeight.
    static double leftAxisStep(double axisHeight, double labelHeight, double minimum, double maximum);
    // Points between two ticks of the bottom axis.
    static int bottomTickInterval(double pixelsPerPoint, double blankLabelWidth);
    // A number of the left axis as written: grouped thousands, at most
    // LeftAxisDecimals decimals, no trailing zeros.
    static QString axisNumber(double value, const QLocale &locale = QLocale());

    // Zooms to the rectangle, in the widget's coordinates, as a left drag
    // does; false, and nothing changes, when the zoom is refused.
    bool zoomTo(const QRectF &plotPixels);
    // Undoes every zoom and pan since the last undo.
    void undoZoom();

    // Shows the pause mark, or not.
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_frozen; }

    // The read-out's lines as shown ("x: 12", then a line "label: value"
    // for each trace, the one on top first); empty while none is shown.
    QString readoutText() const;

    // The chart as shown, without the read-out and the pause mark, at the
    // screen's device resolution.
    QPixmap picture();

signals:
    // A zoom, pan or undo changed the scales.
    void rangeChanged();
    // The user right-clicked at globalPosition.
    void menuRequested(const QPoint &globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A step of the left axis: mantissa (1, 2 or 5) times ten to exponent.
    struct Step
    {
        int mantissa = 1;
        int exponent = 0;
        double size() const { return at(1); }
        // The k-th multiple, as near as a double comes to it.
        double at(long long k) const;
    };
    static Step leftAxisStepFor(double axisHeight, double labelHeight, double minimum, double maximum);

    struct Trace
    {
        QString name;
        QColor color;
        QString label;
        std::vector<int32_t> values;
    };

    void layOut();
    int leftAxisHeight() const;
    void setRange(const Range &range);
    void panBy(const QPointF &pixels);
    void saveRangeOnce();
    void paintBackground();
    void composeFrame();
    QRect devicePlotArea(qreal ratio) const;
    int pointAt(double x) const;
    void showReadout(const QPoint &pointer);
    void hideReadout();
    int readoutColumn() const;
    QRect readoutBox() const;
    QRect readoutArea() const;
    void paintOverlays(QPainter &painter);
    // A point of the scales in device pixels at ratio (1: in the widget's
    // coordinates), and a point of the widget on the scales.
    QPointF toDevice(double x, double y, qreal ratio) const;
    QPointF toValue(const QPointF &pixel) const;

    int m_pointCount;
    std::vector<Trace> m_traces;
    std::vector<QPointF> m_points; // of one trace in the frame, reused by every paint
    Range m_range;
    std::optional<Range> m_rangeBeforeZoom;
    QRect m_plot;
    Step m_leftStep;
    QFont m_axisFont;
    QImage m_background; // everything but the traces
    QImage m_frame;      // the plot area with the traces, made at each paint
    bool m_backgroundStale = true;

    QRubberBand *m_band = nullptr;
    QPoint m_dragOrigin;
    QPoint m_panLast;
    bool m_zooming = false;
    bool m_panning = false;     // the right button is down
    bool m_panStarted = false; // and has moved further than a click
    bool m_frozen = false;
    bool m_overlaysShown = true; // false while the plain picture is taken
    QPoint m_pointer;           // where the read-out stands
    int m_readoutPoint = -1;    // the point it shows; -1: no read-out
};
