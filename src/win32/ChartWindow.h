// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisFont.h"
#include "ChartModel.h"
#include "ChartPointer.h"
#include "DibCanvas.h"
#include "GdiHandles.h"

#include <optional>
#include <string>
#include <windows.h>

class SampleHistory;

// The chart in the right part of the main window: the core's ChartModel in
// a child window of its own class, which its parent places. It hands the
// model its size, scale and the user's number symbols, turns mouse messages
// into ChartPointer inputs, and paints what the model computes with GDI; the
// rules (scales, axes, zoom, pan, the read-out, the pause mark) are the
// model's. Channel 1 is drawn in red over channel 2 in green.
//
// The background (panel, frame, axes, grid and numbers) is painted once per
// size, scale and range into a cached bitmap; a paint copies it, has the
// core draw the traces over its plot area, and adds the read-out, the pause
// mark and the zoom rectangle. A new history repaints the plot area only.
//
// Its commands (freeze, copy, the original scale) come from its parent,
// which owns the keyboard: the chart's menu sends them to the parent as
// WM_COMMAND, and the parent hands them to runCommand(). Assistive
// technology knows the chart by its window text, "Graf", or "Graf,
// zmrazeno" while the picture is frozen.
class ChartWindow
{
public:
    static constexpr const wchar_t *ClassName = L"DvojstopaChart";
    static constexpr const wchar_t *Name = L"Graf";
    static constexpr const wchar_t *FrozenName = L"Graf, zmrazeno";

    // The commands, as WM_COMMAND ids of the chart's menu and of the
    // parent's keyboard shortcuts (shortcuts()).
    enum Command : int {
        FreezeCommand = 200, // Ctrl+P: freeze the picture, or release it
        CopyCommand,         // Ctrl+C: the picture and the points to the clipboard
        OriginalScaleCommand // Escape: undo every zoom and pan
    };

    ChartWindow();
    ~ChartWindow();
    ChartWindow(const ChartWindow &) = delete;
    ChartWindow &operator=(const ChartWindow &) = delete;

    // Makes the window as a child of parent with the id, at the scale
    // GetDpiForWindow gives it. False on failure, with GetLastError()
    // telling why.
    bool create(HWND parent, int id);
    HWND handle() const { return m_window; }

    // The keyboard shortcuts of the commands but Escape, which the dialog
    // manager of the parent turns into IDCANCEL: Ctrl+P and Ctrl+C, for
    // TranslateAcceleratorW. Null on failure.
    static AcceleratorHandle shortcuts();

    // The history changed: the chart shows it, and repaints its plot area.
    // False, and nothing changes, while the picture is frozen.
    bool showHistory(const SampleHistory &history);

    // Runs one of the commands. False when it failed (only a copy can),
    // with errorString() telling why; true for an id that is none of them.
    bool runCommand(int command);
    // Holds the picture (showHistory changes nothing) and shows the pause
    // mark, or releases it; the window's name says which.
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_model.isFrozen(); }
    // Puts the chart on the clipboard in one go: its picture as shown,
    // without the read-out, the pause mark and the zoom rectangle (CF_DIB),
    // and its points as text with Windows' line ends (CF_UNICODETEXT); a
    // chart of no size, the text only. False on failure, with errorString()
    // telling why.
    bool copyToClipboard();
    // Undoes every zoom and pan.
    void showOriginalScale();
    const std::string &errorString() const { return m_errorString; }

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

    // Mouse.
    PixelPoint logicalPoint(LPARAM position) const;
    void respond(const PointerResponse &response, LPARAM position = 0);
    void showBand();
    void openMenu(LPARAM position);

    // Painting.
    void layOut();
    RECT deviceRect(const PixelRect &logical) const;
    void invalidate(const RECT &area);
    void invalidatePlotArea();
    bool paintBackground();
    bool composeScene(const RECT &area, bool plain);
    bool paintList(HDC dc, const DisplayList &list) const;

    bool failed(const char *what);

    HWND m_window = nullptr;
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    AxisFont m_axisFont;
    ChartModel m_model;
    ChartPointer m_pointer;
    int m_channel1Trace = 0;
    int m_channel2Trace = 0;
    DibCanvas m_background;            // everything but the traces, at the model's scale
    unsigned m_backgroundVersion = 0;  // the model's, when it was painted
    bool m_backgroundPainted = false;
    DibCanvas m_scene;                 // what the window shows, made at each paint
    std::optional<RECT> m_bandShown;   // the zoom rectangle as last painted, in device pixels
    bool m_trackingLeave = false;      // WM_MOUSELEAVE is asked for
    std::string m_errorString;
};
