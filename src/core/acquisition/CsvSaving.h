// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CsvExport.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The CSV file being written, on the writer thread: the front-end's. A new
// file beside the one chosen, which replaces it only when whole, as the
// settings file is written: a full disk leaves the old file as it was.
class CsvFile
{
public:
    virtual ~CsvFile() = default;
    // Appends size bytes to the new file; false on failure, error saying why.
    virtual bool append(const char *data, size_t size, std::string &error) = 0;
    // Puts the new file on the disk (flush, sync) and in the place of the
    // file chosen. Called once, after the last append; false on failure
    // (the new file is then discarded), error saying why.
    virtual bool commit(std::string &error) = 0;
    // Removes the new file, after a failure or a cancel; the file chosen
    // stays as it was.
    virtual void discard() = 0;
};

// One CSV export on its way to a file: the text (CsvExport, which copied
// the samples, so nothing here touches the history) written block by block
// on a thread the front-end starts:
//     std::thread([saving] { saving->run(); })
// The window's thread watches progress(), may cancel(), and reads result()
// once wake (which only asks the window's thread to look, a posted event)
// was called.
class CsvSaving
{
public:
    enum class Result { Running, Saved, Failed, Cancelled };

    CsvSaving(CsvExport text, std::unique_ptr<CsvFile> file, std::function<void()> wake = {});
    CsvSaving(const CsvSaving &) = delete;
    CsvSaving &operator=(const CsvSaving &) = delete;

    // Writer thread: every block, then the commit; a failure or a cancel
    // discards the new file. An export short of memory (its copy of the
    // samples, or a block) fails with WindowTexts::OutOfMemory. Calls wake
    // at the end.
    void run();

    // Any thread.
    void cancel() { m_cancelled = true; }
    // The share written, 0 to 1.
    double progress() const { return m_progress; }
    Result result() const { return m_result; }
    // Why it failed (the file's own words), after Failed.
    std::string error() const;

private:
    Result write();

    CsvExport m_text;
    std::unique_ptr<CsvFile> m_file;
    std::function<void()> m_wake;
    std::atomic<bool> m_cancelled{false};
    std::atomic<double> m_progress{0.0};
    std::atomic<Result> m_result{Result::Running};
    mutable std::mutex m_errorMutex;
    std::string m_error;
};
