// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocations.h"
#include "SampleRing.h"

#include <doctest/doctest.h>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
// One step of a linear congruential generator. The state wraps modulo 2^32, as unsigned arithmetic
// does, and the upper 16 bits are returned because the low bits of such a generator repeat after
// short periods. The same seed gives the same samples on each run, so a failure can be repeated.
uint32_t nextRandom(uint32_t &state)
{
    state = state * 1103515245u + 12345u;
    return state >> 16;
}

// Whether the ring's counts of columnCount columns over [first, last) are
// those of a plain count of all (all[i] is sample i) over the columns'
// edges, and those edges lie where SampleRing::columns puts them, within
// half a block of the counts where they are rounded, the view's two ends
// exact.
bool countsAsCounted(const SampleRing &ring, const std::vector<uint8_t> &all, int64_t first, int64_t last,
                     int columnCount)
{
    INFO("[" << first << ", " << last << ") in " << columnCount << " columns");
    ColumnCounts counts;
    // Without counts there are no edges to look at, and false makes the caller's CHECK fail.
    if (!ring.columnCounts(first, last, columnCount, counts))
        return false;
    // The ring's end is exclusive, so count() itself is a valid edge. Columns lying wholly before
    // the oldest kept sample get both edges at oldest() and are empty.
    const auto kept = [&](int64_t i) { return std::clamp(i, ring.oldest(), ring.count()); };
    // A REQUIRE, since both loops below index the edges up to columnCount.
    REQUIRE(counts.edges.size() == size_t(columnCount) + 1);
    const int64_t n = last - first;
    // Half a block of 2^roundedBits samples: 32 for roundedBits 6. With 0 the edges must be exact,
    // and the condition keeps the shift from being by -1.
    const int64_t slack = counts.roundedBits > 0 ? int64_t(1) << (counts.roundedBits - 1) : 0;
    bool same = true;
    for (int c = 0; c <= columnCount; ++c) {
        // Multiplied before it is divided, in 64 bits: 10 samples in 3 columns give the edges 0,
        // 3, 6 and 10. With fewer samples than columns, edges repeat and some columns are empty.
        const int64_t exact = kept(first + c * n / columnCount);
        const int64_t edge = counts.edges[size_t(c)];
        const bool end = c == 0 || c == columnCount;
        // A wrong edge does not end the loop, so one run reports all of them; it does keep the
        // counts below from being compared.
        if ((end && edge != exact) || edge < exact - slack || edge > exact + slack
            || (c > 0 && edge < counts.edges[size_t(c) - 1])) {
            INFO("edge " << c << " at " << edge << ", exact " << exact << ", rounded to 2^" << counts.roundedBits);
            CHECK(false);
            same = false;
        }
    }
    // Reached with edges already checked, so they index all within its bounds. The first column
    // that differs ends the loop.
    for (int c = 0; c < columnCount && same; ++c) {
        std::vector<uint32_t> plain(ValueCounts::Values, 0);
        for (int64_t i = counts.edges[size_t(c)]; i < counts.edges[size_t(c) + 1]; ++i)
            ++plain[all[size_t(i)]];
        if (!std::equal(plain.begin(), plain.end(), counts.count(c))) {
            INFO("column " << c << " of [" << counts.edges[size_t(c)] << ", " << counts.edges[size_t(c) + 1] << ")");
            CHECK(false);
            same = false;
        }
    }
    return same;
}
}

TEST_CASE("the counts of each value in a view's columns are those of a plain count over the same columns")
{
    struct Case
    {
        const char *name;
        // The ring's length as a power of two: 18 stands for 262144 samples.
        int capacityBits;
        int chunkBits;
        int64_t total;                       // samples fed
        std::function<uint8_t(int64_t)> sample; // sample i
        int64_t runs = 0;                    // fed in runs of this many (add(values, count)); 0: one by one
        int64_t skipAt = -1;                 // samples passed over there, a ring's length of them
        int stopAtChunk = 0;                 // the nth chunk of samples cannot be had: the ring stops growing
    };
    uint32_t noiseState = 99;
    // Made beforehand so that a sample depends on its index alone, however the samples are fed.
    // Longer cases start over at the end of the noise.
    std::vector<uint8_t> noise(1 << 20);
    for (uint8_t &value : noise)
        value = uint8_t(nextRandom(noiseState) % 128);
    // Fields left out keep their defaults. "0, 50001" feeds one by one and passes a ring's length
    // over at sample 50001; "1000, -1, 7" feeds runs of 1000, passes nothing over and refuses the
    // seventh chunk.
    const Case cases[] = {
        {"constant, the ring wrapped", 18, 12, 3 * (1 << 18) + 1000, [](int64_t) { return uint8_t(55); }},
        {"noise", 18, 12, 200000, [&](int64_t i) { return noise[size_t(i)]; }},
        {"noise in runs", 18, 12, 300001, [&](int64_t i) { return noise[size_t(i) % noise.size()]; }, 333},
        {"a lone spike among millions", 22, 16, 3000000, [](int64_t i) { return uint8_t(i == 1234567 ? 120 : 10); }},
        {"a ramp across the ring's wrap", 16, 10, 5 * 65536 + 777, [](int64_t i) { return uint8_t(i / 7 % 128); }},
        {"the oldest kept sample a little into a block", 16, 10, 5 * 65536 + 300, [&](int64_t i) { return noise[size_t(i) % noise.size()]; }},
        {"after samples passed over", 17, 12, 400000, [&](int64_t i) { return noise[size_t(i) % noise.size()]; }, 0, 50001},
        {"a ring that stopped growing", 18, 12, 700000, [&](int64_t i) { return noise[size_t(i) % noise.size()]; }, 1000, -1, 7},
        {"a small ring without counts of its own", 9, 4, 5000, [](int64_t i) { return uint8_t(i * 3 % 128); }},
    };
    for (const Case &c : cases) {
        INFO(std::string(c.name));
        SampleRing ring(c.capacityBits, c.chunkBits);
        std::vector<uint8_t> all;
        {
            // Made for all cases; where none should fail, the number is far beyond the chunks
            // asked for. It ends with this block, before the counts are checked.
            FailingAllocations failing(Allocation::Site::HistorySamples, c.stopAtChunk ? c.stopAtChunk : 1 << 30);
            while (int64_t(all.size()) < c.total) {
                // Compared for equality, so a case that skips has to reach this size exactly, as
                // feeding one by one does. The zeros put into all keep all[i] as sample i.
                // Afterwards 218927 more samples follow, more than the 131072 the ring holds, so
                // no view compares the gap.
                if (int64_t(all.size()) == c.skipAt) {
                    ring.skip(int64_t(1) << c.capacityBits);
                    all.resize(all.size() + (size_t(1) << c.capacityBits), 0);
                }
                // The last run is cut to what is left: 300001 samples in runs of 333 end with a
                // run of 301.
                const int64_t length = std::min<int64_t>(c.runs ? c.runs : 1, c.total - int64_t(all.size()));
                const size_t from = all.size();
                for (int64_t k = 0; k < length; ++k)
                    all.push_back(c.sample(int64_t(from) + k));
                // The pointer is taken after the samples were appended, as appending may move the
                // vector's storage.
                if (c.runs)
                    ring.add(all.data() + from, length);
                else
                    ring.add(all.back());
            }
        }
        CHECK(ring.isGrowing() == (c.stopAtChunk == 0));
        const int64_t count = ring.count();
        const int64_t kept = ring.kept();
        // Starts before the oldest sample, even negative ones, are allowed: with all 200000 noise
        // samples kept, the second view starts at -200050.
        const int64_t views[][2] = {
            {ring.oldest(), count},                 // all that is kept
            {count - 2 * kept - 50, count},         // reaching back before the oldest
            {count - kept / 3, count},              // the newest third
            {count - kept / 2 - 4321, count - 4321}, // in the middle
            {count - 5000, count},
        };
        // From one column for the whole view to far more columns than the small ring has samples.
        for (const auto &view : views)
            for (const int columns : {1, 3, 100, 456, 1999})
                CHECK(countsAsCounted(ring, all, view[0], view[1], columns));
    }
}

TEST_CASE("counts that cannot be had are turned off; the ring goes on, and a clear turns them on again")
{
    SampleRing ring(16, 10);
    std::vector<uint8_t> all;
    {
        FailingAllocations failing(Allocation::Site::HistoryCounts, 3);
        // More than the 65536 samples the ring holds, so it also wraps while its counts are off.
        for (int64_t i = 0; i < 100000; ++i) {
            all.push_back(uint8_t(i % 97));
            ring.add(all.back());
        }
        CHECK(failing.asked() == 3); // none asked for once turned off
    }
    // The samples' memory is a separate allocation site, so losing the counts does not stop the
    // growth.
    CHECK(ring.isGrowing());
    CHECK(ring.capacity() == 65536);
    ColumnCounts counts;
    // Columns of thousands of samples would need them; narrower ones are
    // counted from the samples.
    CHECK_FALSE(ring.columnCounts(ring.oldest(), ring.count(), 10, counts));
    // 200 samples a column, against about 6550 in the ten columns refused above.
    CHECK(countsAsCounted(ring, all, ring.count() - 20000, ring.count(), 100));

    // Both start again together, since all[i] has to be sample i. The failing allocations ended
    // with their block, so the counts can be had now.
    ring.clear();
    all.clear();
    for (int64_t i = 0; i < 100000; ++i) {
        // Another period than the 97 before, so counts left over from the first filling would not
        // match.
        all.push_back(uint8_t(i % 89));
        ring.add(all.back());
    }
    CHECK(countsAsCounted(ring, all, ring.oldest(), ring.count(), 10));
}

TEST_CASE("the counts take 9/32 of a byte a sample")
{
    SampleRing ring;
    std::vector<uint8_t> run(1 << 16, 7);
    // Fed to its full capacity, so that the memory compared is that of a full ring.
    for (int64_t i = 0; i < ring.capacity(); i += int64_t(run.size()))
        ring.add(run.data(), int64_t(run.size()));
    SampleRing none(SampleRing::DefaultCapacityBits);
    {
        // The first allocation for counts fails, which leaves this ring with its samples alone.
        // The difference below is then what the counts take: 18432 bytes for 65536 samples.
        FailingAllocations failing(Allocation::Site::HistoryCounts, 1);
        for (int64_t i = 0; i < none.capacity(); i += int64_t(run.size()))
            none.add(run.data(), int64_t(run.size()));
    }
    CHECK(ring.allocatedBytes() - none.allocatedBytes() == std::size_t(ring.capacity()) * 9 / 32);
}
