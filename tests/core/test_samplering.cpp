// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocations.h"
#include "SampleHistory.h"
#include "SampleRing.h"

#include <doctest/doctest.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {
// Ramps up and down between random levels at random slopes, from a few
// samples long to a few thousand: the least and greatest of a run often lie
// at its two ends, so a run's ends must be taken into account exactly (random
// bytes would give 0 and 127 almost everywhere).
struct Ramps
{
    uint32_t state = 12345;
    int value = 64, target = 64, stride = 1, held = 0;

    uint32_t random()
    {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
    uint8_t next()
    {
        if (value == target) {
            target = int(random() % 128);
            stride = 1 + int(random() % 24);
        }
        if (++held >= stride) {
            held = 0;
            value += target > value ? 1 : target < value ? -1 : 0;
        }
        return uint8_t(value);
    }
};

std::vector<uint8_t> fill(SampleRing &ring, int64_t count)
{
    std::vector<uint8_t> all;
    Ramps ramps;
    for (int64_t i = 0; i < count; ++i) {
        all.push_back(ramps.next());
        ring.add(all.back());
    }
    return all;
}

// Column c of n columns over [first, last), counted the plain way, over the
// samples still kept (all[i] is sample i).
std::vector<ValueRange> bruteColumns(const std::vector<uint8_t> &all, int64_t oldest, int64_t first, int64_t last,
                                     int columnCount)
{
    std::vector<ValueRange> spans(size_t(columnCount), ValueRange{});
    const int64_t n = last - first;
    for (int c = 0; c < columnCount; ++c)
        for (int64_t i = first + c * n / columnCount; i < first + (c + 1) * n / columnCount; ++i)
            if (i >= oldest && i < int64_t(all.size()))
                spans[size_t(c)].take(all[size_t(i)]);
    return spans;
}
}

namespace {
// Whether the ring's sums of spans within [from, count) (and of spans
// reaching out of the kept samples on either side) are those counted the
// plain way: the whole of it, pieces within a block and across many, and
// spans at random.
bool sumsAsIn(const SampleRing &ring, const std::vector<uint8_t> &all, int64_t from)
{
    from = std::max(from, ring.oldest());
    const int64_t count = ring.count();
    std::vector<std::pair<int64_t, int64_t>> spans = {
        {from, count}, {from - 1000, count + 5}, {from, from + 1}, {count - 1, count}, {from + 3, from + 200},
        {from + 255, from + 513}, {count - 300, count}, {from, from}, {count, count + 10}, {from - 10, from}};
    uint32_t state = uint32_t(count);
    for (int i = 0; i < 40; ++i) {
        state = state * 1103515245u + 12345u;
        const int64_t a = from + int64_t(state >> 8) % std::max<int64_t>(count - from + 1, 1);
        state = state * 1103515245u + 12345u;
        const int64_t b = from + int64_t(state >> 8) % std::max<int64_t>(count - from + 1, 1);
        spans.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (const auto &[first, last] : spans) {
        SampleSums brute;
        for (int64_t i = std::max(first, from); i < std::min(last, count); ++i) {
            ++brute.count;
            brute.sum += all[size_t(i)];
            brute.sumSquares += int64_t(all[size_t(i)]) * all[size_t(i)];
        }
        const SampleSums sums = ring.sums(std::max(first, from), last);
        if (sums.count != brute.count || sums.sum != brute.sum || sums.sumSquares != brute.sumSquares)
            return false;
    }
    return true;
}

// The samples a ring keeps at their indexes, zeros before them.
std::vector<uint8_t> keptOf(const SampleRing &ring)
{
    std::vector<uint8_t> kept;
    ring.read(ring.oldest(), ring.count(), kept);
    kept.insert(kept.begin(), size_t(ring.oldest()), uint8_t(0));
    return kept;
}

// Whether the ring keeps the newest of all (all[i] is sample i), those from
// from on, and gives the spans of columns over them, and (when from is not
// within them) over a span reaching back before them, as counted the plain
// way.
bool keptAndSpansAsIn(const SampleRing &ring, const std::vector<uint8_t> &all, int64_t from = 0)
{
    const int64_t before = from <= ring.oldest() ? ring.count() - 2 * ring.kept() - 50 : from;
    from = std::max(from, ring.oldest());
    std::vector<uint8_t> kept;
    if (ring.read(from, ring.count(), kept) != from || ring.count() != int64_t(all.size()) ||
        kept != std::vector<uint8_t>(all.begin() + from, all.end()))
        return false;
    for (const int64_t first : {from, before}) {
        for (int columns : {1, 7, 64, 300}) {
            std::vector<ValueRange> spans(static_cast<size_t>(columns));
            ring.columns(first, ring.count(), spans.data(), columns);
            if (spans != bruteColumns(all, from, first, ring.count(), columns))
                return false;
        }
    }
    return sumsAsIn(ring, all, from);
}
}

TEST_SUITE("sample ring")
{
    TEST_CASE("the ring keeps the newest samples across its wrap")
    {
        SampleRing ring(8, 4); // 256 samples in chunks of 16
        CHECK(ring.kept() == 0);
        CHECK(ring.oldest() == 0);
        CHECK(ring.newest() == -1);
        CHECK(ring.at(0) == SampleRing::NoSample);

        const std::vector<uint8_t> all = fill(ring, 1000);
        CHECK(ring.count() == 1000);
        CHECK(ring.kept() == 256);
        CHECK(ring.oldest() == 1000 - 256);
        CHECK(ring.newest() == 999);
        CHECK(ring.at(ring.oldest() - 1) == SampleRing::NoSample);
        CHECK(ring.at(1000) == SampleRing::NoSample);
        for (int64_t i = ring.oldest(); i <= ring.newest(); ++i)
            REQUIRE(ring.at(i) == all[size_t(i)]);

        // A read across the place where the ring wraps (index 768 is its
        // slot 0), and a read reaching past both ends.
        std::vector<uint8_t> out;
        CHECK(ring.read(760, 780, out) == 760);
        CHECK(out == std::vector<uint8_t>(all.begin() + 760, all.begin() + 780));
        CHECK(ring.read(0, 5000, out) == ring.oldest());
        CHECK(out == std::vector<uint8_t>(all.begin() + ring.oldest(), all.end()));
        ring.read(900, 900, out);
        CHECK(out.empty());
    }

    TEST_CASE("a run's sums are those of its samples, before the ring wraps and after")
    {
        // Rings whose chunks hold many sum blocks, one, or whose whole
        // length is less than one; fed one by one and in runs of 1000.
        struct Case
        {
            int capacityBits, chunkBits;
        };
        for (const Case c : {Case{12, 8}, Case{10, 4}, Case{16, 12}, Case{6, 2}}) {
            for (const bool inRuns : {false, true}) {
                SampleRing ring(c.capacityBits, c.chunkBits);
                std::vector<uint8_t> all;
                Ramps ramps;
                for (const int64_t upTo : {int64_t(100), ring.capacity() - 1, ring.capacity() + 1, 3 * ring.capacity() + 77}) {
                    INFO(c.capacityBits << " bits in chunks of " << c.chunkBits << (inRuns ? ", in runs" : "") << ", "
                                        << upTo << " samples");
                    while (int64_t(all.size()) < upTo) {
                        const size_t from = all.size();
                        const size_t run = inRuns ? std::min<size_t>(1000, size_t(upTo) - from) : 1;
                        for (size_t i = 0; i < run; ++i)
                            all.push_back(ramps.next());
                        ring.add(all.data() + from, int64_t(run));
                    }
                    CHECK(sumsAsIn(ring, all, 0));
                }
            }
        }
        // 127 a sample, as many samples as the full history holds: no sum
        // overflows.
        SampleRing full;
        std::vector<uint8_t> top(size_t(1) << 16, 127);
        for (int64_t i = 0; i < full.capacity(); i += int64_t(top.size()))
            full.add(top.data(), int64_t(top.size()));
        const SampleSums sums = full.sums(0, full.count());
        CHECK(sums.count == full.capacity());
        CHECK(sums.sum == 127 * full.capacity());
        CHECK(sums.sumSquares == 127 * 127 * full.capacity());
    }

    TEST_CASE("each column's least and greatest are those of its samples")
    {
        struct Case
        {
            const char *name;
            int64_t added; // into a ring of 2^13, in chunks of 2^9
            int64_t first, last;
            int columns;
        };
        const Case cases[] = {
            {"whole full ring, 1000 columns", 8192, 0, 8192, 1000},
            {"whole ring, columns of 4096", 8192, 0, 8192, 2},
            {"one column of everything", 8192, 0, 8192, 1},
            {"span not a multiple of any block", 8192, 37, 8101, 333},
            {"columns of 63 to 65 samples", 8192, 100, 100 + 64 * 97 + 5, 97},
            {"columns of about 300 samples", 8192, 13, 8190, 27},
            {"columns of about 1600 samples", 8192, 5, 8187, 5},
            {"fewer samples than columns", 8192, 1000, 1500, 1000},
            {"a few samples", 8192, 4000, 4003, 7},
            {"a part of the ring filled", 3000, 0, 3000, 640},
            {"reaching past the newest", 3000, 2000, 5000, 300},
            {"across the wrap", 20000, 20000 - 8192, 20000, 1000},
            {"across the wrap, odd bounds", 20000, 13000, 19999, 777},
            {"reaching before the oldest", 20000, 5000, 20000, 450},
            {"blocks straddling the wrap", 8192 * 2 + 4096 + 31, 9000, 8192 * 2 + 4096 + 31, 5},
            {"wholly before the oldest", 20000, 0, 5000, 10},
            {"an empty range", 8192, 500, 500, 10},
        };
        for (const Case &c : cases) {
            INFO(c.name);
            SampleRing ring(13, 9);
            const std::vector<uint8_t> all = fill(ring, c.added);
            std::vector<ValueRange> spans(size_t(c.columns));
            ring.columns(c.first, c.last, spans.data(), c.columns);
            const std::vector<ValueRange> expected = bruteColumns(all, ring.oldest(), c.first, c.last, c.columns);
            for (size_t column = 0; column < spans.size(); ++column) {
                INFO("column " << column);
                REQUIRE(int(spans[column].least) == int(expected[column].least));
                REQUIRE(int(spans[column].greatest) == int(expected[column].greatest));
            }
        }
    }

    TEST_CASE("a lone spike shows in its column at every zoom")
    {
        // One sample of 127 and one of 0 among 40s, in a ring that has
        // wrapped: the whole kept history, then ever narrower views around
        // the spikes, each with its ends off every block boundary.
        SampleRing ring(18, 12);
        const int64_t total = (int64_t(1) << 18) + 70000;
        const int64_t high = total - 100003, low = total - 150001;
        for (int64_t i = 0; i < total; ++i)
            ring.add(i == high ? 127 : i == low ? 0 : 40);

        struct Zoom
        {
            int64_t first, last;
            int columns;
        };
        const int64_t oldest = ring.oldest();
        const Zoom zooms[] = {
            {oldest, total, 1000},
            {oldest, total, 1},
            {oldest + 1, total - 1, 997},
            {low - 30001, high + 20011, 800},
            {low - 301, high + 211, 640},
            {low - 17, high + 3, 1000},
            {oldest - 5000, total + 5000, 333},
        };
        for (const Zoom &zoom : zooms) {
            INFO("view " << zoom.first << ".." << zoom.last << " in " << zoom.columns);
            std::vector<ValueRange> spans(size_t(zoom.columns));
            ring.columns(zoom.first, zoom.last, spans.data(), zoom.columns);
            const int64_t n = zoom.last - zoom.first;
            const auto columnOf = [&](int64_t index) {
                int c = int((index - zoom.first) * zoom.columns / n);
                while (zoom.first + (c + 1) * n / zoom.columns <= index)
                    ++c; // the column whose right end is past index
                return c;
            };
            const int highColumn = columnOf(high), lowColumn = columnOf(low);
            for (int c = 0; c < zoom.columns; ++c) {
                const ValueRange &s = spans[size_t(c)];
                if (s.empty())
                    continue; // before the oldest or after the newest sample
                INFO("column " << c);
                REQUIRE(int(s.greatest) == (c == highColumn ? 127 : 40));
                REQUIRE(int(s.least) == (c == lowColumn ? 0 : 40));
            }
        }
    }

    TEST_CASE("the newest samples count before the summary's blocks that hold them close")
    {
        // A flat run, then a spike of 127 and a dip to 0 among the newest
        // samples: the blocks that hold them are still filling at every level
        // of the summary, and their slots hold the flat run of a ring's length
        // before (or nothing yet). Views up to the newest sample, of columns
        // of many blocks and of a few, must show both.
        struct Case
        {
            const char *name;
            int64_t total; // into a ring of 2^12
            int64_t spikeBack, dipBack; // samples back from the newest
        };
        const Case cases[] = {
            {"wrapped, newest sample a spike", 3 * 4096 + 1000, 0, 5},
            {"wrapped, count on a block's end", 3 * 4096 + 1024, 1, 0},
            {"wrapped, a few blocks back", 3 * 4096 + 777, 40, 130},
            {"not yet full", 3000, 0, 3},
            {"not yet full, count on a block's end", 2048, 2, 0},
        };
        for (const Case &c : cases) {
            INFO(c.name);
            SampleRing ring(12, 6);
            std::vector<uint8_t> all;
            for (int64_t i = 0; i < c.total; ++i) {
                const int64_t back = c.total - 1 - i;
                all.push_back(back == c.spikeBack ? 127 : back == c.dipBack ? 0 : 40);
                ring.add(all.back());
            }
            for (const int64_t width : {int64_t(4096), int64_t(2000), int64_t(300)}) {
                for (const int columns : {1, 3, 100}) {
                    INFO(width << " samples in " << columns << " columns");
                    std::vector<ValueRange> spans(static_cast<size_t>(columns));
                    ring.columns(c.total - width, c.total, spans.data(), columns);
                    CHECK(spans == bruteColumns(all, ring.oldest(), c.total - width, c.total, columns));
                }
            }
        }
    }

    TEST_CASE("memory is taken as the ring fills, and no more once full")
    {
        SampleRing ring(12, 8); // 4096 samples in chunks of 256
        CHECK(ring.allocatedBytes() == 0);
        int64_t added = 0;
        for (const int64_t upTo : {int64_t(1), int64_t(256), int64_t(257), int64_t(1000), int64_t(4096)}) {
            INFO(upTo << " samples");
            for (; added < upTo; ++added)
                ring.add(uint8_t(added % 128));
            const std::size_t sampleChunks = std::size_t((upTo + 255) / 256) * 256;
            // The samples' chunks, a summary of at most a chunk per level
            // per chunk of samples, the sums' sixteenth, and a row of counts
            // (256 bytes) for each block of 1024 samples closed.
            const std::size_t countRows = std::size_t(upTo / 1024) * 256;
            CHECK(ring.allocatedBytes() >= sampleChunks + countRows);
            CHECK(ring.allocatedBytes() <= sampleChunks * 8 / 7 + sampleChunks / 16 + 256 + countRows);
        }
        const std::size_t full = ring.allocatedBytes();
        for (; added < 5 * 4096 + 17; ++added)
            ring.add(uint8_t(added % 128));
        CHECK(ring.allocatedBytes() == full);

        // The real size: a few thousand samples take a few chunks, the full
        // ring little more than a byte a sample and its counts (9/32).
        SampleRing deep;
        for (int i = 0; i < 5000; ++i)
            deep.add(uint8_t(i % 128));
        CHECK(deep.allocatedBytes() <= 2 * (std::size_t(1) << SampleRing::DefaultChunkBits) + 16384);
        for (int64_t i = 5000; i < deep.capacity(); ++i)
            deep.add(uint8_t(i % 128));
        CHECK(deep.allocatedBytes() <= std::size_t(deep.capacity()) * 8 / 7 + std::size_t(deep.capacity()) / 16
                                           + std::size_t(deep.capacity()) * 9 / 32 + 16384);
    }

    TEST_CASE("the sample history feeds each channel's ring")
    {
        SampleHistory history;
        for (const int32_t b : {10, 200, 20, 255, 0, 128})
            history.addSample(b);
        std::vector<uint8_t> out;
        CHECK(history.ring(1).read(0, 10, out) == 0);
        CHECK(out == std::vector<uint8_t>{10, 20, 0});
        history.ring(2).read(0, 10, out);
        CHECK(out == std::vector<uint8_t>{72, 127, 0});

        // Past the 512 entries of the view, the ring still has the first.
        for (int i = 0; i < 600; ++i)
            history.addSample(100 + i % 20);
        CHECK(history.ring(1).count() == 603);
        CHECK(history.ring(1).at(0) == 10);
        CHECK(history.ring(1).at(602) == history.at(1, SampleHistory::Length - 1));
        CHECK(history.ring(2).count() == 3);
    }

    TEST_CASE("samples passed over without their values leave the ring as feeding them would")
    {
        // before samples fed, skipped passed over (fed as spikes of 127 to
        // the reference), then a ring's worth and after more: the kept
        // samples and every column's span agree, whatever the summary's
        // blocks being filled when the skip came.
        struct Case
        {
            int64_t before, skipped, after;
        };
        const Case cases[] = {{0, 100, 0}, {16, 16, 0}, {5, 11, 0}, {5, 11, 3}, {100, 28, 0}, {1000, 24, 0}, {77, 1, 300}, {3, 5000, 1}};
        for (const Case &c : cases) {
            INFO(c.before << " before, " << c.skipped << " skipped, " << c.after << " after");
            SampleRing ring(10, 4);
            SampleRing reference(10, 4);
            // Kept values in 40..59, those before them 0 and 127, so that a
            // summary holding one of the earlier ones shows it.
            auto value = [](int64_t i) { return uint8_t(40 + i * 13 % 20); };
            for (int64_t i = 0; i < c.before; ++i) {
                ring.add(i % 2 ? 127 : 0);
                reference.add(i % 2 ? 127 : 0);
            }
            ring.skip(c.skipped);
            for (int64_t i = 0; i < c.skipped; ++i)
                reference.add(127);
            for (int64_t i = 0; i < ring.capacity() + c.after; ++i) {
                ring.add(value(i + 7));
                reference.add(value(i + 7));
            }
            REQUIRE(ring.count() == reference.count());
            std::vector<uint8_t> kept, expected;
            ring.read(ring.oldest(), ring.count(), kept);
            reference.read(reference.oldest(), reference.count(), expected);
            CHECK(kept == expected);
            for (int columns : {1, 5, 64, 1024}) {
                std::vector<ValueRange> spans(static_cast<size_t>(columns)), expectedSpans(static_cast<size_t>(columns));
                ring.columns(ring.oldest(), ring.count(), spans.data(), columns);
                reference.columns(reference.oldest(), reference.count(), expectedSpans.data(), columns);
                CHECK(spans == expectedSpans);
            }
            CHECK(sumsAsIn(ring, keptOf(reference), ring.oldest()));
        }
    }

    TEST_CASE("a run of samples taken at once leaves the ring as taking them one by one would")
    {
        // A ring of 1024 samples in chunks of 64, summary blocks of 16: before
        // samples one by one, then a run at once, then after one by one again
        // (so that the open blocks the run leaves are filled on).
        struct Case
        {
            int64_t before, run, after;
        };
        const Case cases[] = {
            {0, 0, 20},    {0, 1, 20},     {5, 11, 20},   {5, 12, 20},  {3, 160, 7}, // within and across a block's end
            {60, 10, 20},  {50, 200, 0},                                             // across a chunk's end
            {1020, 10, 5}, {1000, 1024, 3}, {100, 3000, 9},                          // across the ring's wrap, longer than it
        };
        for (const Case &c : cases) {
            INFO(c.before << " before, " << c.run << " at once, " << c.after << " after");
            SampleRing ring(10, 6);
            SampleRing reference(10, 6);
            // Spikes of 0 and 127 among values of 40..59, so that a summary
            // that misses or misplaces a sample shows it.
            auto value = [](int64_t i) { return uint8_t(i % 37 == 0 ? 127 : i % 41 == 0 ? 0 : 40 + i * 13 % 20); };
            int64_t i = 0;
            for (; i < c.before; ++i) {
                ring.add(value(i));
                reference.add(value(i));
            }
            std::vector<uint8_t> run;
            for (; i < c.before + c.run; ++i) {
                run.push_back(value(i));
                reference.add(value(i));
            }
            ring.add(run.data(), int64_t(run.size()));
            for (; i < c.before + c.run + c.after; ++i) {
                ring.add(value(i));
                reference.add(value(i));
            }
            REQUIRE(ring.count() == reference.count());
            std::vector<uint8_t> kept, expected;
            ring.read(ring.oldest(), ring.count(), kept);
            reference.read(reference.oldest(), reference.count(), expected);
            CHECK(kept == expected);
            for (int columns : {1, 3, 7, 64, 1024}) {
                std::vector<ValueRange> spans(static_cast<size_t>(columns)), expectedSpans(static_cast<size_t>(columns));
                ring.columns(ring.oldest(), ring.count(), spans.data(), columns);
                reference.columns(reference.oldest(), reference.count(), expectedSpans.data(), columns);
                CHECK(spans == expectedSpans);
            }
            CHECK(sumsAsIn(ring, keptOf(reference), ring.oldest()));
        }
    }

    TEST_CASE("a ring that cannot have a chunk keeps what it holds, wraps within it, and its summary stays exact")
    {
        // A ring of 4096 samples in chunks of 256. Its summary's levels have
        // blocks of 16 (chunks of 16 entries), 128 (chunks of 8) and 1024
        // (one chunk of 4); fed one by one they take their chunks at 16
        // samples, 128, 272, 528, 784, 1024, ...
        using Site = Allocation::Site;
        struct Case
        {
            const char *name;
            Site site;
            int nth;
            int64_t skipAfter; // samples fed before 2100 are passed over; -1: none are
            bool inRuns;       // taken in runs of 100 (add(values, count)), not one by one
            int64_t capacity;  // what the ring keeps then
            FailingAllocations::Extent extent = FailingAllocations::FromThatOn;
        };
        const Case cases[] = {
            {"the first chunk of samples: it keeps none", Site::HistorySamples, 1, -1, false, 0},
            {"the fourth chunk of samples", Site::HistorySamples, 4, -1, false, 768},
            {"the fourth chunk of samples, in runs", Site::HistorySamples, 4, -1, true, 768},
            // Chunks 0 and 1, then 9 after the skip; 10 fails: the three
            // held stand for chunks 7 to 9.
            {"after samples passed over, their chunks left out", Site::HistorySamples, 4, 300, false, 768},
            // The same, skipped to a sum block's end: its entry was never
            // written, though the sums hold its place.
            {"after samples passed over to a block's end", Site::HistorySamples, 4, 204, false, 768},
            {"the first level's first chunk: no summary", Site::HistorySummary, 1, -1, false, 256},
            {"the second level's first chunk", Site::HistorySummary, 2, -1, false, 256},
            {"the first level's third chunk: it bounds the samples", Site::HistorySummary, 4, -1, false, 512},
            {"the first level's third chunk, in runs", Site::HistorySummary, 4, -1, true, 512},
            {"the top level's chunk", Site::HistorySummary, 6, -1, false, 1024},
            // At 1040 samples, five chunks of them: the second level's one
            // chunk covers four, and it takes a second one to cover all.
            {"the first level's fifth chunk, that one only: the summary catches up", Site::HistorySummary, 7, -1,
             false, 1280, FailingAllocations::OnlyThat},
            // The sums take a chunk of one entry at each 256 samples.
            {"the sums' first chunk: every sum read from the samples", Site::HistorySums, 1, -1, false, 256},
            {"the sums' third chunk: their two bound the samples", Site::HistorySums, 3, -1, false, 512},
            {"the sums' third chunk, in runs", Site::HistorySums, 3, -1, true, 512},
            {"the sums' third chunk, that one only: they catch up", Site::HistorySums, 3, -1, false, 768,
             FailingAllocations::OnlyThat},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            SampleRing ring(12, 8);
            std::vector<uint8_t> all; // all[i]: sample i
            Ramps ramps;
            {
                FailingAllocations failing(c.site, c.nth, c.extent);
                // What it had asked for and held when it stopped.
                int askedWhenStopped = -1;
                std::size_t heldWhenStopped = 0;
                while (all.size() < 3 * 4096 + 77) {
                    if (int64_t(all.size()) == c.skipAfter) {
                        ring.skip(2100);
                        all.resize(all.size() + 2100, 0);
                    }
                    const size_t run = c.inRuns ? 100 : 1;
                    const size_t from = all.size();
                    for (size_t i = 0; i < run; ++i)
                        all.push_back(ramps.next());
                    if (c.inRuns)
                        ring.add(all.data() + from, int64_t(run));
                    else
                        ring.add(all.back());
                    if (askedWhenStopped < 0 && !ring.isGrowing()) {
                        askedWhenStopped = failing.asked();
                        heldWhenStopped = ring.allocatedBytes();
                        // What it held is kept, as it was (but what was
                        // passed over).
                        CHECK(keptAndSpansAsIn(ring, all, c.skipAfter < 0 ? 0 : c.skipAfter + 2100));
                    }
                }
                // Once stopped, it asks for no memory and takes none.
                CHECK(failing.asked() == askedWhenStopped);
                CHECK(ring.allocatedBytes() == heldWhenStopped);
            }
            CHECK_FALSE(ring.isGrowing());
            CHECK(ring.capacity() == c.capacity);
            REQUIRE(ring.count() == int64_t(all.size()));
            CHECK(ring.oldest() == ring.count() - c.capacity);
            CHECK(keptAndSpansAsIn(ring, all));
            CHECK(ring.at(ring.oldest() - 1) == SampleRing::NoSample);
            if (c.capacity > 0)
                CHECK(ring.at(ring.newest()) == all.back());
            std::vector<uint8_t> kept;

            // A cleared ring grows again.
            ring.clear();
            CHECK(ring.allocatedBytes() == 0);
            CHECK(ring.isGrowing());
            const std::vector<uint8_t> again = fill(ring, 5000);
            CHECK(ring.capacity() == 4096);
            ring.read(ring.oldest(), ring.count(), kept);
            CHECK(kept == std::vector<uint8_t>(again.end() - 4096, again.end()));
            CHECK(sumsAsIn(ring, again, 0)); // nothing of the sums before
        }
    }
}
