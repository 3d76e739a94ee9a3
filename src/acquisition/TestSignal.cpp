/*
 * Steps RandomSeed as a linear congruential generator and scales it to 0..range - 1 by multiply
 * and shift.
 */
#include "TestSignal.h"

namespace {
constexpr uint32_t Multiplier = 134775813u;
}

int32_t TTestSignal::RandomBelow(int32_t range)
{
    RandomSeed = RandomSeed * Multiplier + 1u; // modulo 2^32 by unsigned wrap-around
    return static_cast<int32_t>((static_cast<uint64_t>(RandomSeed) * static_cast<uint32_t>(range)) >> 32);
}
