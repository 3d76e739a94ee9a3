// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleTimes.h"
#include "TimesFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Recording: every byte that enters the history is appended, as it came, to
// a file. Three parts:
//
// - Recorder, on the window's thread: collects the bytes into batches and
//   hands each batch to the queue; knows whether it records, to which file,
//   how much; stops and reports when the writing fails or falls behind, or
//   a batch cannot have its memory (the file keeps every byte handed over
//   before).
// - RecordingQueue, between the two threads: batches in order, bounded.
//   A mutex guards its few fields, a condition variable wakes the writer.
//   It is the only thing the two threads share.
// - RecordingFile, the front-end's: opens, appends, flushes and closes the
//   file on the writer thread, which the front-end starts:
//     std::thread([queue, file, times] { queue->run(*file, times.get()); })
//   The times file beside the recording (TimesFile) is a RecordingFile too,
//   written by the same thread with the bytes whose times it holds: each
//   batch's bytes, then its lines of times.
//   The window's thread never waits on the disk, except in
//   RecordingQueue::waitUntilDone (the window's close).
//
// Wiring: the session hands every byte it adds to the history, received or
// from the test signal, to Recorder::append with the time it came, and
// calls Recorder::handOver a
// second after the first byte of a batch (Session::RecordingHandOverMs, one
// of its deadlines), so that bytes wait at most that long before the writer
// sees them; append hands a batch over by itself once it holds BatchBytes.
// The front-end calls Recorder::poll (through the window's model) when the
// queue's wake function asked for it.

// The file being recorded, on the writer thread. The front-end's: a plain
// file opened for writing (created or emptied) before the recording starts.
class RecordingFile
{
public:
    virtual ~RecordingFile() = default;
    // Appends size bytes; false on failure, error saying why.
    virtual bool append(const uint8_t *data, size_t size, std::string &error) = 0;
    // Puts what was appended on the disk (flush, fsync) and closes the file;
    // false on failure, error saying why. Called once, last.
    virtual bool finish(std::string &error) = 0;
};

// The batches of one recording on their way from the window's thread to the
// writer thread, in order. Every member is safe to call from either thread.
class RecordingQueue
{
public:
    // The bytes waiting to be written may not exceed this: 4 MiB, which the
    // fastest line (256000 baud, 25,600 bytes a second) fills in about two
    // and three quarter minutes, so that a disk that stalls for a while (a
    // network share, a stick that hesitates) loses nothing, while a disk that
    // never comes back costs no more memory than this.
    static constexpr int64_t DefaultLimitBytes = int64_t(4) << 20;

    // wake is called on the writer thread when the writing failed or ended:
    // it only asks the window's thread to call Recorder::poll (a posted
    // event), and must not touch anything else.
    explicit RecordingQueue(int64_t limitBytes = DefaultLimitBytes, std::function<void()> wake = {});

    // Window's thread. Puts a batch at the end; false, and the batch is not
    // taken, when it would take the bytes waiting beyond the limit, or the
    // writing failed, or the queue is closed, or there is no memory for
    // its place in the queue.
    bool push(std::vector<uint8_t> &&batch, std::string &whyNot);
    // The same with the lines of the times file that follow the batch's
    // bytes.
    bool push(std::vector<uint8_t> &&batch, std::string &&times, std::string &whyNot);
    // No more batches: the writer writes those queued, then finishes the
    // file.
    void close();
    // No more batches, and those not written yet are dropped: the writer
    // finishes the file once the write it is in returns (the window's close
    // when the user gives up waiting for a disk).
    void abandon();

    // Writer thread. Writes every batch queued, in order, until the queue is
    // closed and empty or a write fails, then finishes the file; waits for
    // batches in between. Each batch's times go to times, when there is
    // that file, after its bytes; it is finished after the recording.
    void run(RecordingFile &file, RecordingFile *times = nullptr);
    // Writes the batches queued now without waiting; once the queue is
    // closed and empty, or a write failed, finishes the file. False when the
    // writing is done. run() is this in a loop; tests call it directly.
    bool writeQueued(RecordingFile &file, RecordingFile *times = nullptr);

    // Either thread.
    struct State
    {
        int64_t writtenBytes = 0;
        // Handed over and not yet written.
        int64_t waitingBytes = 0;
        bool failed = false;
        // The file is finished (after a failure too).
        bool done = false;
        // Why the writing failed, and whether it was the times file's.
        std::string failure;
        bool timesFailed = false;
    };
    State state() const;
    // Blocks until the file is finished (the window's close, after close()).
    void waitUntilDone();

    int64_t limitBytes() const { return m_limitBytes; }

private:
    struct Batch
    {
        std::vector<uint8_t> bytes;
        std::string times;
    };
    void finish(RecordingFile &file, RecordingFile *times, std::unique_lock<std::mutex> &lock);

    const int64_t m_limitBytes;
    const std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Batch> m_batches;
    State m_state;
    bool m_closed = false;
    bool m_abandoned = false;
};

// The recording as the window's thread sees it. Every member runs on that
// thread.
class Recorder
{
public:
    // A batch is handed over at the latest when it holds this many bytes
    // (two and a half seconds of the fastest line).
    static constexpr size_t BatchBytes = size_t(64) << 10;
    // A read whose bytes took less than this after the read before began
    // within that interval, spread over it; after a longer quiet spell they
    // began as long before the read as they took on the line. Two and a
    // half times the read pacing (SerialDevice::ReadPauseMs): a stream
    // slower than its line, read every 20 ms, writes no line a read for
    // its pauses, while a burst after a spell lies at its end.
    static constexpr int64_t QuietSpellMicros = 50000;

    // Why a recording stopped by itself: the file's path and the reason.
    // Called once a recording, from append, handOver or poll. When the
    // times file failed, path is its path.
    using FailureHandler = std::function<void(const std::string &path, const std::string &reason)>;

    // The lines of the times file end with lineEnd (FileStore::newLineEnd).
    explicit Recorder(FailureHandler failed = {}, const char *lineEnd = "\n");
    // Hands over the last batch and closes the queue, as stop() does, but
    // tells nothing: the writer finishes the file on its own.
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Starts recording into the file at path (UTF-8, for what the window
    // shows and the failure says) through queue, whose writer the front-end
    // starts; micros is now on the clock of the times appended, the time 0
    // of the times file. A recording under way is stopped first. Without
    // the memory of a first batch it stops at once, reported.
    void start(std::string path, std::shared_ptr<RecordingQueue> queue, int64_t micros = 0);
    // Hands over the last batch and closes the queue: the writer writes
    // everything and finishes the file. Nothing more is recorded until the
    // next start. A failure in those last writes is still reported (poll).
    void stop();

    // Bytes that entered the history, in order, and when they came (a
    // read's time, in microseconds; byteMicros what a byte takes on the
    // line, 0: unknown); while recording, they join the batch being
    // collected, and their time the times file's lines (see TimesFile): a
    // mark per read, and where the read's bytes began after a quiet spell
    // of more than QuietSpellMicros (or a break), thinned by a
    // MarkCoalescer so that a steady stream writes a few lines. The first
    // line is the recording's start, "0 0"; the last mark open is written
    // when the recording stops.
    void append(const uint8_t *data, size_t size, int64_t micros, int64_t byteMicros = 0);
    // A break in time before the next bytes (the link went down and came
    // back): their read starts where its bytes took to come, or at its own
    // time when that is unknown, never spread over the break.
    void markBreak() { m_breakDue = true; }
    // Hands the batch collected so far to the writer, and takes the memory
    // of the next one: without it the recording stops, reported, after
    // this batch.
    void handOver();
    // Looks at what the writers said: a failed writing stops the recording
    // and is reported; a stopped recording whose last writes failed is
    // reported too.
    void poll();

    bool isRecording() const { return m_queue != nullptr; }
    // The file of the recording under way, or of the last one.
    const std::string &path() const { return m_path; }
    // Bytes of the recording under way: all appended since start, and those
    // the file holds so far.
    int64_t recordedBytes() const { return m_recordedBytes; }
    int64_t writtenBytes() const;
    // Every queue whose writer has not finished, the one under way
    // included: the window's close waits for each (waitUntilDone).
    std::vector<std::shared_ptr<RecordingQueue>> unfinished() const;

private:
    void fail(const std::string &reason, bool timesFailed = false);
    void mark(const TimeMark &mark);
    bool writeMark(const TimeMark &mark);

    FailureHandler m_failed;
    const char *m_lineEnd;
    std::string m_path;
    std::shared_ptr<RecordingQueue> m_queue;
    std::vector<uint8_t> m_batch;
    // The times file's lines for the batch; the marks (counts {offset, 0})
    // not written yet.
    std::string m_times;
    int64_t m_startMicros = 0;
    int64_t m_lastMicros = 0;
    bool m_breakDue = false;
    MarkCoalescer m_marks;
    int64_t m_recordedBytes = 0;
    // Stopped recordings whose writers have not finished yet.
    struct Finishing
    {
        std::string path;
        std::shared_ptr<RecordingQueue> queue;
        // Its failure was reported already.
        bool told;
    };
    std::vector<Finishing> m_finishing;
};
