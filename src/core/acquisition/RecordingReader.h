// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingLoader.h"
#include "TimesFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Reads a recording on a thread of its own, so that the window's thread
// never waits on the disk: the chunks a load asks for, in order, into a
// queue of at most QueueChunks of them, which the window's thread empties
// (RecordingLoader::supply). The queue is the only thing the two threads
// share; a mutex guards it, a condition variable wakes the reader.
//
// Before the first chunk, the reader reads the recording's times file whole,
// when there is one, and reads it (TimesFile::parse); the window's thread
// takes what it gave (times) with the first chunk.
//
// The front-end starts the reader's thread:
//     thread([reader] { reader->run(); })
// The window's thread asks for a run of the file (request), takes what was
// read (take) when the wake asked it to look, and stops the reader
// (cancel) when the load ends; the reader then returns from run().
class RecordingReader
{
public:
    // Chunks read ahead of the load: 4 MiB with RecordingLoader's chunks.
    static constexpr size_t QueueChunks = 4;

    // wake is called on the reader's thread when a chunk joined an empty
    // queue, a read failed, or the reader returns: it only asks the
    // window's thread to look (a posted event) and touches nothing else.
    RecordingReader(std::unique_ptr<RecordingSource> source, int64_t fileSize, std::function<void()> wake,
                    size_t chunkBytes = RecordingLoader::ChunkBytes);
    // The same with the times file beside the recording, of timesSize
    // bytes.
    RecordingReader(std::unique_ptr<RecordingSource> source, int64_t fileSize,
                    std::unique_ptr<RecordingSource> timesSource, int64_t timesSize, std::function<void()> wake,
                    size_t chunkBytes = RecordingLoader::ChunkBytes);

    struct Chunk
    {
        int64_t offset = 0;
        std::vector<uint8_t> bytes;
    };

    // Window's thread. Reads [from, fileSize) next, a chunk at a time from
    // from; what was read or asked for before is dropped.
    void request(int64_t from);
    // The next chunk read into chunk; false when none waits. A failed read
    // leaves none, and failed() says why. more tells whether another waits
    // behind it (when none does, the next one read wakes the window again).
    bool take(Chunk &chunk, bool &more);
    bool failed(std::string &error) const;
    // What the times file gave, once a chunk was read: None without one or
    // before, Refused with error saying why (a read that failed, a line
    // that broke the format, no memory).
    enum class Times { None, Read, Refused };
    Times times(TimesFile::Contents &contents, std::string &error);
    // The reader stops after the read it is in.
    void cancel();

    // Reader's thread: reads what is asked for until cancelled.
    void run();
    // Whether there is a times file to read.
    bool hasTimes() const { return m_timesSource != nullptr; }
    // The reader has returned from run() (or was never run and was
    // cancelled).
    bool isDone() const;

private:
    void readTimes();

    const std::unique_ptr<RecordingSource> m_source;
    const std::unique_ptr<RecordingSource> m_timesSource;
    const int64_t m_timesSize;
    Times m_times = Times::None;
    TimesFile::Contents m_timesContents;
    std::string m_timesError;
    const int64_t m_fileSize;
    const std::function<void()> m_wake;
    const size_t m_chunkBytes;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    int64_t m_next = -1; // the next offset to read; -1 when nothing is asked for
    unsigned m_request = 0; // counts requests, so that a read of an old one is dropped
    bool m_cancelled = false;
    bool m_done = false;
    bool m_failed = false;
    std::string m_failure;
};
