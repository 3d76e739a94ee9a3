// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleHistory.h"
#include "SampleRing.h"
#include "TriggerSearch.h"

#include <doctest/doctest.h>
#include <cstdint>
#include <vector>

using TriggerSearch::Crossing;
using TriggerSearch::Edge;

namespace {

// A noisy wave: a slow triangle with a little noise on it and, now and then,
// a burst of full-scale noise and a flat stretch, so that crossings come
// close together, far apart, and not at all for a while.
struct Wave
{
    uint32_t state;
    int64_t n = 0;
    explicit Wave(uint32_t seed) : state(seed) {}

    uint32_t random()
    {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
    uint8_t next()
    {
        const int64_t i = n++;
        const int64_t phase = (i / 700) % 8;
        if (phase == 5)
            return uint8_t(random() % 128); // a burst
        if (phase == 6)
            return 40; // flat
        const int period = 97 + int(i / 5000) % 50;
        const int t = int(i % period);
        const int tri = t < period / 2 ? t * 254 / period : (period - t) * 254 / period;
        const int noisy = tri + int(random() % 5) - 2;
        return uint8_t(noisy < 0 ? 0 : noisy > 127 ? 127 : noisy);
    }
};

// The crossings of the samples kept, by a plain pass from the oldest one:
// armed by a sample at the arm threshold, fired by the next one at the level.
std::vector<int64_t> bruteCrossings(const SampleRing &ring, const Crossing &c)
{
    std::vector<int64_t> found;
    bool armed = false;
    for (int64_t i = ring.oldest(); i < ring.count(); ++i) {
        const int s = ring.at(i);
        const bool fire = c.edge == Edge::Rising ? s >= c.level : s <= c.level;
        const bool arm = c.edge == Edge::Rising ? s <= c.level - c.hysteresis : s >= c.level + c.hysteresis;
        if (armed && fire) {
            found.push_back(i);
            armed = false;
        }
        if (arm)
            armed = true;
    }
    return found;
}

// next and previous from every index against the plain pass.
void checkAgainstBrute(const SampleRing &ring, const Crossing &c)
{
    const std::vector<int64_t> brute = bruteCrossings(ring, c);
    size_t k = 0; // brute[k]: the first crossing at i or later
    for (int64_t i = ring.oldest() - 3; i <= ring.count() + 3; ++i) {
        while (k < brute.size() && brute[k] < i)
            ++k;
        const int64_t next = k < brute.size() ? brute[k] : TriggerSearch::None;
        const int64_t previous = k > 0 ? brute[k - 1] : TriggerSearch::None;
        if (TriggerSearch::next(ring, c, i) != next || TriggerSearch::previous(ring, c, i) != previous) {
            CAPTURE(i);
            CHECK(TriggerSearch::next(ring, c, i) == next);
            CHECK(TriggerSearch::previous(ring, c, i) == previous);
            return;
        }
    }
}

} // namespace

TEST_CASE("the crossings of a level equal a plain pass: levels, edges, hysteresis, both channels, across the wrap")
{
    // A history of 2^12 samples a channel, filled almost four times over:
    // its oldest end has moved on and the ring wraps, mid-block.
    SampleHistory history(12);
    Wave one(7), two(99);
    for (int i = 0; i < 15000 + 5; ++i) {
        history.addSample(one.next());
        if (i % 3 != 0)
            history.addSample(SampleHistory::Channel2Flag + two.next());
    }
    REQUIRE(history.ring(1).oldest() > 0);
    REQUIRE(history.ring(2).oldest() > 0);
    REQUIRE(history.ring(1).oldest() % 16 != 0);

    int found = 0;
    for (const int channel : {1, 2})
        for (const Edge edge : {Edge::Rising, Edge::Falling})
            for (const int level : {0, 1, 20, 40, 64, 100, 126, 127})
                for (const int hysteresis : {1, 3, 30}) {
                    CAPTURE(channel);
                    CAPTURE(int(edge));
                    CAPTURE(level);
                    CAPTURE(hysteresis);
                    const Crossing c{edge, level, hysteresis};
                    found += int(bruteCrossings(history.ring(channel), c).size());
                    checkAgainstBrute(history.ring(channel), c);
                }
    CHECK(found > 1000); // the cases do cross
}

TEST_CASE("a crossing needs its arming sample kept: at the oldest end, and in a ring not yet full")
{
    SampleRing ring(4, 4); // 16 samples
    const Crossing rising{Edge::Rising, 64, 4};
    for (const uint8_t s : {10, 70, 70, 62, 70, 59, 64})
        ring.add(s);
    // 10 arms, 70 fires; 62 is within the band; 59 arms again, 64 fires.
    CHECK(bruteCrossings(ring, rising) == std::vector<int64_t>{1, 6});
    CHECK(TriggerSearch::next(ring, rising, 0) == 1);
    CHECK(TriggerSearch::next(ring, rising, 2) == 6);
    CHECK(TriggerSearch::previous(ring, rising, 6) == 1);
    CHECK(TriggerSearch::previous(ring, rising, 1) == TriggerSearch::None);
    for (int i = 0; i < 10; ++i)
        ring.add(70);
    // The 10 is gone: the first 70 is a crossing no more.
    REQUIRE(ring.oldest() == 1);
    CHECK(TriggerSearch::next(ring, rising, 0) == 6);
    CHECK(TriggerSearch::previous(ring, rising, 6) == TriggerSearch::None);
    CHECK(TriggerSearch::next(ring, rising, 7) == TriggerSearch::None);
    // An empty ring has none.
    const SampleRing empty(4, 4);
    CHECK(TriggerSearch::next(empty, rising, 0) == TriggerSearch::None);
    CHECK(TriggerSearch::previous(empty, rising, 100) == TriggerSearch::None);
}

TEST_CASE("a lone crossing among 16 M samples is found from either end, and none past it")
{
    SampleRing ring; // 2^24 samples
    const int64_t size = int64_t(1) << SampleRing::DefaultCapacityBits;
    const int64_t at = size - 12345;
    const std::vector<uint8_t> flat(size_t(at), 30);
    ring.add(flat.data(), int64_t(flat.size()));
    ring.add(uint8_t(100));
    const std::vector<uint8_t> rest(size_t(size - at - 1), 30);
    ring.add(rest.data(), int64_t(rest.size()));
    REQUIRE(ring.count() == size);

    const Crossing rising{Edge::Rising, 64, 2};
    CHECK(TriggerSearch::next(ring, rising, 0) == at);
    CHECK(TriggerSearch::next(ring, rising, at + 1) == TriggerSearch::None);
    CHECK(TriggerSearch::previous(ring, rising, size) == at);
    CHECK(TriggerSearch::previous(ring, rising, at) == TriggerSearch::None);
    // Falling back through the level after it, at 30.
    const Crossing falling{Edge::Falling, 64, 2};
    CHECK(TriggerSearch::next(ring, falling, 0) == at + 1);
    CHECK(TriggerSearch::previous(ring, falling, size) == at + 1);
}
