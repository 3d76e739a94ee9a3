// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressWindow.h"

#include "WindowClass.h"

#include <algorithm>
#include <commctrl.h>

namespace {
// The window's inside and its controls, in pixels at 96 dots per inch.
constexpr int ClientWidth = 260;
constexpr int ClientHeight = 78;
constexpr RECT BarPlace{12, 12, 248, 30};
constexpr RECT ButtonPlace{92, 42, 168, 67};
// The bar's range: the share in thousandths.
constexpr int BarSteps = 1000;
}

bool ProgressWindow::show(HWND owner, const std::wstring &title, const std::wstring &cancelText, HFONT font, UINT dpi,
                          std::function<void()> cancel)
{
    close();
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
    if (!InitCommonControlsEx(&classes) || !registerOwnedWindowClass<ProgressWindow>(ClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        return false;
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, int(dpi), USER_DEFAULT_SCREEN_DPI); };
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD extendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, scaled(ClientWidth), scaled(ClientHeight)};
    if (!AdjustWindowRectExForDpi(&frame, style, FALSE, extendedStyle, dpi))
        return false;
    // Centred over the owner.
    RECT over{};
    if (!GetWindowRect(owner, &over))
        return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = (over.left + over.right - width) / 2;
    const int top = (over.top + over.bottom - height) / 2;
    m_cancel = std::move(cancel);
    m_owner = owner;
    if (!CreateWindowExW(extendedStyle, ClassName, title.c_str(), style, left, top, width, height, owner, nullptr,
                         GetModuleHandleW(nullptr), this))
        return false;
    const auto control = [&](const wchar_t *className, const wchar_t *text, DWORD controlStyle, int id,
                             const RECT &place) {
        const HWND made = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | controlStyle, scaled(place.left),
                                          scaled(place.top), scaled(place.right - place.left),
                                          scaled(place.bottom - place.top), m_window,
                                          reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
        if (made)
            SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return made;
    };
    m_bar = control(PROGRESS_CLASSW, L"", 0, BarId, BarPlace);
    const HWND button = control(L"BUTTON", cancelText.c_str(), WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL, ButtonPlace);
    if (!m_bar || !button) {
        const DWORD code = GetLastError();
        close();
        SetLastError(code);
        return false;
    }
    SendMessageW(m_bar, PBM_SETRANGE32, 0, BarSteps);
    // The owner waits; the work is the only thing going on.
    EnableWindow(m_owner, FALSE); // answers whether it was disabled before
    ShowWindow(m_window, SW_SHOWNORMAL); // answers whether it was visible before
    SetFocus(button);
    return true;
}

void ProgressWindow::setProgress(double share)
{
    if (m_bar)
        SendMessageW(m_bar, PBM_SETPOS, WPARAM(std::clamp(share, 0.0, 1.0) * BarSteps), 0);
}

void ProgressWindow::close()
{
    if (!m_window)
        return;
    // The owner first, so that it is the window activated when this one goes.
    EnableWindow(m_owner, TRUE); // answers whether it was disabled before
    DestroyWindow(m_window);
    m_window = nullptr;
    m_bar = nullptr;
    m_cancel = nullptr;
}

// The owner closes the window once the work has stopped, maybe from inside
// the call: it is called from a copy.
void ProgressWindow::cancel()
{
    if (const std::function<void()> cancel = m_cancel)
        cancel();
}

bool ProgressWindow::translateKeys(MSG &message)
{
    if (!m_window || (message.hwnd != m_window && !IsChild(m_window, message.hwnd)))
        return false;
    return IsDialogMessageW(m_window, &message) != FALSE;
}

LRESULT ProgressWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        m_window = window;
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL)
            cancel();
        return 0;
    case WM_CLOSE:
        cancel();
        return 0;
    case WM_NCDESTROY:
        m_window = nullptr;
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
