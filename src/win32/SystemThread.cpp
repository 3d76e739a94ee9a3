// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemThread.h"

#include <memory>

bool SystemThread::start(std::function<void()> work)
{
    join();
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    m_thread = KernelHandle(CreateThread(nullptr, 0, run, owned.get(), 0, nullptr));
    if (!m_thread.valid()) {
        const DWORD code = GetLastError();
        owned.reset(); // unrun
        SetLastError(code);
        return false;
    }
    owned.release(); // the thread's now: run() takes it over
    return true;
}

void SystemThread::join()
{
    if (!m_thread.valid())
        return;
    // A wait that fails leaves nothing to do but to go on as if the thread
    // had been left; its work is its own.
    WaitForSingleObject(m_thread.get(), INFINITE);
    leave();
}

void SystemThread::leave()
{
    // The thread runs on without its handle; a close that fails loses
    // nothing but the handle.
    m_thread.reset();
}

DWORD WINAPI SystemThread::run(void *work)
{
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()> *>(work));
    (*owned)();
    return 0;
}
