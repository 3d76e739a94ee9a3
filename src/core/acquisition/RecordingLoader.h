// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleHistory.h"
#include "TimesFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of a recording file, read by the front-end.
class RecordingSource
{
public:
    virtual ~RecordingSource() = default;
    // Reads exactly size bytes at offset into out; false on failure (a
    // short read included), error saying why.
    virtual bool read(int64_t offset, uint8_t *out, size_t size, std::string &error) = 0;
};

// Opens a recording into the history: its bytes enter it as received bytes
// do (SampleHistory::addSamples), so that the history, the sample number and
// the kept samples end exactly as receiving the same bytes into a new
// history would leave them.
//
// The work is done a chunk at a time, so that the window can show progress
// and cancel between chunks; it runs on the window's thread, since it
// changes the history. A chunk takes a few milliseconds. Either the loader
// reads each chunk itself (step), or another reads them (a RecordingReader
// on a thread of its own, so that the window's thread never waits on the
// disk) and the loader is supplied with what it asks for (nextOffset,
// supply).
//
// A file longer than the history keeps is loaded in time linear in what is
// kept: a first pass only counts each chunk's channel 1 bytes; the second
// then starts at the first chunk that holds a kept sample, every sample
// before it (and, from there, each channel's samples until its kept ones)
// taken in without its value (SampleHistory::skip), the sample number
// counting them.
//
// With the recording's times (setTimes), the history is told when the
// samples came as it takes them in (SampleHistory::markArrival): at each
// mark's offset, the bytes supplied split there; for a rate, at the first
// byte and the last. Where a channel's kept samples begin after samples
// passed over, and where a run of one channel's bytes (15 or more, some
// shorter) gives way to the other's, a mark with its time on the line
// between the marks around it, so that each channel's samples have their
// own times and not those of samples passed over or of the other channel's.
//
// The loader clears the history first. A load that fails (a read, or the
// memory of its chunk) or is cancelled leaves the history empty, never
// half-loaded. A history that runs short of memory on the way keeps the
// newest samples it can (SampleHistory::isShort), as receiving them would.
class RecordingLoader
{
public:
    static constexpr size_t ChunkBytes = size_t(1) << 20;

    // fileSize is the file's length in bytes; the file is read chunkBytes
    // at a time (at least 1). history and source outlive the loader.
    RecordingLoader(SampleHistory &history, RecordingSource &source, int64_t fileSize, size_t chunkBytes = ChunkBytes);
    // A loader that reads nothing itself: it is supplied.
    RecordingLoader(SampleHistory &history, int64_t fileSize, size_t chunkBytes = ChunkBytes);

    // Reads the next chunk and does its work; false when there is no more
    // to do: the load is done, failed or cancelled.
    bool step();
    // Whether the load wants more bytes, and which: the chunk at
    // nextOffset(), of nextLength() bytes. The offsets asked for rise a
    // chunk at a time, but for one jump forward after the count pass.
    bool wantsMore() const { return m_phase == Phase::Count || m_phase == Phase::Feed; }
    int64_t nextOffset() const { return m_offset; }
    size_t nextLength() const;
    // Does the work of the chunk asked for (size is nextLength()); false
    // when there is no more to do.
    bool supply(const uint8_t *data, size_t size);
    // The file could not be read: the load fails, the history is cleared.
    void fail(const std::string &message);
    // Steps until the end; false when the load failed.
    bool loadAll();
    // The times of the recording (its times file), before the first chunk
    // is fed; false, with error saying why and the load going on without
    // times, when they cannot be used (a rate too slow for the file's
    // length to have times, no memory).
    bool setTimes(const TimesFile::Contents &times, std::string &error);
    // Stops the load and clears the history.
    void cancel();

    bool isDone() const { return m_phase == Phase::Done; }
    bool isFailed() const { return m_phase == Phase::Failed; }
    const std::string &errorString() const { return m_errorString; }
    // The share of the work done, 0 to 1.
    double progress() const;

private:
    enum class Phase { Count, Feed, Done, Failed };

    // A point of the times: once offset bytes are in, the history's mark
    // at micros.
    struct Arrival
    {
        int64_t offset;
        int64_t micros;
    };

    void planFeed();
    void feed(const uint8_t *data, size_t size);
    void feedPart(const uint8_t *data, size_t size);
    void markAt(int64_t micros);
    // The mark, once offset bytes are in, of a channel's first kept sample
    // or of the first sample after a time that waited for one: on the line
    // between the times around it.
    void markOnLine(int64_t offset);

    SampleHistory &m_history;
    RecordingSource *m_source = nullptr; // null while supplied
    int64_t m_fileSize;
    int64_t m_chunkBytes;
    Phase m_phase = Phase::Feed;
    bool m_counting = false;
    int64_t m_offset = 0;
    int64_t m_feedFrom = 0;
    // The count pass: channel 1 bytes of each chunk.
    std::vector<int64_t> m_channel1PerChunk;
    // Samples of each channel still to be passed over before its kept ones,
    // and the samples of each channel the feed must add.
    int64_t m_toSkip[2] = {0, 0};
    int64_t m_toAdd[2] = {0, 0};
    int64_t m_added[2] = {0, 0};
    std::vector<uint8_t> m_chunk;
    std::string m_errorString;
    // The times, in order, and the next one to mark.
    std::vector<Arrival> m_arrivals;
    size_t m_nextArrival = 0;
    // The offset of the bytes fed so far; whether a sample was added since
    // the last mark, and whether a time waits for one.
    int64_t m_fed = 0;
    bool m_addedSinceMark = false;
    bool m_deferred = false;
    // The channel of the long run the feed is in; -1 outside one.
    int m_runChannel = -1;
};
