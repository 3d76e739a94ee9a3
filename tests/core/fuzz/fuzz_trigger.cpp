// SPDX-License-Identifier: GPL-3.0-or-later
// Any samples, a crossing (edge, level, hysteresis) and a small ring, as the
// first bytes say: the trigger's search finds, from every index in and
// around the kept samples, the next and the previous crossing a plain pass
// over the kept samples finds, however the ring has wrapped.
#include "SampleRing.h"
#include "TriggerSearch.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using TriggerSearch::Crossing;
using TriggerSearch::Edge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: the ring (16 to 4096 samples) and its chunks; byte 1: the
    // edge and the level; byte 2: the hysteresis. Then the samples: a byte
    // is one sample of its low seven bits, or, with its top bit, a run of
    // as many samples as its next byte says (1 to 256) of its low bits.
    const int capacityBits = 4 + data[0] % 9;
    const int chunkBits = data[0] / 9 % (capacityBits + 1);
    const Crossing crossing{data[1] & 0x80 ? Edge::Falling : Edge::Rising, data[1] & 0x7F, 1 + data[2] % 40};
    SampleRing ring(capacityBits, chunkBits);
    for (size_t i = 3; i < size; ++i) {
        const uint8_t value = data[i] & 0x7F;
        if (data[i] & 0x80 && i + 1 < size) {
            for (int n = 0; n <= data[i + 1]; ++n)
                ring.add(value);
            ++i;
        } else {
            ring.add(value);
        }
    }

    std::vector<int64_t> brute;
    bool armed = false;
    for (int64_t i = ring.oldest(); i < ring.count(); ++i) {
        const int s = ring.at(i);
        const bool rising = crossing.edge == Edge::Rising;
        const bool fire = rising ? s >= crossing.level : s <= crossing.level;
        const bool arm = rising ? s <= crossing.level - crossing.hysteresis : s >= crossing.level + crossing.hysteresis;
        if (armed && fire) {
            brute.push_back(i);
            armed = false;
        }
        if (arm)
            armed = true;
    }
    size_t k = 0;
    for (int64_t i = ring.oldest() - 2; i <= ring.count() + 2; ++i) {
        while (k < brute.size() && brute[k] < i)
            ++k;
        const int64_t next = k < brute.size() ? brute[k] : TriggerSearch::None;
        const int64_t previous = k > 0 ? brute[k - 1] : TriggerSearch::None;
        if (TriggerSearch::next(ring, crossing, i) != next || TriggerSearch::previous(ring, crossing, i) != previous)
            std::abort();
    }
    return 0;
}
