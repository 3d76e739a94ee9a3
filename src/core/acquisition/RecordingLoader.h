// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleHistory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Session;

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
// The work is done a chunk at a time (step), so that a front-end can show
// progress and cancel between chunks; run it on the window's thread from
// the event loop (a zero timer, a posted message), since it changes the
// history. A chunk takes a few milliseconds.
//
// A file longer than the history keeps is loaded in time linear in what is
// kept: a first pass only counts each chunk's channel 1 bytes; the second
// then starts at the first chunk that holds a kept sample, every sample
// before it (and, from there, each channel's samples until its kept ones)
// taken in without its value (SampleHistory::skip), the sample number
// counting them.
//
// The loader clears the history first. A load that fails (a read, or the
// memory of its chunk) or is cancelled leaves the history empty, never
// half-loaded. A history that runs short of memory on the way keeps the
// newest samples it can (SampleHistory::isShort), as receiving them would.
class RecordingLoader
{
public:
    static constexpr size_t ChunkBytes = size_t(1) << 20;
    // The reason when the file's bytes changed between the two passes.
    static constexpr const char *ChangedReason = "soubor se behem cteni zmenil";

    // fileSize is the file's length in bytes; the file is read chunkBytes
    // at a time (at least 1). history and source outlive the loader.
    RecordingLoader(SampleHistory &history, RecordingSource &source, int64_t fileSize, size_t chunkBytes = ChunkBytes);

    // Does the next chunk's work; false when there is no more to do: the
    // load is done, failed or cancelled.
    bool step();
    // Steps until the end; false when the load failed.
    bool loadAll();
    // Stops the load and clears the history.
    void cancel();

    bool isDone() const { return m_phase == Phase::Done; }
    bool isFailed() const { return m_phase == Phase::Failed; }
    const std::string &errorString() const { return m_errorString; }
    // The share of the work done, 0 to 1.
    double progress() const;

private:
    enum class Phase { Count, Feed, Done, Failed };

    void planFeed();
    void feed(const uint8_t *data, size_t size);
    void fail(const std::string &message);

    SampleHistory &m_history;
    RecordingSource &m_source;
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
};

// What opening a recording does first to what the window shows, so that the
// recording is seen whole and alone: the link closes and the test signal
// stops. A recording being made goes on (nothing arrives while the link is
// closed). False, with session.errorString(), when the link's close failed
// (it is closed all the same).
bool stopLiveInput(Session &session);
