// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocations.h"
#include "Measurements.h"
#include "SampleHistory.h"
#include "SampleRing.h"

#include <doctest/doctest.h>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
// Checks Measurements::measure against a slow recount of the same samples. The signal functions
// give a byte for any index, so a test can fill a ring and a plain vector with equal values and
// address both by absolute sample index. checkExact clamps the span to what the ring keeps, lets
// brute walk the vector and compares the two results. The cases go from short rings that wrap,
// through one whose growth is stopped by failing allocations, to a history of 2^24 samples; the
// last works the frequency arithmetic on a Measurement filled by hand.
constexpr double Pi = 3.14159265358979323846;

using Signal = std::function<uint8_t(int64_t)>;

// Swings around 64 and rounds to the nearest integer: the default amplitude gives 4 to 124, and 63
// gives 1 to 127. An amplitude of 64 would reach 128, past the range the other signals keep to.
uint8_t sine(int64_t i, double period, double amplitude = 60)
{
    return uint8_t(std::lround(64 + amplitude * std::sin(2 * Pi * double(i) / period)));
}

// Hashes the index alone, in unsigned arithmetic that wraps by definition, so the noise is the
// same on every run and a failure can be repeated.
uint8_t noise(int64_t i)
{
    uint32_t x = uint32_t(i) * 2654435761u;
    x ^= x >> 13;
    x *= 1103515245u;
    return uint8_t((x >> 16) % 128);
}

// What the measurements are, counted the plain way over all[first, last):
// the values from every sample, the rising crossings of the mean with the
// same hysteresis from every sample in turn.
struct Brute
{
    Measurement m;
    int64_t crossings = 0;
};

Brute brute(const std::vector<uint8_t> &all, int64_t first, int64_t last)
{
    Brute b;
    // Both are sums of whole numbers that stay far below 2^53 even for 2^24 samples, so they are
    // exact in a double; rounding enters only with the division and the root.
    double sum = 0, squares = 0;
    for (int64_t i = first; i < last; ++i) {
        b.m.range.take(all[size_t(i)]);
        sum += all[size_t(i)];
        squares += double(all[size_t(i)]) * all[size_t(i)];
    }
    b.m.count = last - first;
    // An empty span returns here, before the divisions by the count.
    if (b.m.count == 0)
        return b;
    b.m.mean = sum / double(b.m.count);
    b.m.rms = std::sqrt(squares / double(b.m.count));
    const int pp = b.m.range.greatest - b.m.range.least;
    // A tenth of the peak to peak in integer division, at least 1. A square of 10 and 110 gives h
    // = 10, so around a mean of 60 it arms at 55 and crosses at 65; a swing of 2 gives 2 / 10 = 0,
    // raised to 1.
    const double h = pp / 10 > 1 ? pp / 10 : 1;
    // Starting unarmed, a span that begins high counts no crossing until the signal has been down
    // at the lower threshold.
    bool armed = false;
    for (int64_t i = first; i < last; ++i) {
        const int v = all[size_t(i)];
        if (armed && v >= b.m.mean + h / 2) {
            b.m.firstCrossing = b.crossings == 0 ? i : b.m.firstCrossing;
            b.m.lastCrossing = i;
            ++b.crossings;
            armed = false;
        }
        if (v <= b.m.mean - h / 2)
            armed = true;
    }
    // Crossings enclose one period fewer than their number, so a lone spike with its single
    // crossing has none.
    b.m.periods = b.crossings >= 2 ? b.crossings - 1 : 0;
    return b;
}

// Every measurement exact against the plain count, over a span the raw
// crossings cover whole.
void checkExact(const SampleRing &ring, const std::vector<uint8_t> &all, int64_t first, int64_t last)
{
    const Measurement m = Measurements::measure(ring, first, last);
    // The vector still holds what the ring has dropped, so the span is cut to the kept part first.
    // A span wholly past the end, such as [count, count + 5), becomes empty.
    const Brute b = brute(all, std::max(first, ring.oldest()), std::min(last, ring.count()));
    CHECK(m.count == b.m.count);
    CHECK(m.range == b.m.range);
    CHECK(m.peakToPeak() == b.m.peakToPeak());
    CHECK(m.mean == doctest::Approx(b.m.mean).epsilon(1e-12));
    CHECK(m.rms == doctest::Approx(b.m.rms).epsilon(1e-12));
    CHECK(m.periods == b.m.periods);
    // Without a whole period the crossing positions are not compared.
    if (b.m.periods > 0) {
        CHECK(m.firstCrossing == b.m.firstCrossing);
        CHECK(m.lastCrossing == b.m.lastCrossing);
    }
}
}

TEST_SUITE("measurements")
{
    TEST_CASE("each measurement is that of the samples, on both channels, across the wrap")
    {
        // Channel 1 and channel 2 interleaved, a different signal each, into
        // rings of 4096 that wrap three times over.
        struct Case
        {
            const char *name;
            Signal signal;
            // The frequency the signal has, cycles a sample; 0: none.
            double cycles;
        };
        const Case cases[] = {
            {"constant", [](int64_t) { return uint8_t(50); }, 0},
            {"sine", [](int64_t i) { return sine(i, 100); }, 0.01},
            {"small sine", [](int64_t i) { return sine(i, 37, 1.4); }, 1 / 37.0},
            {"square", [](int64_t i) { return uint8_t(i % 64 < 32 ? 10 : 110); }, 1 / 64.0},
            {"noise", noise, -1},
            {"a lone spike", [](int64_t i) { return uint8_t(i == 11000 ? 127 : 40); }, 0},
        };
        for (const Case &one : cases) {
            for (const Case &two : {cases[1], cases[3], one}) {
                INFO(one.name << " on channel 1, " << two.name << " on channel 2");
                SampleHistory history(12);
                std::vector<uint8_t> all[2];
                for (int64_t i = 0; i < 3 * 4096 + 77; ++i) {
                    all[0].push_back(one.signal(i));
                    // The shift of 5 samples keeps a changing signal from being equal on both
                    // channels, so a mix-up of the two rings shows even when both carry the same
                    // case.
                    all[1].push_back(two.signal(i + 5));
                    history.addSample(all[0].back());
                    history.addSample(all[1].back() + SampleHistory::Channel2Flag);
                }
                for (int c = 0; c < 2; ++c) {
                    const SampleRing &ring = history.ring(c + 1);
                    const int64_t count = ring.count();
                    // The whole ring, a default view, a span across the
                    // ring's wrap (index 12288 is its slot 0), and spans
                    // reaching out of what is kept.
                    for (const auto &[first, last] : {std::pair<int64_t, int64_t>{ring.oldest(), count},
                                                      {count - 512, count},
                                                      {12000, 12600},
                                                      {0, count + 100},
                                                      {count - 3, count},
                                                      {count, count + 5}}) {
                        INFO("channel " << c + 1 << ": [" << first << ", " << last << ")");
                        checkExact(ring, all[c], first, last);
                    }
                    const double cycles = (c == 0 ? one : two).cycles;
                    const Measurement whole = Measurements::measure(ring, ring.oldest(), count);
                    // The noise has -1 here and takes neither branch: its crossings are checked
                    // against the plain count alone.
                    if (cycles > 0)
                        CHECK(whole.cyclesPerSample() == doctest::Approx(cycles).epsilon(0.01));
                    else if (cycles == 0)
                        CHECK(whole.periods == 0);
                }
            }
        }
    }

    TEST_CASE("a ring that stopped growing is measured over what it keeps")
    {
        SampleRing ring(12, 8);
        std::vector<uint8_t> all;
        {
            // The object lives for this block, so the failures are confined to the filling and the
            // measuring runs outside them.
            FailingAllocations failing(Allocation::Site::HistorySamples, 4);
            for (int64_t i = 0; i < 3 * 4096 + 77; ++i) {
                all.push_back(sine(i, 90));
                ring.add(all.back());
            }
        }
        REQUIRE_FALSE(ring.isGrowing());
        REQUIRE(ring.capacity() == 768);
        // Asking from 0 reaches far behind the 768 samples of capacity, after 12365 were added;
        // the second span of 300 lies inside them and holds three whole periods of 90.
        checkExact(ring, all, 0, ring.count());
        checkExact(ring, all, ring.count() - 300, ring.count());
    }

    TEST_CASE("at any depth: the newest raw samples for a fast signal, the summary's columns for a slow one")
    {
        // The whole history of 2^24 samples: a fast sine, counted over its
        // newest stretch; a slow one with about 16 periods in it, too few
        // for that stretch, counted through the columns, its first and last
        // crossing found among their samples.
        struct Case
        {
            const char *name;
            double period;
        };
        for (const Case c : {Case{"fast", 100}, Case{"slow", 1000003}, Case{"slow and small", 999983}}) {
            INFO(c.name);
            SampleRing ring;
            std::vector<uint8_t> all(size_t(ring.capacity()));
            // The amplitude hangs on the name: a slow case not called exactly "slow" gets 2, which
            // gives values of 62 to 66 and the smallest hysteresis.
            const double amplitude = c.period < 1000 ? 60 : std::string(c.name) == "slow" ? 63 : 2;
            for (size_t i = 0; i < all.size(); ++i)
                all[i] = sine(int64_t(i), c.period, amplitude);
            ring.add(all.data(), int64_t(all.size()));
            const Measurement m = Measurements::measure(ring, 0, ring.count());
            const Brute b = brute(all, 0, ring.count());
            CHECK(m.range == b.m.range);
            CHECK(m.mean == doctest::Approx(b.m.mean).epsilon(1e-12));
            CHECK(m.rms == doctest::Approx(b.m.rms).epsilon(1e-12));
            CHECK(m.cyclesPerSample() == doctest::Approx(1 / c.period).epsilon(0.002));
            if (c.period < 1000) {
                // Crossings of the fast signal come from the newest stretch, so the first one and
                // the number of periods differ from the full count, while the last one must agree.
                CHECK(m.firstCrossing >= ring.count() - Measurements::RawCrossingSpan);
                CHECK(m.lastCrossing == b.m.lastCrossing);
            } else {
                CHECK(m.periods == b.m.periods);
                CHECK(m.firstCrossing == b.m.firstCrossing);
                CHECK(m.lastCrossing == b.m.lastCrossing);
            }
        }
    }

    TEST_CASE("the frequency from the arrival times of the crossings")
    {
        Measurement m;
        m.periods = 10;
        m.firstCrossing = 100;
        m.lastCrossing = 1100;
        CHECK(m.cyclesPerSample() == doctest::Approx(0.01));
        // Ten periods in 1'000'000 units of time make 10 Hz, so the arrival times are in
        // microseconds.
        CHECK(m.hertz(2'000'000, 3'000'000) == doctest::Approx(10.0));
        CHECK_FALSE(m.hertz(std::nullopt, 3'000'000));
        CHECK_FALSE(m.hertz(3'000'000, 3'000'000)); // no time between them
        // With no period there is no frequency, even though both arrival times are given and
        // differ.
        m.periods = 0;
        CHECK(m.cyclesPerSample() == 0);
        CHECK_FALSE(m.hertz(2'000'000, 3'000'000));
    }
}
