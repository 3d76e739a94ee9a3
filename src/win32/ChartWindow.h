// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisFont.h"
#include "ChartModel.h"
#include "ChartPointer.h"
#include "DibCanvas.h"
#include "GdiHandles.h"

#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// The chart in the right part of the main window: the core's ChartModel in
// a child window of its own class, which its parent places. It hands the
// model its size, scale and the user's number symbols, turns mouse messages
// into ChartPointer inputs, and paints what the model computes with GDI; the
// rules (scales, axes, zoom, pan, the read-out, the pause mark) are the
// model's.
//
// The background (panel, frame, axes, grid and numbers) is painted once per
// size, scale and range into a cached bitmap; a paint copies it, has the
// core draw the traces over its plot area, and adds the read-out, the pause
// mark and the zoom rectangle. New points repaint the plot area only.
//
// A right click asks the parent for the chart's menu with WM_CONTEXTMENU
// (wParam the chart, lParam the pointer on the screen). A change of the
// scales or of the view of the history is told to the parent as WM_COMMAND
// with the chart's id and ViewChanged. Assistive technology knows the chart
// by its window text (setName).
//
// A chart that follows a view of the kept history (followHistory) moves
// through it with the wheel and, once a click has given it the focus, with
// Left, Right, PageUp, PageDown, Home and End; the dialog manager leaves it
// the arrow keys and keeps Tab and Escape.
class ChartWindow
{
public:
    static constexpr const wchar_t *ClassName = L"DvojstopaChart";
    // The notification code of WM_COMMAND after the view changed.
    static constexpr WORD ViewChanged = 1;
    // The user dragged the trigger's level line or pre-trigger mark: see
    // model().triggerMarks().
    static constexpr WORD TriggerMoved = 2;

    // A chart of pointCount points a trace.
    explicit ChartWindow(int pointCount);
    ~ChartWindow();
    ChartWindow(const ChartWindow &) = delete;
    ChartWindow &operator=(const ChartWindow &) = delete;

    // Makes the window as a child of parent with the id, at the scale
    // GetDpiForWindow gives it. False on failure, with GetLastError()
    // telling why.
    bool create(HWND parent, int id);
    HWND handle() const { return m_window; }

    // Adds a trace of pointCount points, all 0, drawn in color over the
    // traces added before, called label in the read-out and name in the
    // copied text; returns its number, counted from 0.
    int addTrace(std::string name, Rgb color, std::string label);
    // Replaces all points of trace, and repaints the plot area.
    void setPoints(int trace, const int32_t *values);
    // The trigger's marks (see ChartModel::setTriggerMarks).
    void setTriggerMarks(const ChartModel::TriggerMarks &marks);
    // Shows the pause mark, or not.
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_model.isFrozen(); }
    // The window's text, by which assistive technology knows the chart; a
    // change is announced to it.
    void setName(const std::wstring &name);
    // Has the traces show the channels traceChannels of view (see
    // ChartModel::followHistory); view must outlive the chart, or be
    // followed no more (nullptr).
    void followHistory(HistoryView *view, std::vector<int> traceChannels);
    // The chart's options and the samples' times, which must outlive the
    // chart (see ChartModel::followOptions, followTimes).
    void followOptions(const ChartOptions *options);
    void followTimes(const SampleTimes *times);
    // Undoes every zoom and pan, and shows the default view of the history.
    void showOriginalScale();
    // The scale of the monitor, in dots per inch: the whole chart is laid
    // out and painted again for it. The window follows WM_DPICHANGED of its
    // parent by itself (WM_DPICHANGED_AFTERPARENT); a parent that lays
    // itself out for a new scale may tell it too.
    void setDpi(UINT dpi);
    UINT dpi() const { return m_dpi; }

    const ChartModel &model() const { return m_model; }
    bool isDragging() const { return m_pointer.isDragging(); }
    // The chart as painted now, read-out and the rest included unless plain,
    // at the window's device pixels; empty on failure.
    ConstPixelBuffer picture(bool plain);

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Whether key, as WM_KEYDOWN gives it with the modifiers held now, is
    // one that moves through the history: the chart's wherever it is pressed
    // in the window's lists.
    static bool isHistoryKey(WPARAM key);

private:
    // Messages.
    void onSize();
    void onPaint();
    void onPrintClient(HDC dc);
    void onButtonDown(PointerButton button, LPARAM position, WPARAM keys);
    void onButtonUp(PointerButton button, LPARAM position, WPARAM keys);
    void onMouseMove(LPARAM position, WPARAM keys);
    void onMouseLeave();
    void onCaptureLost();
    void onWheel(int delta, LPARAM screenPosition);
    bool onKeyDown(WPARAM key);

    // Mouse.
    PixelPoint logicalPoint(LPARAM position) const;
    void respond(const PointerResponse &response, LPARAM position = 0);
    void notifyViewChanged();
    void showBand();
    void requestMenu(LPARAM position);

    // Painting.
    void layOut();
    RECT deviceRect(const PixelRect &logical) const;
    void invalidate(const RECT &area);
    void invalidatePlotArea();
    bool paintBackground();
    bool composeScene(const RECT &area, bool plain);
    bool paintList(HDC dc, const DisplayList &list) const;

    HWND m_window = nullptr;
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    AxisFont m_axisFont;
    ChartModel m_model;
    ChartPointer m_pointer;
    std::wstring m_name;
    DibCanvas m_background;            // everything but the traces, at the model's scale
    unsigned m_backgroundVersion = 0;  // the model's, when it was painted
    bool m_backgroundPainted = false;
    DibCanvas m_scene;                 // what the window shows, made at each paint
    std::optional<RECT> m_bandShown;   // the zoom rectangle as last painted, in device pixels
    bool m_trackingLeave = false;      // WM_MOUSELEAVE is asked for
    int m_wheelDelta = 0;              // of a fine wheel, short of a notch
};
