// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

// Runs this thread's message loop until done() holds, as the program's
// window thread would, giving each message to takes() first (the window's
// shortcuts); false when done() still does not hold after guardMs, so that
// a test that waits for an event which never comes fails instead of hanging.
template <typename Taker, typename Condition>
bool pumpUntilWith(Taker takes, Condition done, DWORD guardMs = 20000)
{
    const ULONGLONG end = GetTickCount64() + guardMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (takes(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(end - now), QS_ALLINPUT);
    }
}

// The same with no shortcuts.
template <typename Condition>
bool pumpUntil(Condition done, DWORD guardMs = 20000)
{
    return pumpUntilWith([](MSG &) { return false; }, done, guardMs);
}

// Handles every message that waits now, and nothing that comes later.
inline void pumpWaiting()
{
    pumpUntil([] { return true; });
}
