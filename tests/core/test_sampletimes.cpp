// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocations.h"
#include "SampleHistory.h"
#include "SampleTimes.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {
// One read of a feed: the samples of each channel it brings and when it came.
struct Read
{
    int64_t channel1;
    int64_t channel2;
    int64_t micros;
};

// The time of every sample of a feed by the rule itself, read by read:
// reference[c][i] for channel c + 1.
std::array<std::vector<int64_t>, 2> referenceTimes(const std::vector<Read> &reads, int64_t byteMicros)
{
    std::array<std::vector<int64_t>, 2> out;
    int64_t previous = 0;
    for (size_t r = 0; r < reads.size(); ++r) {
        const Read &read = reads[r];
        const int64_t bytes = read.channel1 + read.channel2;
        const int64_t onLine = byteMicros > 0 ? read.micros - bytes * byteMicros : read.micros;
        const int64_t start = r == 0 ? onLine : byteMicros > 0 ? std::max(previous, onLine) : previous;
        const int64_t counts[2] = {read.channel1, read.channel2};
        for (size_t c = 0; c < 2; ++c)
            for (int64_t j = 1; j <= counts[c]; ++j)
                out[c].push_back(start + (read.micros - start) * j / counts[c]);
        previous = read.micros;
    }
    return out;
}

// Feeds reads into times, the counts running on.
void feed(SampleTimes &times, const std::vector<Read> &reads, int64_t byteMicros)
{
    std::array<int64_t, 2> counts{};
    for (const Read &read : reads) {
        counts[0] += read.channel1;
        counts[1] += read.channel2;
        times.mark(counts, read.micros, byteMicros);
    }
}

// A pseudo-random number in 0 .. bound - 1.
int64_t nextRandom(uint32_t &state, int64_t bound)
{
    state = state * 1103515245u + 12345u;
    return int64_t((state >> 8) % uint32_t(bound));
}

std::vector<int64_t> timesOf(const SampleTimes &times, int channel, int64_t first, int64_t last)
{
    std::vector<int64_t> out;
    for (int64_t i = first; i < last; ++i)
        out.push_back(times.timeOf(channel, i).value_or(-1));
    return out;
}
}

TEST_SUITE("sample times")
{
    TEST_CASE("a sample's time is spread within its read")
    {
        // No coalescing: every read's time exactly.
        SampleTimes times(0);
        CHECK(times.empty());
        CHECK_FALSE(times.timeOf(1, 0));
        CHECK_FALSE(times.origin());

        // The first read after a clear comes at once: byte time unknown.
        times.mark({2, 1}, 1000);
        CHECK(timesOf(times, 1, 0, 2) == std::vector<int64_t>{1000, 1000});
        CHECK(timesOf(times, 2, 0, 1) == std::vector<int64_t>{1000});
        CHECK(times.origin() == 1000);
        // The next read spreads over the time since the one before.
        times.mark({6, 1}, 2000);
        CHECK(timesOf(times, 1, 2, 6) == std::vector<int64_t>{1250, 1500, 1750, 2000});
        // Channel 2 had nothing in it; its next sample spreads from there.
        times.mark({6, 3}, 3000);
        CHECK(timesOf(times, 2, 1, 3) == std::vector<int64_t>{2500, 3000});
        CHECK_FALSE(times.timeOf(1, 6));
        CHECK_FALSE(times.timeOf(2, 3));
        CHECK_FALSE(times.timeOf(3, 0));
        CHECK_FALSE(times.timeOf(1, -1));
        CHECK(times.origin() == 1000);
    }

    TEST_CASE("a burst after an idle spell lies at its end, a break interpolates nothing")
    {
        SampleTimes times(0);
        times.mark({1, 0}, 0, 100);
        // 4 bytes of 100 us each after a second of nothing.
        times.mark({5, 0}, 1000000, 100);
        CHECK(timesOf(times, 1, 1, 5) == std::vector<int64_t>{999700, 999800, 999900, 1000000});
        // A read that took its whole interval spreads over it.
        times.mark({15, 0}, 1000500, 100);
        CHECK(times.timeOf(1, 5) == 1000050);

        // After a break the first read spreads over its bytes' time.
        times.markBreak({15, 0});
        times.mark({17, 2}, 5000000, 100);
        CHECK(timesOf(times, 1, 15, 17) == std::vector<int64_t>{4999800, 5000000});
        CHECK(timesOf(times, 2, 0, 2) == std::vector<int64_t>{4999800, 5000000});
        // Without the byte time it comes at once.
        times.markBreak({17, 2});
        times.mark({19, 2}, 6000000);
        CHECK(timesOf(times, 1, 17, 19) == std::vector<int64_t>{6000000, 6000000});
        // Samples taken in without a mark (a recording opened) have none.
        times.markBreak({30, 2});
        times.mark({31, 2}, 7000000);
        CHECK(times.timeOf(1, 19) == std::nullopt);
        CHECK(times.timeOf(1, 29) == std::nullopt);
        CHECK(times.timeOf(1, 30) == 7000000);
        CHECK(times.origin() == 0);
    }
}

TEST_SUITE("sample times")
{
    TEST_CASE("coalescing keeps every sample within the tolerance of its read's time")
    {
        struct Feed
        {
            const char *name;
            int64_t byteMicros;
            // The greatest number of marks the feed may cost.
            size_t marksAtMost;
            std::vector<Read> reads;
        };
        std::vector<Feed> feeds;
        {
            // 115200 bit/s both channels, a read every 20 ms: 230 bytes.
            Feed steady{"steady", 87, 4, {}};
            for (int64_t r = 0; r < 3000; ++r)
                steady.reads.push_back({115, 115, 20000 * (r + 1)});
            feeds.push_back(steady);
        }
        for (const int64_t late : {400, 5000}) {
            // The same bytes a read, the reads landing up to late us late,
            // the byte time unknown: within the tolerance a few marks,
            // beyond it many.
            Feed jittered{late < 1000 ? "jittered within the tolerance" : "jittered", 0, size_t(late < 1000 ? 50 : 3000), {}};
            uint32_t state = 7;
            for (int64_t r = 0; r < 3000; ++r) {
                const int64_t first = 115 + nextRandom(state, 2);
                jittered.reads.push_back({first, 231 - first, 20000 * (r + 1) + nextRandom(state, late)});
            }
            feeds.push_back(jittered);
        }
        {
            // Bursts of a few hundred bytes at 1 Mbit/s after idle spells
            // of up to a second, channel 2 only now and then.
            Feed bursty{"bursty", 10, 3 * 400, {}};
            uint32_t state = 11;
            int64_t micros = 0;
            for (int r = 0; r < 400; ++r) {
                micros += 1000 + nextRandom(state, 1000000);
                bursty.reads.push_back({1 + nextRandom(state, 300), r % 7 == 0 ? 3 : 0, micros});
            }
            feeds.push_back(bursty);
        }
        for (const Feed &f : feeds) {
            INFO(f.name);
            SampleTimes times;
            feed(times, f.reads, f.byteMicros);
            CHECK(times.markCount() <= f.marksAtMost);
            const std::array<std::vector<int64_t>, 2> reference = referenceTimes(f.reads, f.byteMicros);
            for (int channel = 1; channel <= 2; ++channel) {
                const std::vector<int64_t> &expected = reference[size_t(channel - 1)];
                int64_t worst = 0;
                bool allKnown = true;
                for (size_t i = 0; i < expected.size(); ++i) {
                    const std::optional<int64_t> time = times.timeOf(channel, int64_t(i));
                    allKnown = allKnown && time;
                    worst = std::max(worst, std::abs(time.value_or(-1) - expected[i]));
                }
                CHECK(allKnown);
                CHECK(worst <= MarkCoalescer::DefaultToleranceMicros + 1);
            }
        }
    }
}

TEST_SUITE("sample times")
{
    TEST_CASE("the rate: the samples whose times lie in the last second of reads")
    {
        SampleTimes times;
        CHECK(times.rate(1) == 0);
        // A burst of 600 after a break counts whole.
        times.mark({400, 200}, 5000000, 87);
        CHECK(times.rate(1) == doctest::Approx(400));
        CHECK(times.rate(2) == doctest::Approx(200));
        // A steady stream of 160 and 70 samples every 20 ms after an idle
        // spell: its rate, whatever the phase of its reads.
        int64_t micros = 9000000;
        std::array<int64_t, 2> counts{400, 200};
        for (int r = 0; r < 120; ++r) {
            micros += 20000 + (r % 3) * 1000 - 1000;
            counts[0] += 160;
            counts[1] += 70;
            times.mark(counts, micros, 43);
        }
        CHECK(times.rate(1) == doctest::Approx(8000).epsilon(0.01));
        CHECK(times.rate(2) == doctest::Approx(3500).epsilon(0.01));
        CHECK(times.rate(1, micros + 999999) == times.rate(1));
        CHECK(times.rate(1, micros + 1000000) == 0);
        CHECK(times.rate(3) == 0);
    }

    TEST_CASE("the history: a break at a gap, marks of samples no ring keeps go, a clear forgets all")
    {
        SampleHistory history(8); // 256 samples a channel
        std::vector<uint8_t> read(40, 1);
        read.insert(read.end(), 10, 200);
        int64_t micros = 0;
        for (int r = 0; r < 1000; ++r) {
            history.addSamples(read.data(), read.size());
            micros += 10000 + (r % 2) * 5000; // beyond the tolerance: a mark a read
            history.markArrival(micros);
        }
        const SampleTimes &times = history.times();
        // The 256 samples kept of channel 2 came in the last 26 reads (of
        // channel 1 in 7): only their marks and the one before are held.
        CHECK(times.markCount() == 27);
        CHECK(times.timeOf(2, history.ring(2).oldest()));
        CHECK(times.timeOf(1, history.ring(1).oldest()));
        CHECK(times.timeOf(1, history.ring(1).newest()) == micros);
        CHECK(times.origin() == 10000); // the first sample's, though its mark went
        CHECK(times.allocatedBytes() > 0);

        history.addGap(history.gapHere());
        history.addSamples(read.data(), read.size());
        history.markArrival(micros + 1000000);
        CHECK(times.timeOf(1, history.ring(1).newest() - 39) == micros + 1000000); // at once, not spread over the gap

        history.clear();
        CHECK(times.empty());
        CHECK_FALSE(times.origin());
        CHECK(times.allocatedBytes() == 0);
    }

    TEST_CASE("beyond the cap, or the memory to be had, the older half is thinned: old times coarser, new ones exact")
    {
        constexpr size_t Cap = 256;
        // Reads off any line: each needs a mark of its own.
        std::vector<Read> reads;
        uint32_t state = 3;
        int64_t micros = 0;
        for (int r = 0; r < 5000; ++r) {
            micros += 1000 + nextRandom(state, 20000);
            reads.push_back({1 + nextRandom(state, 50), 0, micros});
        }
        // A break every breakEvery reads (a link opened again): the
        // thinning keeps each run's ends.
        // runStarts: the first sample of each run and its read's time.
        std::vector<std::pair<int64_t, int64_t>> runStarts;
        const auto feedWithBreaks = [&reads, &runStarts](SampleTimes &times, size_t breakEvery, size_t cap) {
            std::array<int64_t, 2> counts{};
            bool bounded = true;
            runStarts = {{0, reads[0].micros}};
            for (size_t r = 0; r < reads.size(); ++r) {
                if (r % breakEvery == breakEvery - 1) {
                    times.markBreak(counts);
                    runStarts.push_back({counts[0], reads[r].micros});
                }
                counts[0] += reads[r].channel1;
                times.mark(counts, reads[r].micros);
                bounded = bounded && times.markCount() <= cap;
            }
            return bounded;
        };
        const int64_t count = int64_t(referenceTimes(reads, 0)[0].size());
        const struct
        {
            const char *name;
            bool shortOfMemory;
            size_t breakEvery;
            // Whether the oldest samples may lose their times.
            bool oldestGo;
        } cases[] = {
            {"a few breaks", false, 1000, false},
            {"a few breaks, the memory short", true, 1000, false},
            // Runs of a read or two: little or nothing to thin, the oldest
            // quarter goes.
            {"a break at every read", false, 1, true},
            {"a break at every read, the memory short", true, 1, true},
            {"a break at every other read", false, 2, true},
        };
        for (const auto &c : cases) {
            INFO(c.name);
            SampleTimes exact(0);
            REQUIRE(feedWithBreaks(exact, c.breakEvery, 2 * reads.size() + 2));
            // Short of memory: the marks get their first room (64) only.
            std::unique_ptr<FailingAllocations> failing;
            if (c.shortOfMemory)
                failing = std::make_unique<FailingAllocations>(Allocation::Site::Times, 2);
            SampleTimes times(0, Cap);
            CHECK(feedWithBreaks(times, c.breakEvery, Cap));
            CHECK(times.allocatedBytes() <= (c.shortOfMemory ? 64 : Cap) * 24);
            // Every sample keeps a time, in order, within its run (nothing
            // spread back across a break), unless the oldest may go; the
            // newest keep theirs exactly.
            int64_t previous = 0;
            int64_t unknown = 0;
            bool ordered = true;
            bool withinRuns = true;
            size_t run = 0;
            for (int64_t i = 0; i < count; ++i) {
                while (run + 1 < runStarts.size() && runStarts[run + 1].first <= i)
                    ++run;
                const std::optional<int64_t> time = times.timeOf(1, i);
                if (!time && unknown == i) {
                    ++unknown;
                    continue;
                }
                ordered = ordered && time && *time >= previous && *time <= micros;
                withinRuns = withinRuns && time.value_or(0) >= runStarts[run].second;
                previous = time.value_or(previous);
            }
            CHECK(ordered);
            CHECK(withinRuns);
            if (!c.oldestGo)
                CHECK(unknown == 0);
            bool newestExact = true;
            for (int64_t i = count - 200; i < count; ++i)
                newestExact = newestExact && times.timeOf(1, i) == exact.timeOf(1, i);
            CHECK(newestExact);
        }
    }
}
