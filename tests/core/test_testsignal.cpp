// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSignal.h"

#include <doctest/doctest.h>
#include <vector>

// Pins the first bytes and the range of the generated signal; the session tests count on a
// sequence that starts 0, 8, 219, 51, 69.
TEST_SUITE("test signal")
{
    TEST_CASE("the first ten bytes are fixed")
    {
        TestSignal signal;
        std::vector<int32_t> bytes;
        for (int i = 0; i < 10; ++i)
            bytes.push_back(signal.nextByte());
        CHECK(bytes == std::vector<int32_t>{0, 8, 219, 51, 69, 171, 81, 41, 94, 108});
    }

    TEST_CASE("bytes stay below the range")
    {
        TestSignal signal;
        for (int i = 0; i < 100000; ++i) {
            const int32_t b = signal.nextByte();
            // REQUIRE stops at the first byte out of range.
            REQUIRE((b >= 0 && b < TestSignal::ByteRange));
        }
    }
}
