// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSignal.h"

namespace {
constexpr uint32_t Multiplier = 134775813u;
}

int32_t TestSignal::randomBelow(int32_t range)
{
    m_seed = m_seed * Multiplier + 1u; // modulo 2^32 by unsigned wrap-around
    // Scales by taking the product's high 32 bits: seed 134775814 with range 255 gives 8.
    return static_cast<int32_t>((static_cast<uint64_t>(m_seed) * static_cast<uint32_t>(range)) >> 32);
}
