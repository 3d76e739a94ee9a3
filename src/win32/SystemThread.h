// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SystemHandles.h"

#include <functional>
#include <memory>

// A thread of the system that runs one piece of work off the window's
// thread (a recording's writer, a CSV export), joined when its owner goes.
class WorkerThread
{
public:
    WorkerThread() = default;
    // Waits until the work has returned.
    ~WorkerThread() { join(); }
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Runs work on a new thread; false, with the system's code in
    // GetLastError(), when no thread could be made (work is not run then).
    bool start(std::function<void()> work);
    // Waits until the work has returned; at once when none runs.
    void join();
    // The work has returned (or never started).
    bool finished() const;

private:
    static DWORD WINAPI run(void *work);

    std::unique_ptr<std::function<void()>> m_work;
    KernelHandle m_thread;
};
