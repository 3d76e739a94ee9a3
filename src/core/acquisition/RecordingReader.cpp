// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingReader.h"

#include "Allocation.h"
#include "WindowTexts.h"

#include <algorithm>
#include <utility>

// Reads a recording's chunks on one thread and hands them to another through a bounded queue.
// run() parses the times file first, then loops: it waits until a request leaves bytes to read and
// the queue has room, reads with the mutex released, and stores the result under it. request()
// sets where reading goes on, take() empties the queue and so lets the reader continue, and
// cancel() ends the loop. State that both threads change is touched only under m_mutex.
RecordingReader::RecordingReader(std::unique_ptr<RecordingSource> source, int64_t fileSize,
                                 std::function<void()> wake, size_t chunkBytes)
    : RecordingReader(std::move(source), fileSize, nullptr, 0, std::move(wake), chunkBytes)
{
}

// Negative sizes count as 0, and a chunk is at least one byte, so that each stored chunk moves
// m_next forward.
RecordingReader::RecordingReader(std::unique_ptr<RecordingSource> source, int64_t fileSize,
                                 std::unique_ptr<RecordingSource> timesSource, int64_t timesSize,
                                 std::function<void()> wake, size_t chunkBytes)
    : m_source(std::move(source)), m_timesSource(std::move(timesSource)), m_timesSize(std::max<int64_t>(timesSize, 0)),
      m_fileSize(std::max<int64_t>(fileSize, 0)), m_wake(std::move(wake)), m_chunkBytes(std::max<size_t>(chunkBytes, 1))
{
}

// Hands the outcome over once: a second call gives None. Only the argument that fits the outcome
// is written.
RecordingReader::Times RecordingReader::times(TimesFile::Contents &contents, std::string &error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_times == Times::Read)
        contents = std::move(m_timesContents);
    else if (m_times == Times::Refused)
        error = m_timesError;
    const Times times = m_times;
    m_times = Times::None; // taken
    return times;
}

// Reader's thread, before the first chunk: read and parsed without the
// lock, so that the window's thread never waits for the disk; what it gave
// kept under it.
void RecordingReader::readTimes()
{
    if (!m_timesSource)
        return;
    std::string text;
    std::string error;
    TimesFile::Contents contents;
    bool read = false;
    if (!Allocation::resize(text, size_t(m_timesSize), Allocation::Site::Times))
        error = WindowTexts::OutOfMemory;
    else if (m_timesSource->read(0, reinterpret_cast<uint8_t *>(text.data()), text.size(), error))
        read = TimesFile::parse(text, contents, error);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_timesContents = std::move(contents);
    m_timesError = error;
    m_times = read ? Times::Read : Times::Refused;
}

void RecordingReader::request(int64_t from)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.clear();
        m_next = from;
        // A read under way for the old request sees the changed number when it takes the lock
        // again, and its chunk is dropped.
        ++m_request;
    }
    m_changed.notify_all();
}

bool RecordingReader::take(Chunk &chunk, bool &more)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        more = false;
        if (m_chunks.empty())
            return false;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        more = !m_chunks.empty();
    }
    m_changed.notify_all(); // room for the next read
    return true;
}

bool RecordingReader::failed(std::string &error) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed)
        error = m_failure;
    return m_failed;
}

void RecordingReader::cancel()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        m_chunks.clear();
    }
    m_changed.notify_all();
}

bool RecordingReader::isDone() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

void RecordingReader::run()
{
    readTimes();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] {
            return m_cancelled
                || (!m_failed && m_next >= 0 && m_next < m_fileSize && m_chunks.size() < QueueChunks);
        });
        if (m_cancelled)
            break;
        // Copied under the lock, since request() may change both while the read runs.
        const int64_t offset = m_next;
        const unsigned request = m_request;
        // The last chunk may be shorter: 10 bytes in chunks of 4 are read as 4, 4 and 2; then
        // m_next is 10 and the reader waits.
        const size_t length = size_t(std::min<int64_t>(int64_t(m_chunkBytes), m_fileSize - offset));
        Chunk chunk{offset, {}};
        std::string error;
        bool read = false;
        // The read, the long part, with the queue free for the window's thread.
        lock.unlock();
        if (Allocation::resize(chunk.bytes, length, Allocation::Site::Loading))
            read = m_source->read(offset, chunk.bytes.data(), length, error);
        else
            error = WindowTexts::OutOfMemory;
        lock.lock();
        if (m_cancelled)
            break;
        // Tested before the read's result, so that a failed read of a dropped request does not
        // fail the new one.
        if (request != m_request)
            continue; // asked for another run meanwhile
        if (!read) {
            m_failed = true;
            m_failure = error;
            // The mutex is not recursive: a wake that called take() or failed() with it held would
            // deadlock.
            lock.unlock();
            if (m_wake)
                m_wake();
            lock.lock();
            continue;
        }
        // Taken before the push: only a chunk joining an empty queue wakes, as take() reports the
        // others through more.
        const bool wasEmpty = m_chunks.empty();
        m_chunks.push_back(std::move(chunk));
        m_next = offset + int64_t(length);
        if (wasEmpty && m_wake) {
            lock.unlock();
            m_wake();
            lock.lock();
        }
    }
    // Set before the last wake, so that whoever it wakes finds isDone() true.
    m_done = true;
    lock.unlock();
    if (m_wake)
        m_wake();
}
