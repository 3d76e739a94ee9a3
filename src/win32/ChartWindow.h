// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

class SampleHistory;

// The chart in the right part of the main window: its own window class, a
// child of the main window, which places it. Assistive technology knows it
// by its window text, "Graf".
//
// For now it shows a plain frame where the traces will go.
class ChartWindow
{
public:
    static constexpr const wchar_t *ClassName = L"DvojstopaChart";
    static constexpr const wchar_t *Name = L"Graf";

    ChartWindow() = default;
    ChartWindow(const ChartWindow &) = delete;
    ChartWindow &operator=(const ChartWindow &) = delete;

    // Makes the window as a child of parent with the id. False on failure,
    // with GetLastError() telling why.
    bool create(HWND parent, int id);
    HWND handle() const { return m_window; }

    // The history changed: the chart is to show it.
    void showHistory(const SampleHistory &history);

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void paint();

    HWND m_window = nullptr;
};
