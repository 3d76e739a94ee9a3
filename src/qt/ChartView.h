// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartModel.h"
#include "ChartPointer.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QWidget>
#include <optional>
#include <cstdint>
#include <vector>

class QKeyEvent;
class QPainter;
class QRubberBand;

// The chart of the core's ChartModel on a Qt widget: it hands the model its
// size, scale and locale, turns mouse events into ChartPointer inputs, and
// paints what the model computes. The rules (scales, axes, zoom, pan, the
// read-out, the pause mark) are the model's; see ChartModel and
// ChartPointer.
//
// The numbers of the left axis are written in the system's locale, in
// "Arial" 8 points; the background is painted once into a cached image,
// and a paint copies its plot area and has the model draw the traces over it.
class ChartView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double AxisMinimum = ChartModel::AxisMinimum;
    static constexpr double AxisMaximum = ChartModel::AxisMaximum;
    static constexpr int ZoomThreshold = ChartPointer::ZoomThreshold;
    static constexpr int ClickSlack = ChartPointer::ClickSlack;

    using Range = ChartRange;

    explicit ChartView(int pointCount, QWidget *parent = nullptr);

    // Adds a trace of pointCount points, all 0, drawn in color over the
    // traces added before, and called label in the read-out; returns its
    // number, counted from 0.
    int addTrace(const QString &name, const QColor &color, const QString &label);
    int traceCount() const { return m_model.traceCount(); }
    QString traceName(int trace) const { return QString::fromStdString(m_model.traceName(trace)); }
    QColor traceColor(int trace) const { return QColor(QRgb(m_model.traceColor(trace))); }

    // Replaces all points of trace: point i is (i, values[i]). Paints later,
    // once, however often it is called before.
    void setPoints(int trace, const int32_t *values);
    // The pointCount values of trace.
    const int32_t *points(int trace) const { return m_model.points(trace); }

    Range range() const { return m_model.range(); }
    // Whether a zoom or pan is in force.
    bool isZoomed() const { return m_model.isZoomed(); }
    // Where the traces are drawn, in the widget's coordinates.
    QRect plotArea() const { return m_plotArea; }
    // Between two numbers of the left axis, as now shown.
    double leftAxisStep() const { return m_model.leftAxisStep(); }

    // How locale writes numbers, for the model.
    static NumberSymbols numberSymbols(const QLocale &locale);
    // A number of the left axis as written in locale.
    static QString axisNumber(double value, const QLocale &locale = QLocale());

    // Zooms to the rectangle, in the widget's coordinates, as a left drag
    // does; false, and nothing changes, when the zoom is refused.
    bool zoomTo(const QRectF &plotPixels);
    // Undoes every zoom and pan since the last undo.
    void undoZoom();
    // The original scales and the default view of the history.
    void originalScale();

    // Shows view of the kept history (see ChartModel::followHistory); view
    // must outlive the chart. The wheel over the chart then zooms through
    // the history, and with the chart focused (a click, the wheel or Tab
    // focuses it, and its focus mark shows it) Left, Right, PageUp,
    // PageDown, Home and End move through it.
    void followHistory(HistoryView *view, std::vector<int> traceChannels);
    // The chart's options and the samples' times, which must outlive the
    // chart (see ChartModel::followOptions, followTimes).
    void followOptions(const ChartOptions *options);
    void followTimes(const SampleTimes *times);
    // The view's mark ("Zive", "Historie"); empty in the default view.
    QString historyMark() const { return QString::fromStdString(m_model.historyMark()); }

    // Whether event is one of the keys that move through the history.
    static bool isHistoryKey(const QKeyEvent &event);
    // Whether the chart shows its focus mark.
    bool showsFocus() const { return m_model.isFocused(); }

    // The trigger's marks (see ChartModel::setTriggerMarks).
    void setTriggerMarks(const ChartModel::TriggerMarks &marks);
    const ChartModel::TriggerMarks &triggerMarks() const { return m_model.triggerMarks(); }

    // Shows the pause mark, or not.
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_model.isFrozen(); }

    // The cursors' box as shown (ChartModel::cursorText); with the chart
    // focused, 1 and 2 place a cursor at the pointer, Delete or Backspace
    // removes both; Control or Shift with a left click places one.
    QString cursorText() const { return QString::fromStdString(m_model.cursorText()); }
    const ChartCursors &cursors() const { return m_model.cursors(); }

    // The read-out's lines as shown ("x: 12", then a line "label: value"
    // for each trace, the one on top first); empty while none is shown.
    QString readoutText() const { return QString::fromStdString(m_model.readoutText()); }
    // The box of measurements' lines, channel 1 first; none while hidden.
    QStringList measurementLines() const;
    // The points as text, for the clipboard: see ChartModel::copyText.
    QString copyText() const { return QString::fromStdString(m_model.copyText()); }

    // The chart as shown, without the read-out and the pause mark, at the
    // screen's device resolution.
    QPixmap picture();

signals:
    // A zoom, pan or undo changed the scales, or a move the view of the
    // history.
    void rangeChanged();
    // The user right-clicked at globalPosition.
    void menuRequested(const QPoint &globalPosition);
    // The user dragged the trigger's level line or pre-trigger mark: see
    // triggerMarks().
    void triggerMoved();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The axis font, measured for the model.
    class AxisFont : public TextMeasure
    {
    public:
        AxisFont();
        const QFont &font() const { return m_font; }
        int lineHeight() const override;
        int textWidth(std::string_view text) const override;

    private:
        QFont m_font;
        QFontMetrics m_metrics;
    };

    static std::optional<ChartModel::HistoryMove> historyMoveOf(const QKeyEvent &event);
    static std::optional<ChartModel::CursorKey> cursorKeyOf(const QKeyEvent &event);
    void respond(const PointerResponse &response, const QPoint &globalPosition = QPoint());
    void layOut();
    void paintBackground();
    void composeFrame();
    void paintList(QPainter &painter, const DisplayList &list, const QPoint &deviceOrigin) const;

    AxisFont m_axisFont;
    ChartModel m_model;
    ChartPointer m_pointer;
    QRect m_plotArea; // the model's, kept at hand for every redraw
    bool m_plotUpdateAsked = false; // and no paint of the plot area since
    QImage m_background; // everything but the traces, at the model's scale
    unsigned m_backgroundVersion = 0; // the model's, when it was painted
    bool m_backgroundPainted = false;
    QImage m_frame; // the plot area with the traces, made at each paint
    QRubberBand *m_band = nullptr;
    bool m_overlaysShown = true; // false while the plain picture is taken
    int m_wheelEighths = 0; // of a degree, turned and not yet a notch
};
