// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

// Registers a window class for this process; a class already registered by
// an earlier window of the same kind counts as registered. False on failure,
// with GetLastError() telling why.
bool registerWindowClass(const WNDCLASSEXW &windowClass);

// The window procedure of a window class whose windows belong to an object
// of type Owner: CreateWindowExW gets the object as its creation parameter,
// and every message then goes to Owner::handleMessage(HWND, UINT, WPARAM,
// LPARAM). Messages before the object is known (none but the first few of
// creation) and after WM_NCDESTROY go to DefWindowProcW.
template <typename Owner>
LRESULT CALLBACK ownedWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetLastError(ERROR_SUCCESS);
        if (!SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams))
            && GetLastError() != ERROR_SUCCESS)
            return FALSE; // creation fails
    }
    auto *owner = reinterpret_cast<Owner *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return owner->handleMessage(window, message, wParam, lParam);
}

// Registers the class name for windows that belong to objects of type Owner
// (ownedWindowProcedure), redrawn whole when resized, with the arrow cursor
// and background as their brush (none: they paint all of themselves).
template <typename Owner>
bool registerOwnedWindowClass(const wchar_t *name, HBRUSH background = nullptr)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ownedWindowProcedure<Owner>;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return registerWindowClass(windowClass);
}
