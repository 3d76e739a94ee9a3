// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessagePump.h"

#include <doctest/doctest.h>
#include <string>
#include <vector>
#include <windows.h>

// The chart's menu as it opened: each entry's text and whether it can be
// chosen. A timer reads it from inside the menu's own loop, then chooses
// the entry at choose (none: -1, the menu is closed).
struct MenuSeen
{
    std::vector<std::wstring> texts;
    std::vector<bool> enabled;
    int choose = -1;
    bool seen = false;
};
inline MenuSeen *menuSeen = nullptr;

inline void CALLBACK readMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup) || !menuSeen || menuSeen->seen)
        return;
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        // A separator reads as "-", never enabled.
        menuSeen->texts.push_back(state & MF_SEPARATOR ? L"-" : text);
        menuSeen->enabled.push_back(!(state & MF_SEPARATOR) && (state & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    menuSeen->seen = true;
    KillTimer(nullptr, timer);
    if (menuSeen->choose < 0) {
        EndMenu();
        return;
    }
    for (int i = 0; i <= menuSeen->choose; ++i)
        PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
}

// A right click at position on the chart, and what its menu showed.
inline MenuSeen rightClick(HWND chart, LPARAM position, int choose = -1)
{
    MenuSeen seen;
    seen.choose = choose;
    menuSeen = &seen;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, readMenu);
    REQUIRE(timer);
    SendMessageW(chart, WM_RBUTTONDOWN, MK_RBUTTON, position);
    SendMessageW(chart, WM_RBUTTONUP, 0, position); // returns once the menu has closed
    pumpWaiting();
    KillTimer(nullptr, timer);
    menuSeen = nullptr;
    return seen;
}
