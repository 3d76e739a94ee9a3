// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartWindow.h"

#include "GdiHandles.h"
#include "WindowClass.h"

bool ChartWindow::create(HWND parent, int id)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ownedWindowProcedure<ChartWindow>;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ClassName;
    if (!registerWindowClass(windowClass))
        return false;
    return CreateWindowExW(0, ClassName, Name, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(INT_PTR(id)), instance, this)
        != nullptr;
}

void ChartWindow::showHistory(const SampleHistory &)
{
    InvalidateRect(m_window, nullptr, FALSE);
}

LRESULT ChartWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        m_window = window;
        break;
    case WM_NCDESTROY:
        m_window = nullptr;
        break;
    case WM_ERASEBKGND:
        return TRUE; // the paint covers every pixel
    case WM_PAINT:
        paint();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ChartWindow::paint()
{
    const PaintScope painting(m_window);
    if (!painting.dc())
        return;
    RECT area{};
    if (!GetClientRect(m_window, &area))
        return;
    const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    if (face)
        FillRect(painting.dc(), &area, face);
    const Selection pen(painting.dc(), GetStockObject(BLACK_PEN));
    const Selection brush(painting.dc(), GetStockObject(WHITE_BRUSH));
    if (pen.valid() && brush.valid())
        Rectangle(painting.dc(), area.left, area.top, area.right, area.bottom);
}
