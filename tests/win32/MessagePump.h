// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

// Runs this thread's message loop until done() holds, as the program's
// window thread would; false when it still does not after guardMs, so that
// a test that waits for an event which never comes fails instead of hanging.
template <typename Condition>
bool pumpUntil(Condition done, DWORD guardMs = 20000)
{
    const ULONGLONG end = GetTickCount64() + guardMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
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

// Handles every message that waits now, and nothing that comes later.
inline void pumpWaiting()
{
    pumpUntil([] { return true; });
}
