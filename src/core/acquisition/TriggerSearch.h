// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleRing.h"

#include <cstdint>

// Where a channel's samples cross a level, the way a trigger sees them.
//
// A rising crossing of level L with hysteresis H (1 or more) is a sample of
// L or above whose nearest earlier sample outside the band (L - H, L) lies at
// L - H or below: the signal was armed below the band, and this is its first
// sample at the level since. A falling crossing mirrors it: a sample of L or
// below whose nearest earlier sample outside (L, L + H) lies at L + H or
// above. Noise within the band neither arms nor fires again, and whether a
// sample is a crossing depends only on the samples before it that the ring
// still keeps: a crossing whose arming sample has been overwritten is one no
// more.
//
// The searches go a block of the ring's min/max summary at a time: a block
// whose least and greatest do not reach a threshold holds no sample that
// does, so a search through 16 M samples reads a few hundred blocks.
namespace TriggerSearch {

enum class Edge { Rising, Falling };

struct Crossing
{
    Edge edge = Edge::Rising;
    int level = 64;      // 0..127
    int hysteresis = 1;  // 1..127

    bool operator==(const Crossing &other) const
    {
        return edge == other.edge && level == other.level && hysteresis == other.hysteresis;
    }
};

// No crossing found.
inline constexpr int64_t None = -1;

// The first crossing at index from or later, None when there is none among
// the kept samples.
int64_t next(const SampleRing &ring, const Crossing &crossing, int64_t from);
// The last crossing before index before, None when there is none.
int64_t previous(const SampleRing &ring, const Crossing &crossing, int64_t before);

}
