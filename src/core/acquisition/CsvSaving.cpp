// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvSaving.h"

#include "WindowTexts.h"

// Feeds the export's text block by block to the new file on the writer thread, then commits it, or
// discards it after a cancel or failure. Progress, cancel and result cross threads as atomics, the
// error text under a mutex.
CsvSaving::CsvSaving(CsvExport text, std::unique_ptr<CsvFile> file, std::function<void()> wake)
    : m_text(std::move(text)), m_file(std::move(file)), m_wake(std::move(wake))
{
}

void CsvSaving::run()
{
    const Result result = write();
    if (result == Result::Saved)
        m_progress = 1.0;
    // Stored after write() has set the error and before wake, so that a window's thread that sees
    // Failed finds the reason there.
    m_result = result;
    if (m_wake)
        m_wake();
}

CsvSaving::Result CsvSaving::write()
{
    std::string block;
    std::string error;
    bool appended = true;
    for (;;) {
        if (m_cancelled) {
            m_file->discard();
            return Result::Cancelled;
        }
        block.clear();
        if (!m_text.next(block))
            break;
        appended = m_file->append(block.data(), block.size(), error);
        if (!appended)
            break;
        m_progress = m_text.progress();
    }
    if (m_text.isShortOfMemory()) {
        appended = false;
        error = WindowTexts::OutOfMemory;
    }
    if (appended && m_file->commit(error))
        return Result::Saved;
    m_file->discard();
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error = error;
    return Result::Failed;
}

std::string CsvSaving::error() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}
