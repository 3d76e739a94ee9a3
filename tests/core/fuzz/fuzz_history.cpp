// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as received from the line: the history holds what a plain
// shifting of each channel would hold, and the sample number counts
// channel 1; the same bytes handed over by a device in batches of any
// size, through the link and the session, make the same history; and a
// channel's ring of kept samples, small enough here to wrap many times,
// holds what a plain queue holds and gives each column the least and
// greatest of the queue's samples in it, and the count of each value in it
// (its edges where the counts put them, within half a block).
#include "FakeDevice.h"
#include "MemoryFileStore.h"
#include "SampleHistory.h"
#include "SampleRing.h"
#include "Session.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {
struct Quiet : SessionObserver
{
    void linkStateChanged(bool) override {}
    void redrawDue() override {}
    void linkFailed(const std::string &) override {}
    void deadlineChanged() override {}
};

// The session's history after the device delivered data, each batch as long
// as its first byte says (1 to 64).
SampleHistory throughSession(const uint8_t *data, size_t size)
{
    FakeDevice device;
    MemoryFileStore store;
    Quiet quiet;
    Session session({device, store, "Dvojstopa.ini", {}, [] { return int64_t(0); }}, quiet);
    if (!session.toggleLink())
        std::abort();
    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(size - at, data[at] % 64 + 1);
        device.deliver(std::vector<uint8_t>(data + at, data + at + length));
        at += length;
    }
    return session.history();
}

// A ring of 64 to 8192 samples in chunks of 1 to its capacity, as the first
// byte says, fed with one channel's samples of the data next to a queue of
// the same samples; then columns over ranges that the data's bytes pick,
// in and around the kept samples, each against the plain least and
// greatest of the queue's samples in it, and the sums of those ranges
// against the plain sums.
void checkSmallRing(const uint8_t *data, size_t size, bool channel1)
{
    if (size == 0)
        return;
    const int capacityBits = 6 + data[0] % 8;
    const int chunkBits = data[0] / 8 % (capacityBits + 1);
    SampleRing ring(capacityBits, chunkBits);
    std::deque<uint8_t> queue;
    for (size_t i = 0; i < size; ++i) {
        if ((data[i] < SampleHistory::Channel2Flag) != channel1)
            continue;
        const uint8_t value = data[i] & 0x7F;
        ring.add(value);
        queue.push_back(value);
        if (queue.size() > size_t(ring.capacity()))
            queue.pop_front();
    }
    const int64_t oldest = ring.count() - int64_t(queue.size());
    if (ring.kept() != int64_t(queue.size()) || ring.oldest() != oldest)
        std::abort();
    std::vector<uint8_t> read;
    if (ring.read(oldest - 5, ring.count() + 5, read) != oldest || !std::equal(read.begin(), read.end(), queue.begin(), queue.end()))
        std::abort();
    if (ring.at(oldest - 1) != SampleRing::NoSample || ring.at(ring.count()) != SampleRing::NoSample)
        std::abort();

    std::vector<ValueRange> columns;
    for (size_t q = 0; q + 4 <= size && q < 64; q += 4) {
        const int64_t kept = ring.kept();
        const int64_t first = oldest - 3 + data[q] * (kept + 6) / 256;
        const int64_t last = first + (data[q + 1] * 256 + data[q + 2]) % (kept + 8);
        const int count = 1 + data[q + 3] % 200;
        columns.assign(size_t(count), ValueRange{});
        ring.columns(first, last, columns.data(), count);
        const int64_t n = last - first;
        for (int c = 0; c < count; ++c) {
            ValueRange expected;
            for (int64_t i = first + c * n / count; i < first + (c + 1) * n / count; ++i)
                if (i >= oldest && i < ring.count())
                    expected.take(queue[size_t(i - oldest)]);
            if (!(columns[size_t(c)] == expected))
                std::abort();
        }
        SampleSums expectedSums;
        for (int64_t i = std::max(first, oldest); i < std::min(last, ring.count()); ++i) {
            const uint8_t value = queue[size_t(i - oldest)];
            ++expectedSums.count;
            expectedSums.sum += value;
            expectedSums.sumSquares += value * value;
        }
        const SampleSums sums = ring.sums(first, last);
        if (sums.count != expectedSums.count || sums.sum != expectedSums.sum || sums.sumSquares != expectedSums.sumSquares)
            std::abort();
        ColumnCounts counts;
        if (!ring.columnCounts(first, last, count, counts))
            std::abort(); // the counts are on
        const int64_t slack = counts.roundedBits > 0 ? int64_t(1) << (counts.roundedBits - 1) : 0;
        for (int c = 0; c <= count; ++c) {
            const int64_t exact = std::clamp(first + c * n / count, oldest, ring.count());
            const int64_t edge = counts.edges[size_t(c)];
            if (edge < exact - slack || edge > exact + slack || ((c == 0 || c == count) && edge != exact)
                || (c > 0 && edge < counts.edges[size_t(c) - 1]))
                std::abort();
        }
        for (int c = 0; c < count; ++c) {
            std::array<uint32_t, ColumnCounts::Values> plain{};
            for (int64_t i = counts.edges[size_t(c)]; i < counts.edges[size_t(c) + 1]; ++i)
                ++plain[queue[size_t(i - oldest)]];
            if (!std::equal(plain.begin(), plain.end(), counts.count(c)))
                std::abort();
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SampleHistory history;
    std::array<std::array<int32_t, SampleHistory::Length>, 2> expected{};
    int64_t channel1Count = 0;
    for (size_t i = 0; i < size; ++i) {
        history.addSample(data[i]);
        const bool channel1 = data[i] < SampleHistory::Channel2Flag;
        auto &channel = expected[channel1 ? 0 : 1];
        std::memmove(channel.data(), channel.data() + 1, (channel.size() - 1) * sizeof(int32_t));
        channel.back() = channel1 ? data[i] : data[i] - SampleHistory::Channel2Flag;
        channel1Count += channel1;
    }
    for (int c = 0; c < 2; ++c)
        if (std::memcmp(history.samples(c + 1), expected[size_t(c)].data(), sizeof(expected[0])) != 0)
            std::abort();
    if (history.sampleNumber() != channel1Count % SampleHistory::SampleNumberModulus)
        std::abort();

    const SampleHistory delivered = throughSession(data, size);
    for (int c = 1; c <= 2; ++c)
        if (std::memcmp(delivered.samples(c), history.samples(c), SampleHistory::Length * sizeof(int32_t)) != 0)
            std::abort();
    if (delivered.sampleNumber() != history.sampleNumber())
        std::abort();

    // The history's own rings keep every sample of the data.
    std::vector<uint8_t> kept[2];
    for (size_t i = 0; i < size; ++i)
        kept[data[i] < SampleHistory::Channel2Flag ? 0 : 1].push_back(data[i] & 0x7F);
    std::vector<uint8_t> read;
    for (int c = 1; c <= 2; ++c) {
        history.ring(c).read(0, int64_t(size), read);
        if (read != kept[c - 1] || history.ring(c).count() != int64_t(kept[c - 1].size()))
            std::abort();
    }
    checkSmallRing(data, size, true);
    checkSmallRing(data, size, false);
    return 0;
}
