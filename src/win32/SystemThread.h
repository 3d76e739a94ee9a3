// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SystemHandles.h"

#include <functional>

// A thread of the system that runs one piece of work off the window's
// thread (a recording's writer, a recording's reader, a CSV export). The
// thread owns its work, which goes when it returns: a thread left running
// (leave) touches nothing of its owner's.
class SystemThread
{
public:
    SystemThread() = default;
    // Waits until the work has returned, unless the thread was left.
    ~SystemThread() { join(); }
    SystemThread(const SystemThread &) = delete;
    SystemThread &operator=(const SystemThread &) = delete;

    // Runs work on a new thread; false, with the system's code in
    // GetLastError(), when no thread could be made (work is not run then).
    bool start(std::function<void()> work);
    // Waits until the work has returned; at once when none runs.
    void join();
    // Lets the thread go on alone, never to be waited for.
    void leave();

private:
    static DWORD WINAPI run(void *work);

    KernelHandle m_thread;
};
