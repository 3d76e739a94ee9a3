// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingLoader.h"

#include "Allocation.h"
#include "WindowTexts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>

namespace {
// Bytes below Channel2Flag (0x80): eight at a time, their top bits added
// up by one multiplication.
int64_t channel1Bytes(const uint8_t *data, size_t size)
{
    constexpr uint64_t TopBits = 0x8080808080808080u;
    constexpr uint64_t Ones = 0x0101010101010101u;
    int64_t channel2 = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        channel2 += int64_t((((word & TopBits) >> 7) * Ones) >> 56);
    }
    for (; i < size; ++i)
        channel2 += data[i] >= SampleHistory::Channel2Flag;
    return int64_t(size) - channel2;
}
}

RecordingLoader::RecordingLoader(SampleHistory &history, RecordingSource &source, int64_t fileSize, size_t chunkBytes)
    : RecordingLoader(history, fileSize, chunkBytes)
{
    m_source = &source;
}

RecordingLoader::RecordingLoader(SampleHistory &history, int64_t fileSize, size_t chunkBytes)
    : m_history(history), m_fileSize(std::max<int64_t>(fileSize, 0)),
      m_chunkBytes(std::max<int64_t>(int64_t(chunkBytes), 1))
{
    m_history.clear();
    // No channel of a file no longer than what the history keeps of one has
    // samples to pass over: one pass feeds it all.
    m_counting = m_fileSize > m_history.keepsPerChannel();
    if (m_counting)
        m_phase = Phase::Count;
    else if (m_fileSize == 0)
        m_phase = Phase::Done;
}

size_t RecordingLoader::nextLength() const
{
    return wantsMore() ? size_t(std::min(m_chunkBytes, m_fileSize - m_offset)) : 0;
}

bool RecordingLoader::step()
{
    if (!wantsMore() || !m_source)
        return false;
    const size_t length = nextLength();
    if (!Allocation::resize(m_chunk, length, Allocation::Site::Loading)) {
        fail(WindowTexts::OutOfMemory);
        return false;
    }
    std::string error;
    if (!m_source->read(m_offset, m_chunk.data(), length, error)) {
        fail(error);
        return false;
    }
    return supply(m_chunk.data(), length);
}

bool RecordingLoader::supply(const uint8_t *data, size_t length)
{
    if (!wantsMore() || length != nextLength())
        return wantsMore();
    // The count of every chunk has its room before the first is counted.
    const size_t chunks = size_t((m_fileSize + m_chunkBytes - 1) / m_chunkBytes);
    if (m_phase == Phase::Count && m_channel1PerChunk.empty()
        && !Allocation::reserve(m_channel1PerChunk, chunks, Allocation::Site::Loading)) {
        fail(WindowTexts::OutOfMemory);
        return false;
    }
    m_offset += int64_t(length);
    if (m_phase == Phase::Count) {
        m_channel1PerChunk.push_back(channel1Bytes(data, length));
        if (m_offset == m_fileSize)
            planFeed();
        return true;
    }
    feed(data, length);
    if (m_offset < m_fileSize)
        return true;
    // Every channel that passed over samples must have added at least what
    // the history keeps of it, or the history would show samples it never
    // took: the file changed since it was counted.
    for (size_t c = 0; c < 2 && m_counting; ++c) {
        if (m_added[c] != m_toAdd[c] || m_toSkip[c] != 0) {
            fail(WindowTexts::RecordingChanged);
            return false;
        }
    }
    m_phase = Phase::Done;
    return false;
}

bool RecordingLoader::loadAll()
{
    while (step()) {
    }
    return isDone();
}

void RecordingLoader::cancel()
{
    if (m_phase == Phase::Done || m_phase == Phase::Failed)
        return;
    m_history.clear();
    m_phase = Phase::Failed;
}

double RecordingLoader::progress() const
{
    if (m_phase == Phase::Done || m_fileSize == 0)
        return 1.0;
    // The count pass reads the whole file, the feed from where it starts
    // (before the count ends, taken as the whole file).
    const int64_t countWork = m_counting ? m_fileSize : 0;
    const int64_t feedWork = m_fileSize - m_feedFrom;
    const int64_t done = m_phase == Phase::Count ? m_offset : countWork + (m_offset - m_feedFrom);
    return double(done) / double(countWork + feedWork);
}

void RecordingLoader::planFeed()
{
    const int64_t keep = m_history.keepsPerChannel();
    int64_t total1 = 0;
    for (int64_t count : m_channel1PerChunk)
        total1 += count;
    const int64_t totals[2] = {total1, m_fileSize - total1};
    for (size_t c = 0; c < 2; ++c) {
        m_toSkip[c] = std::max<int64_t>(totals[c] - keep, 0);
        m_toAdd[c] = totals[c] - m_toSkip[c];
    }
    m_history.skip(m_toSkip[0], m_toSkip[1]);
    // What was passed over has no times: the first times start from here.
    m_history.markBreak();
    // Whole chunks of samples passed over on both channels are not read
    // again; from the first chunk that holds a kept sample of either, the
    // feed passes over what is left to pass over of each channel.
    size_t chunk = 0;
    for (; chunk < m_channel1PerChunk.size(); ++chunk) {
        const int64_t length = std::min(m_chunkBytes, m_fileSize - int64_t(chunk) * m_chunkBytes);
        const int64_t channel1 = m_channel1PerChunk[chunk];
        if (channel1 > m_toSkip[0] || length - channel1 > m_toSkip[1])
            break;
        m_toSkip[0] -= channel1;
        m_toSkip[1] -= length - channel1;
    }
    m_feedFrom = int64_t(chunk) * m_chunkBytes;
    m_offset = m_feedFrom;
    m_fed = m_feedFrom;
    m_phase = m_offset < m_fileSize ? Phase::Feed : Phase::Done;
}

void RecordingLoader::feed(const uint8_t *data, size_t size)
{
    // The times passed over with the chunks that were not read.
    while (m_nextArrival < m_arrivals.size() && m_arrivals[m_nextArrival].offset <= m_fed)
        ++m_nextArrival;
    // Split at each time's offset.
    while (size > 0) {
        size_t part = size;
        if (m_nextArrival < m_arrivals.size())
            part = size_t(std::min<int64_t>(int64_t(size), m_arrivals[m_nextArrival].offset - m_fed));
        feedPart(data, part);
        data += part;
        size -= part;
        // A time whose bytes added no sample (passed over) waits for the
        // next sample added: the history takes no mark that brought none.
        while (m_nextArrival < m_arrivals.size() && m_arrivals[m_nextArrival].offset <= m_fed) {
            const Arrival &arrival = m_arrivals[m_nextArrival++];
            m_deferred = !m_addedSinceMark;
            if (!m_deferred)
                markAt(arrival.micros);
        }
    }
}

void RecordingLoader::markAt(int64_t micros)
{
    m_history.markArrival(micros);
    m_addedSinceMark = false;
    m_deferred = false;
}

void RecordingLoader::feedPart(const uint8_t *data, size_t size)
{
    // With times, after samples passed over, a sample at a time until each
    // channel took its first kept one, which gets its own mark, and a time
    // waiting for a sample has it.
    const bool marksFirst = m_counting && !m_arrivals.empty();
    const auto firstToCome = [this](size_t c) { return m_added[c] == 0 && m_toAdd[c] > 0; };
    size_t i = 0;
    // Passing over the first samples of a channel until its kept ones.
    for (; i < size
         && (m_toSkip[0] > 0 || m_toSkip[1] > 0 || m_deferred || (marksFirst && (firstToCome(0) || firstToCome(1))));
         ++i) {
        const size_t c = data[i] < SampleHistory::Channel2Flag ? 0 : 1;
        if (m_toSkip[c] > 0) {
            --m_toSkip[c];
        } else {
            m_history.addSample(data[i]);
            m_addedSinceMark = true;
            if ((++m_added[c] == 1 && marksFirst) || m_deferred)
                markOnLine(m_fed + int64_t(i) + 1);
        }
    }
    const auto addRun = [this, data](size_t from, size_t to) {
        if (from == to)
            return;
        const int64_t channel1 = channel1Bytes(data + from, to - from);
        m_history.addSamples(data + from, to - from);
        m_added[0] += channel1;
        m_added[1] += int64_t(to - from) - channel1;
        m_addedSinceMark = true;
    };
    if (m_arrivals.empty()) {
        addRun(i, size);
    } else {
        // Each channel's samples spread evenly between the history's marks:
        // where a long run of one channel's bytes gives way to the other's,
        // a mark on the line, so that a run is spread over its own time and
        // not over the other channel's. A run is long when it holds eight
        // bytes from i on at a multiple of eight (every run of 15 does):
        // found a word at a time, its end a byte at a time.
        constexpr uint64_t TopBits = 0x8080808080808080u;
        const auto channelOf = [data](size_t at) { return data[at] < SampleHistory::Channel2Flag ? 0 : 1; };
        size_t from = i;
        size_t j = i;
        while (j < size) {
            if (m_runChannel < 0) {
                uint64_t word = 0;
                if (j + 8 > size)
                    break;
                std::memcpy(&word, data + j, sizeof word);
                const uint64_t top = word & TopBits;
                if (top != 0 && top != TopBits) {
                    j += 8;
                    continue;
                }
                m_runChannel = top == 0 ? 0 : 1;
            }
            // In a long run: to its end, where the other channel begins.
            while (j < size && channelOf(j) == m_runChannel)
                ++j;
            if (j == size)
                break; // it goes on in the next part
            addRun(from, j);
            from = j;
            if (m_addedSinceMark)
                markOnLine(m_fed + int64_t(j));
            m_runChannel = -1;
            j = i + (j - i + 7) / 8 * 8;
        }
        addRun(from, size);
    }
    m_fed += int64_t(size);
}

void RecordingLoader::markOnLine(int64_t offset)
{
    // Between the time passed last and the next one, on the line between
    // them; at the next one's offset that one marks it; past the last, at
    // the last.
    if (m_nextArrival == 0)
        return;
    const Arrival &before = m_arrivals[m_nextArrival - 1];
    if (m_nextArrival >= m_arrivals.size()) {
        markAt(before.micros);
        return;
    }
    const Arrival &after = m_arrivals[m_nextArrival];
    if (offset >= after.offset)
        return;
    const double share = double(offset - before.offset) / double(after.offset - before.offset);
    markAt(before.micros + int64_t(std::llround(double(after.micros - before.micros) * share)));
}

bool RecordingLoader::setTimes(const TimesFile::Contents &times, std::string &error)
{
    m_arrivals.clear();
    m_nextArrival = 0;
    std::vector<Arrival> arrivals;
    const auto add = [&arrivals](const Arrival &arrival) {
        return Allocation::attempt(Allocation::Site::Times, [&] { arrivals.push_back(arrival); });
    };
    bool added = true;
    if (times.rate > 0) {
        // The first byte at 0, the last (fileSize - 1) / rate later; the
        // history's line between them gives every byte its time.
        const double last = double(m_fileSize - 1) * 1e6 / times.rate;
        if (last > double(TimesFile::LatestMicros)) {
            error = WindowTexts::TimesRateTooSlow;
            return false;
        }
        if (m_fileSize > 0)
            added = add({1, 0});
        if (m_fileSize > 1)
            added = added && add({m_fileSize, int64_t(std::llround(last))});
    } else {
        // A mark's time is where the bytes after the one before began; where
        // that mark gave no time of its own (a quiet spell: the same offset,
        // a later time; or the start, "0 0"), the first byte after it is
        // marked at its own time on the line from there, so that the
        // history starts the bytes there and not at the quiet spell's start.
        const std::vector<TimesFile::Mark> &marks = times.marks;
        std::optional<Arrival> marked;
        for (size_t i = 0; i < marks.size() && added; ++i) {
            TimesFile::Mark mark = marks[i];
            if (mark.offset > m_fileSize) {
                // Past the end: the end's time on the line to it.
                if (i == 0 || marks[i - 1].offset >= m_fileSize)
                    break;
                const TimesFile::Mark &previous = marks[i - 1];
                const double share = double(m_fileSize - previous.offset) / double(mark.offset - previous.offset);
                mark = {m_fileSize, previous.micros + int64_t(std::llround(double(mark.micros - previous.micros) * share))};
            }
            if (i > 0 && mark.offset > marks[i - 1].offset) {
                const TimesFile::Mark &previous = marks[i - 1];
                const bool previousMarked = marked && marked->offset == previous.offset && marked->micros == previous.micros;
                if (!previousMarked) {
                    const int64_t byte = (mark.micros - previous.micros) / (mark.offset - previous.offset);
                    const Arrival first{previous.offset + 1, previous.micros + byte};
                    added = add(first);
                    marked = first;
                }
            }
            if (mark.offset > 0 && (!marked || mark.offset > marked->offset)) {
                const Arrival arrival{mark.offset, mark.micros};
                added = added && add(arrival);
                marked = arrival;
            }
            if (mark.offset == m_fileSize)
                break;
        }
    }
    if (!added) {
        error = WindowTexts::OutOfMemory;
        return false;
    }
    m_arrivals = std::move(arrivals);
    return true;
}

void RecordingLoader::fail(const std::string &message)
{
    if (m_phase == Phase::Done || m_phase == Phase::Failed)
        return;
    m_history.clear();
    m_errorString = message;
    m_phase = Phase::Failed;
}
