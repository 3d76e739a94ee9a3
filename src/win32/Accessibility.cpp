// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include <cwchar>

// Sets and announces a window's name only if it differs from the current text; names over 63
// characters never match the truncated copy, so they are set again each time.
bool announceName(HWND window, const wchar_t *name)
{
    wchar_t current[64] = {};
    const int length = GetWindowTextW(window, current, int(sizeof current / sizeof *current));
    if (length > 0 && std::wcscmp(current, name) == 0)
        return true;
    if (!SetWindowTextW(window, name))
        return false;
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
    return true;
}
