// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisNumbers.h"
#include "AxisSteps.h"
#include "ChartCursors.h"
#include "ChartGeometry.h"
#include "ChartOptions.h"
#include "ChartScale.h"
#include "CursorTexts.h"
#include "DisplayList.h"
#include "HistoryView.h"
#include "Raster.h"
#include "TextMeasure.h"
#include "TraceShape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SampleTimes;

// A flat chart of line traces over one pair of axes (ChartScale), worked
// out to the pixel and drawn as display lists: a vertical scale from AxisMinimum to AxisMaximum and a horizontal
// scale over the pointCount sample positions, with numbers on the left axis
// only. The traces are drawn in the order in which they were added, so the
// last one added lies on top. Its colours are its own.
//
// The front-end tells it the widget's size in logical pixels and the
// screen's scale (device pixels to a logical one), and paints what it
// computes: the background (panel, frame, axes, grid and numbers) from
// background(), the plot area from composeFrame(), and over that the
// overlays (read-out, pause mark) from overlays(). Every line is a logical
// pixel wide, in whole device pixels at any scale (lineWidth()). The numbers
// of the left axis are written "#,##0.###" with the symbols it is given.
//
// While the pointer rests over the plot area, a read-out beside it shows the
// point nearest to its column, x and the value of each trace, and a thin
// line marks that column. A frozen chart shows a pause mark in the top
// right corner of the plot area. The mouse's part is ChartPointer's.
//
// A chart may follow a view of the kept history (followHistory). In the
// default view it draws its points as ever; outside it, the view's samples
// (a min-to-max span per device column where a column holds many), the
// read-out and the copy of the view (HistoryTexts), and the view's mark in
// the plot area's top left corner. Every horizontal move is then the view's:
// the wheel, the keys (moveHistory), the horizontal part of a rectangle
// zoom and of a pan; the scales move vertically only. The same moves work
// while the picture runs and while it stands (HistoryView); a key that looks
// back stops it first.
//
// A chart that follows a history and options (followOptions) shows, while
// the options ask for it, a box of each channel's measurements over what is
// in view (Measurements) at the bottom left of the plot area among the
// overlays, a line a channel in its trace's colour, channel 1 first; worked
// out again at each paint while shown, never while hidden.
class ChartModel
{
public:
    static constexpr double AxisMinimum = -1.0;
    static constexpr double AxisMaximum = 128.0;
    static constexpr int BlankLabelLength = 5; // the bottom labels are five blanks

    // The texts are measured with measure, which must outlive the model;
    // the left axis's numbers are written with symbols, the locale's as the
    // front-end found it at the start.
    ChartModel(int pointCount, const TextMeasure &measure, NumberSymbols symbols = {});

    // Traces. addTrace adds one of pointCount points, all 0, drawn in color
    // over the traces added before, called label in the read-out and name
    // in the copied text; it returns its number, counted from 0.
    int addTrace(std::string name, Rgb color, std::string label);
    int traceCount() const { return int(m_traces.size()); }
    const std::string &traceName(int trace) const { return m_traces[size_t(trace)].name; }
    Rgb traceColor(int trace) const { return m_traces[size_t(trace)].color; }
    int pointCount() const { return m_pointCount; }
    // Replaces all points of trace: point i is (i, values[i]). The plot
    // area is to be painted again.
    // On the time axis the bottom axis's numbers may have moved with them:
    // backgroundVersion() then changed, and the whole chart is to be painted.
    void setPoints(int trace, const int32_t *values);
    // The pointCount values of trace.
    const int32_t *points(int trace) const { return m_traces[size_t(trace)].values.data(); }

    // Size and scale. The whole chart is to be painted again after a change.
    void setSize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setDevicePixelRatio(double ratio);
    double devicePixelRatio() const { return m_ratio; }
    // The widget in device pixels: its logical size times the scale, rounded.
    int deviceWidth() const;
    int deviceHeight() const;
    // Device pixels across a line one logical pixel wide: whole ones, so
    // that lines stay crisp.
    int lineWidth() const;

    // Where the traces are drawn, in logical pixels and in device pixels.
    PixelRect plotArea() const { return m_plot; }
    PixelRect devicePlotArea() const;

    // The scales. A zoom, pan or undo that changes them calls for a paint of
    // the whole chart.
    ChartRange range() const { return m_scale.range(); }
    // Whether a zoom or pan is in force, or the view of the history is not
    // the default one.
    bool isZoomed() const { return m_scale.isZoomed() || (m_history && !m_history->isDefault()); }
    // Between two numbers of the left axis, as now shown.
    double leftAxisStep() const { return m_leftStep.size(); }
    // Zooms to the rectangle between the two corners, in logical pixels:
    // the scales take its range. false, and nothing changes, when the left
    // axis could then not tell two numbers apart with LeftAxisDecimals
    // decimals, or the rectangle has no width.
    bool zoomTo(double left, double top, double right, double bottom);
    // Undoes every zoom and pan since the last undo; false when there was
    // none.
    bool undoZoom();
    // The original scales and the default view of the history ("Puvodni
    // meritko"); false when they were in force.
    bool originalScale();
    // Moves the scales so that the traces follow a pointer that moved by
    // (dx, dy) logical pixels.
    void panBy(double dx, double dy);

    // The history. view (which must outlive the model, or be followed no
    // more: followHistory of nullptr) gives the samples of the channel
    // traceChannels[t] (1 or 2) to trace t; its rings are to have taken in
    // what setPoints shows.
    void followHistory(HistoryView *view, std::vector<int> traceChannels = {});
    // The options the chart follows (the window's model owns them; none:
    // the defaults), and when each sample came (none: not known). Either
    // must outlive the model, or be followed no more. With
    // ChartOptions::timeAxis the read-out gives the time of the samples
    // under the pointer ("t: 12,3456 s", seconds since the history's first
    // sample), and the bottom axis has the times at steps of 1, 2 or 5
    // times a power of ten seconds, where they are known.
    void followOptions(const ChartOptions *options);
    void followTimes(const SampleTimes *times);
    bool showsTimeAxis() const { return m_options && m_options->timeAxis; }
    // The box of measurements' lines (HistoryTexts::measurementLine), a
    // line a channel, channel 1 first, with ChartOptions::measurements
    // (the frequency in hertz where the times are known); empty while it is
    // not shown.
    std::vector<std::string> measurementLines() const;
    // The bottom axis's numbers on the time axis: each at its device column;
    // none while the axis is not shown or the view's times are not known.
    struct TimeTick
    {
        int column;
        std::string text;
        bool operator==(const TimeTick &other) const { return column == other.column && text == other.text; }
    };
    const std::vector<TimeTick> &timeTicks() const { return m_timeTicks; }
    // The symbols the chart writes numbers with.
    const NumberSymbols &numberSymbols() const { return m_symbols; }
    // Whether the chart shows a view of the history other than the default.
    bool showsHistory() const { return m_history && !m_history->isDefault(); }
    // The wheel turned by notches (positive: away from the user, zoom in)
    // with the pointer at pointer (logical pixels). The keys of the chart:
    // a tenth of the view back or forward (Left, Right), a view (PageUp,
    // PageDown), the oldest kept samples (Home), the newest (End). true when
    // the view changed: the whole chart is to be painted again.
    bool wheel(PixelPoint pointer, int notches);
    enum class HistoryMove { StepBack, StepForward, PageBack, PageForward, Oldest, Newest };
    bool moveHistory(HistoryMove move);
    // The view's mark ("Zive", "Historie"); empty in the default view.
    std::string historyMark() const;

    // The pause mark, shown while frozen. The plot area is to be painted
    // again after a change.
    // A chart that follows a history shows it while the view stands.
    void setFrozen(bool frozen);
    bool isFrozen() const;

    // The focus mark: a dotted frame one line inside the plot area's frame,
    // shown while the chart has the keyboard focus (the keys that move
    // through the history are its), among the overlays, so never in a copied
    // picture. Returns whether it changed: the plot area is to be painted
    // again.
    bool setFocused(bool focused);
    bool isFocused() const { return m_focused; }

    // The trigger's marks, among the overlays while shown: a dashed line at
    // its level across the plot area, and a small triangle at the top of the
    // plot area at its pre-trigger position (a percentage of the width).
    // Either can be dragged (ChartPointer). The plot area is to be painted
    // again after a change.
    struct TriggerMarks
    {
        bool shown = false;
        int level = 64;    // 0..127
        int position = 50; // 0..100
        bool operator==(const TriggerMarks &other) const
        {
            return shown == other.shown && level == other.level && position == other.position;
        }
    };
    enum class TriggerMark { None, Level, Position };
    // Whether they changed.
    bool setTriggerMarks(const TriggerMarks &marks);
    const TriggerMarks &triggerMarks() const { return m_triggerMarks; }
    // The mark under at (logical pixels): the triangle first, then the line
    // within TriggerGrab pixels; None while they are hidden.
    TriggerMark triggerMarkAt(PixelPoint at) const;
    // mark dragged to at: the level or position there, kept within range.
    // Whether it changed.
    bool dragTriggerMark(TriggerMark mark, PixelPoint at);
    static constexpr int TriggerGrab = 3;
    static constexpr int TriggerTriangle = 5; // its half width and height

    // The two cursors (ChartCursors), on a chart that follows a history
    // (gone when it begins anew, as when a recording opens):
    // each a vertical line at its sample's column among the overlays, with
    // its number at the top, and while either is placed the cursors' box in
    // the plot area's top right corner, below the pause mark (cursorLines).
    // The keys: cursor 1 or 2 placed at the sample under the pointer (at the
    // view's middle while the pointer is not over the plot area), or both
    // removed. Each returns whether the cursors changed: the plot area is
    // to be painted again.
    enum class CursorKey { PlaceFirst, PlaceSecond, Remove };
    bool cursorKey(CursorKey key);
    // cursor (1 or 2) placed at the sample under at (logical pixels), or
    // dragged there: kept within the plot area's columns.
    bool placeCursor(int cursor, PixelPoint at);
    bool removeCursors();
    // The cursor whose line is within CursorGrab pixels of at, the one
    // nearer first: 1 or 2; 0 for none.
    int cursorAt(PixelPoint at) const;
    const ChartCursors &cursors() const { return m_cursors; }
    // The device column of cursor's line; none while it is not placed or
    // its sample is out of view.
    std::optional<int> cursorColumn(int cursor) const;
    // The lines of the cursors' box (see CursorTexts), joined by "\n";
    // empty while no cursor is placed.
    std::string cursorText() const;
    static constexpr int CursorGrab = 3;

    // The read-out for a pointer at pointer (logical pixels): shown while
    // it is over the plot area and a point is near its column, hidden
    // otherwise. Both return the logical rectangle to paint again (empty:
    // nothing changed).
    PixelRect showReadout(PixelPoint pointer);
    PixelRect hideReadout();
    // The point the read-out shows (outside the default view of a followed
    // history: the device column of the plot, from 0); -1 while none is
    // shown.
    int readoutPoint() const { return m_readoutPoint; }
    // Its lines ("x: 12", then a line "label: value" for each trace, the
    // one on top first), joined by "\n"; empty while none is shown.
    std::string readoutText() const;

    // The points as text: a line "x", then the trace names, the one on top
    // first; then a line for each point, its number and its values; tabs
    // between the columns, and every line ends in "\n"; then the cursors'
    // lines while either is placed (CursorTexts::copyLines). Empty when its
    // memory cannot be had.
    std::string copyText() const;

    // Painting. background() changes only when backgroundVersion() does;
    // a front-end keeps its painted background until then. composeFrame
    // copies the plot area of that background (deviceWidth() x
    // deviceHeight() pixels) into frame (the size of devicePlotArea()) and
    // draws the traces over it. overlays() are then painted over the frame,
    // unless the plain picture is wanted.
    unsigned backgroundVersion() const { return m_backgroundVersion; }
    const DisplayList &background();
    void composeFrame(const ConstPixelBuffer &background, const PixelBuffer &frame);
    const DisplayList &overlays();
    // The device columns of the marks of the link's gaps in view
    // (HistoryView::gaps), drawn dashed across the plot area among the
    // overlays.
    std::vector<int> gapColumns() const;

private:
    struct Trace
    {
        std::string name;
        Rgb color;
        std::string label;
        std::vector<int32_t> values;
    };

    // Where the traces put a point and a value: the top left corner of
    // their line, in device pixels from the plot area's top left corner.
    struct TraceScale
    {
        double xMin;
        double yMin;
        double xScale;
        double yScale;
        double bottom;
        double x(double point) const { return (point - xMin) * xScale; }
        double y(double value) const { return bottom - (value - yMin) * yScale; }
    };

    void layOut();
    TraceScale traceScale() const;
    // The device column of a point, and the row of a value, as the traces
    // draw them.
    int columnOf(double point) const;
    int rowOf(double value) const;
    void rangeChanged();
    PixelRect toDeviceRect(const PixelRect &logical) const;
    int deviceLength(int logical) const;
    int pointAt(double x) const;
    std::vector<std::string> readoutLines() const;
    // The number the read-out and the copy give point (0 .. pointCount - 1)
    // of the default view: the sample number on the view's label channel
    // when a history is followed (see HistoryTexts), the point otherwise.
    int64_t pointNumber(int point) const;
    int readoutColumn() const;
    PixelRect readoutBox() const;
    PixelRect readoutArea() const;
    void fill(DisplayList &list, const PixelRect &rect, Rgb color) const;
    void fillBox(DisplayList &list, const PixelRect &deviceBox, Rgb frame) const;
    void paintBackground();
    // The device columns the traces span, first to last.
    int traceColumns() const;
    void saveViewOnce();
    bool historyMoved(bool moved);
    void composeHistory(const PixelBuffer &frame);
    // The trace that shows channel (1 or 2) of the history.
    const Trace &channelTrace(int channel) const;
    // The absolute indexes [first, last) of each channel's ring that the
    // measurements are taken over: between the cursors when both are set,
    // what is in view otherwise.
    std::array<std::pair<int64_t, int64_t>, 2> measuredSpans() const;
    void drawMeasurements(DisplayList &list) const;
    // copyText without the cursors' lines.
    std::string copyOfPoints() const;
    // The colour of line of the read-out; timed: with readoutTime's line.
    Rgb readoutColor(size_t line, bool timed) const;
    std::optional<std::string> readoutTime() const;
    // The cursors' box, in logical pixels, and its lines.
    PixelRect cursorBox(const std::vector<CursorTexts::Line> &lines) const;
    std::vector<CursorTexts::Line> cursorLines() const;
    CursorTexts::CursorTimes cursorTimes() const;
    // The time of channel's sample at index, since the history's first
    // sample; none when not known.
    std::optional<int64_t> sampleTime(int channel, int64_t index) const;
    // The decimals the read-out and the cursors write times with, for the
    // view's span.
    int timeDecimals() const;
    // The device column of the sample at index of channel as the traces
    // draw it; none when it is out of view.
    std::optional<int> sampleColumn(int channel, int64_t index) const;
    // Works the time axis's numbers out again; whether they changed.
    bool updateTimeTicks();
    std::vector<TimeTick> makeTimeTicks() const;
    // The device column (from 0) under x, logical.
    int plotColumnAt(int x) const;
    void drawCursors(DisplayList &list) const;

    const TextMeasure &m_measure;
    const NumberSymbols m_symbols;
    int m_pointCount;
    std::vector<Trace> m_traces;
    std::vector<PointF> m_points; // of one trace in the frame, reused by every frame
    int m_width = 0;
    int m_height = 0;
    double m_ratio = 1;
    ChartScale m_scale;
    PixelRect m_plot;
    AxisSteps::Step m_leftStep;
    bool m_frozen = false;
    bool m_focused = false;
    TriggerMarks m_triggerMarks;
    PixelPoint m_pointer;    // where the read-out stands
    int m_readoutPoint = -1; // the point it shows; -1: no read-out
    unsigned m_backgroundVersion = 0;
    unsigned m_paintedVersion = ~0u; // of m_background
    DisplayList m_background;
    DisplayList m_overlays;
    HistoryView *m_history = nullptr;
    std::vector<int> m_traceChannels;
    std::optional<HistoryView> m_viewBeforeZoom;
    double m_panRemainder = 0; // samples of a pan not yet moved
    ChartCursors m_cursors;
    std::array<int64_t, 2> m_historyCounts{}; // the rings' counts at the last setPoints
    const ChartOptions *m_options = nullptr;
    const SampleTimes *m_times = nullptr;
    std::vector<TimeTick> m_timeTicks;
    std::vector<TraceShape> m_shapes; // of each trace in the frame, reused
    std::vector<Raster::ShadedTrace> m_shadedTraces;
    Raster::ShadeScratch m_shadeScratch;
};
