// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The pseudo-random bytes of the "Test" signal: a 32-bit linear congruential
// generator that starts from 0 and is never reseeded, so every run of the
// program produces the same sequence.
class TestSignal
{
public:
    static constexpr int IntervalMs = 100;    // one test byte per tick
    static constexpr int32_t ByteRange = 255; // test bytes are 0..254

    // Advances the seed by one step and returns 0..range - 1 (range > 0).
    int32_t randomBelow(int32_t range);

    // The next test byte.
    int32_t nextByte() { return randomBelow(ByteRange); }

private:
    uint32_t m_seed = 0;
};
