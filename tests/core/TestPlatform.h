// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingCheck.h"
#include "WindowPlatform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A CSV text's first three columns, the position and the two channels'
// values, without the times that end its lines when the history had them.
inline std::string csvSamples(const std::string &text)
{
    std::string samples;
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t cut = line;
        for (int separators = 0; cut < end && separators < 3; ++cut)
            separators += text[cut] == ';';
        const bool timed = cut < end;
        samples.append(text, line, (timed ? cut - 1 : end) - line);
        if (timed)
            samples += '\n';
        line = end;
    }
    return samples;
}

// The window's platform in a test: files in memory by path, real threads,
// tasks posted into a queue that the test runs as the event loop would, the
// dialogs answered from a list, and the boxes recorded.
struct TestPlatform : WindowPlatform
{
    struct Thread : WorkerThread
    {
        std::thread thread;
        ~Thread() override
        {
            if (thread.joinable())
                thread.join();
        }
        void join() override
        {
            if (thread.joinable())
                thread.join();
        }
        void leave() override { thread.detach(); }
    };

    // A CSV file in memory: the text appended, then committed or discarded.
    struct CsvOutcome
    {
        std::string text;
        std::atomic<bool> committed{false};
        std::atomic<bool> discarded{false};
    };
    struct CsvFileInMemory : CsvFile
    {
        std::shared_ptr<CsvOutcome> outcome;
        std::function<bool(std::string &)> beforeAppend; // false: the append fails
        bool append(const char *data, size_t size, std::string &error) override
        {
            if (beforeAppend && !beforeAppend(error))
                return false;
            outcome->text.append(data, size);
            return true;
        }
        bool commit(std::string &) override
        {
            outcome->committed = true;
            return true;
        }
        void discard() override { outcome->discarded = true; }
    };

    // A recording source that may hold each read until the test lets it go.
    struct GatedSource : RecordingSource
    {
        std::shared_ptr<std::vector<uint8_t>> bytes;
        std::shared_ptr<TestPlatform *> platform;
        bool read(int64_t offset, uint8_t *out, size_t size, std::string &error) override
        {
            (*platform)->waitForRead();
            if (offset + int64_t(size) > int64_t(bytes->size())) {
                error = "cannot read";
                return false;
            }
            std::copy(bytes->begin() + offset, bytes->begin() + offset + int64_t(size), out);
            return true;
        }
    };

    // A recording written, in memory; its appends may be held as reads are.
    struct RecordingFileInMemory : MemoryRecordingFile
    {
        std::shared_ptr<TestPlatform *> platform;
        std::atomic<int> finished{0};
        bool append(const uint8_t *data, size_t size, std::string &error) override
        {
            if ((*platform)->gateWrites)
                (*platform)->waitForRead();
            return MemoryRecordingFile::append(data, size, error);
        }
        bool finish(std::string &error) override
        {
            const bool done = MemoryRecordingFile::finish(error);
            ++finished;
            return done;
        }
    };

    // Recordings to open, by path; CSV files and recordings written.
    std::map<std::string, std::vector<uint8_t>> recordings;
    std::map<std::string, std::shared_ptr<CsvOutcome>> csvFiles;
    std::map<std::string, std::shared_ptr<RecordingFileInMemory>> recordingFiles;
    // Appends to recordings wait for a permit too (gateReads).
    std::atomic<bool> gateWrites{false};
    // Tasks posted so far, from any thread.
    std::atomic<int> posts{0};
    // What a CSV file's appends do (on the writer's thread).
    std::function<bool(std::string &)> csvBeforeAppend;
    // The paths the next dialogs answer, in order; empty: cancelled.
    std::deque<std::string> answers;
    std::vector<FileDialog> dialogs;
    std::vector<std::string> boxes;
    // The progress as shown: its title and share, and whether it stands.
    std::string progressTitle;
    double progressShare = 0;
    bool progressShown = false;
    int progressShows = 0;
    // Each box with whether the progress still stood when it came.
    std::vector<bool> boxOverProgress;
    bool failThreads = false;

    TestPlatform() { *m_self = this; }
    ~TestPlatform() { openGate(); }

    std::shared_ptr<RecordingFile> createRecordingFile(const std::string &path, std::string &error) override
    {
        if (path.find("/missing/") != std::string::npos) {
            error = "no such folder";
            return nullptr;
        }
        auto file = std::make_shared<RecordingFileInMemory>();
        file->platform = m_self;
        recordingFiles[path] = file;
        return file;
    }
    OpenedRecording openRecording(const std::string &path, std::string &error) override
    {
        const auto found = recordings.find(path);
        if (found == recordings.end()) {
            error = "no such file";
            OpenedRecording none;
            none.missing = true;
            return none;
        }
        // A times file is read at once, whatever the gate says.
        if (path.size() > 6 && path.compare(path.size() - 6, 6, ".times") == 0)
            return {std::make_unique<MemoryRecordingSource>(found->second), int64_t(found->second.size())};
        auto source = std::make_unique<GatedSource>();
        source->bytes = std::make_shared<std::vector<uint8_t>>(found->second);
        source->platform = m_self;
        return {std::move(source), int64_t(found->second.size())};
    }
    std::unique_ptr<CsvFile> createCsvFile(const std::string &path, std::string &error) override
    {
        if (path.find("/missing/") != std::string::npos) {
            error = "no such folder";
            return nullptr;
        }
        auto file = std::make_unique<CsvFileInMemory>();
        file->outcome = std::make_shared<CsvOutcome>();
        file->beforeAppend = csvBeforeAppend;
        csvFiles[path] = file->outcome;
        return file;
    }
    std::unique_ptr<WorkerThread> startThread(std::function<void()> work, std::string &error) override
    {
        if (failThreads) {
            error = "no threads";
            return nullptr;
        }
        auto thread = std::make_unique<Thread>();
        thread->thread = std::thread(std::move(work));
        return thread;
    }
    void post(std::function<void()> task) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_posted.push_back(std::move(task));
            ++m_changes;
        }
        ++posts;
        m_changed.notify_all();
    }
    std::string askForFile(const FileDialog &dialog) override
    {
        dialogs.push_back(dialog);
        if (answers.empty())
            return {};
        std::string path = answers.front();
        answers.pop_front();
        return path;
    }
    CalendarTime localTime() const override { return {2026, 3, 5, 7, 8, 9}; }
    void showProgress(const char *title, const char *, double share) override
    {
        progressShows += !progressShown;
        progressTitle = title;
        progressShare = share;
        progressShown = true;
    }
    void closeProgress() override { progressShown = false; }
    void showError(const std::string &message) override
    {
        boxes.push_back(message);
        boxOverProgress.push_back(progressShown);
    }

    // The event loop: runs the tasks posted so far; how many.
    int runPosted()
    {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_posted);
        }
        for (std::function<void()> &task : tasks)
            task();
        return int(tasks.size());
    }
    // Runs posted tasks until done() holds, waiting for the threads' posts
    // in between; false when it did not within a generous bound (a hang).
    bool runUntil(const std::function<bool()> &done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::unique_lock<std::mutex> lock(m_mutex);
            const unsigned changes = m_changes;
            lock.unlock();
            if (runPosted() > 0)
                continue;
            // Until a thread posts or comes to a gate; a look now and then
            // for what changes without telling (a thread's own state).
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_changes != changes; });
        }
        return true;
    }

    // Reads of recordings wait for a permit while gated.
    void gateReads()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_gated = true;
    }
    void releaseReads(int count)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_permits += count;
        }
        m_changed.notify_all();
    }
    // Every read and write waiting, and all to come, go on.
    void openGate()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_gated = false;
        }
        m_changed.notify_all();
    }
    // Reads that are waiting for a permit now.
    int waitingReads()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_waitingReads;
    }
    void waitForRead()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_gated)
            return;
        ++m_waitingReads;
        ++m_changes;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_permits > 0 || !m_gated; });
        if (m_permits > 0)
            --m_permits;
        --m_waitingReads;
    }

private:
    std::shared_ptr<TestPlatform *> m_self = std::make_shared<TestPlatform *>(nullptr);
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_posted;
    bool m_gated = false;
    int m_permits = 0;
    int m_waitingReads = 0;
    unsigned m_changes = 0; // posts and arrivals at the gate, for runUntil
};
