// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerThread.h"

bool WorkerThread::start(std::function<void()> work)
{
    join();
    m_work = std::make_unique<std::function<void()>>(std::move(work));
    m_thread = KernelHandle(CreateThread(nullptr, 0, run, m_work.get(), 0, nullptr));
    if (!m_thread.valid()) {
        const DWORD code = GetLastError();
        m_work.reset();
        SetLastError(code);
        return false;
    }
    return true;
}

void WorkerThread::join()
{
    if (m_thread.valid()) {
        // A wait that fails leaves nothing to do but to go on: the handle
        // is closed, the work object kept until the owner goes.
        if (WaitForSingleObject(m_thread.get(), INFINITE) == WAIT_OBJECT_0)
            m_work.reset();
        m_thread.reset();
    }
}

bool WorkerThread::finished() const
{
    return !m_thread.valid() || WaitForSingleObject(m_thread.get(), 0) == WAIT_OBJECT_0;
}

DWORD WINAPI WorkerThread::run(void *work)
{
    (*static_cast<std::function<void()> *>(work))();
    return 0;
}
