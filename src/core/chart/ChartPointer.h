// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"
#include "ChartModel.h"

#include <optional>


enum class PointerButton { Left, Right, Other };

// The buttons held down at an event, after it, and the keys that change
// what a press does.
struct ButtonsHeld
{
    bool left = false;
    bool right = false;
    bool other = false;
    bool control = false;
    bool shift = false;
    bool any() const { return left || right || other; }
};

// What the front-end is to do after a pointer event.
struct PointerResponse
{
    // The chart used the event; otherwise the front-end passes it on, as to
    // the widget's parent.
    bool accepted = false;
    // ChartPointer::rubberBand() changed: show it where it now is, or hide it.
    bool bandChanged = false;
    // A zoom, pan or undo changed the scales: paint the whole chart again,
    // and tell whoever follows the scales.
    bool rangeChanged = false;
    // A right click: open the chart's menu where the event happened.
    bool menuRequested = false;
    // The trigger's level line or pre-trigger mark was dragged: its new
    // place is ChartModel::triggerMarks(), for the trigger; the plot area is
    // to be painted again.
    bool triggerMoved = false;
    // The read-out moved, came or went: paint this logical rectangle again
    // (empty: nothing).
    PixelRect repaint;
};

// The mouse over a chart, in logical pixels: a left drag right and down of
// more than ZoomThreshold pixels each way zooms to the rectangle (unless the
// model refuses the zoom); a left drag of that size in any other direction
// undoes every zoom and pan since the last undo; a smaller one does nothing.
// A right drag pans, until the pointer leaves the plot area; a right click
// (a press and release that moves no more than ClickSlack pixels) asks for
// the menu. A drag starts within PressSlack pixels of the plot area. A left
// drag that starts on a trigger's mark (ChartModel::triggerMarkAt) moves it,
// one that starts on a cursor's line (ChartModel::cursorAt) moves that
// cursor; a left press with Control held places cursor 1 there, with Shift
// cursor 2, which then follows the pointer until the release. While
// no drag is under way and no button is held, the read-out follows the
// pointer over the plot area.
//
// A drag whose release never arrives (a menu or a message box took the
// pointer, and the front-end lost its capture) ends with cancelDrag(), or
// at the next event that shows its button no longer held.
class ChartPointer
{
public:
    static constexpr int ZoomThreshold = 16;
    static constexpr int ClickSlack = 4;
    static constexpr int PressSlack = 8;

    // model must outlive the pointer.
    explicit ChartPointer(ChartModel &model);

    PointerResponse press(PointerButton button, PixelPoint at, ButtonsHeld held);
    PointerResponse move(PixelPoint at, ButtonsHeld held);
    PointerResponse release(PointerButton button, PixelPoint at, ButtonsHeld held);
    // The pointer left the widget. During a drag this only happens when the
    // drag lost the pointer: the drag ends too.
    PointerResponse leave();
    // The front-end lost the pointer: a drag under way ends as if never
    // begun, its rubber band goes, and a pan follows the pointer no more.
    PointerResponse cancelDrag();

    bool isDragging() const
    {
        return m_zooming || m_panning || m_triggerDrag != ChartModel::TriggerMark::None || m_cursorDrag != 0;
    }
    // The zoom rectangle, in logical pixels, while a left drag is under way.
    std::optional<PixelRect> rubberBand() const;

private:
    void endStaleDrag(ButtonsHeld held, PointerResponse &response);

    ChartModel &m_model;
    PixelPoint m_dragOrigin;
    PixelPoint m_dragAt;  // where the pointer is in the drag
    PixelPoint m_panLast; // where the pan last moved the scales to
    bool m_zooming = false;
    bool m_panning = false;    // the right button is down
    bool m_panStarted = false; // and has moved further than a click
    // A left drag of one of the trigger's marks.
    ChartModel::TriggerMark m_triggerDrag = ChartModel::TriggerMark::None;
    int m_cursorDrag = 0; // the cursor a left drag moves: 1 or 2; 0 for none
};
