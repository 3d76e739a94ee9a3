// SPDX-License-Identifier: GPL-3.0-or-later
#include "TriggerSearch.h"

#include <algorithm>

namespace TriggerSearch {
namespace {

// A sample at value or above (above), or at value or below.
struct Threshold
{
    bool above;
    int value;

    bool holds(int sample) const { return above ? sample >= value : sample <= value; }
    bool mayHold(const ValueRange &range) const
    {
        return !range.empty() && (above ? range.greatest >= value : range.least <= value);
    }
};

// Either of two thresholds.
struct Either
{
    Threshold a;
    Threshold b;

    bool holds(int sample) const { return a.holds(sample) || b.holds(sample); }
    bool mayHold(const ValueRange &range) const { return a.mayHold(range) || b.mayHold(range); }
};

// The fire and arm thresholds of a crossing; an arm beyond the samples'
// values is never met.
Threshold fireOf(const Crossing &c)
{
    return {c.edge == Edge::Rising, c.level};
}
Threshold armOf(const Crossing &c)
{
    const int h = std::max(1, c.hysteresis);
    return c.edge == Edge::Rising ? Threshold{false, c.level - h} : Threshold{true, c.level + h};
}

// The log2 of the blocks a search takes, finest first: single samples, then
// the summary's levels.
int coarser(int bits)
{
    return bits == 0 ? SampleRing::FirstBlockBits : bits + SampleRing::FanOutBits;
}
int finer(int bits)
{
    return bits == SampleRing::FirstBlockBits ? 0 : bits - SampleRing::FanOutBits;
}

// The first kept index of [from, to) whose sample meets test, None if none.
// Blocks aligned to their size are skipped whole when their span cannot meet
// it; the blocks grow while they are skipped and shrink where one may.
template <typename Test>
int64_t firstWhere(const SampleRing &ring, const Test &test, int64_t from, int64_t to)
{
    from = std::max(from, ring.oldest());
    to = std::min(to, ring.count());
    int bits = 0;
    int64_t at = from;
    while (at < to) {
        const int64_t size = int64_t(1) << bits;
        const int64_t end = std::min((at & ~(size - 1)) + size, to);
        if (bits == 0) {
            if (test.holds(ring.at(at)))
                return at;
        } else if (test.mayHold(ring.valueRange(at, end))) {
            bits = finer(bits);
            continue;
        }
        at = end;
        const int up = coarser(bits);
        if (up <= ring.capacityBits() && (at & ((int64_t(1) << up) - 1)) == 0)
            bits = up;
    }
    return None;
}

// The last kept index of [from, to) whose sample meets test, None if none.
template <typename Test>
int64_t lastWhere(const SampleRing &ring, const Test &test, int64_t from, int64_t to)
{
    from = std::max(from, ring.oldest());
    to = std::min(to, ring.count());
    int bits = 0;
    int64_t at = to; // one past the block's end
    while (at > from) {
        const int64_t size = int64_t(1) << bits;
        const int64_t start = std::max((at - 1) & ~(size - 1), from);
        if (bits == 0) {
            if (test.holds(ring.at(start)))
                return start;
        } else if (test.mayHold(ring.valueRange(start, at))) {
            bits = finer(bits);
            continue;
        }
        at = start;
        const int up = coarser(bits);
        if (up <= ring.capacityBits() && (at & ((int64_t(1) << up) - 1)) == 0)
            bits = up;
    }
    return None;
}

}

int64_t next(const SampleRing &ring, const Crossing &crossing, int64_t from)
{
    const Threshold fire = fireOf(crossing);
    const Threshold arm = armOf(crossing);
    const int64_t candidate = firstWhere(ring, fire, from, ring.count());
    if (candidate == None)
        return None;
    // A crossing when the nearest sample before it outside the band arms.
    const int64_t outside = lastWhere(ring, Either{fire, arm}, ring.oldest(), candidate);
    if (outside != None && arm.holds(ring.at(outside)))
        return candidate;
    // Otherwise the first one after the next arming sample.
    const int64_t armed = firstWhere(ring, arm, candidate + 1, ring.count());
    return armed == None ? None : firstWhere(ring, fire, armed + 1, ring.count());
}

int64_t previous(const SampleRing &ring, const Crossing &crossing, int64_t before)
{
    const Threshold fire = fireOf(crossing);
    const Threshold arm = armOf(crossing);
    // The last sample at the level, and the crossing of the arming before it.
    const int64_t last = lastWhere(ring, fire, ring.oldest(), before);
    if (last == None)
        return None;
    const int64_t armed = lastWhere(ring, arm, ring.oldest(), last);
    return armed == None ? None : firstWhere(ring, fire, armed + 1, last + 1);
}

}
