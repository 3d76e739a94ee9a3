// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeLabels.h"

#include <doctest/doctest.h>

namespace {
constexpr int32_t Span = 512;
constexpr int32_t Modulus = 10000;
}

TEST_SUITE("range labels")
{
    TEST_CASE("texts follow the sample number")
    {
        struct Case
        {
            int32_t sampleNumber;
            const char *left;
            const char *right;
        };
        // By these cases the left text is the number minus Span, and a negative result goes up by
        // Modulus - 1, not Modulus: 0 - 512 + 9999 = 9487, and 511 - 512 + 9999 = 9998.
        const Case cases[] = {
            {0, "9487", "0"},        // start
            {511, "9998", "511"},    // one span less one
            {512, "0", "512"},       // one span
            {9999, "9487", "9999"},  // last before the wrap
        };
        for (const Case &c : cases) {
            CAPTURE(c.sampleNumber);
            CHECK(RangeLabels::leftText(c.sampleNumber, Span, Modulus) == c.left);
            CHECK(RangeLabels::rightText(c.sampleNumber) == c.right);
        }
    }

    TEST_CASE("the left text never reads the last number")
    {
        // Below Span the text reaches 9998 at most, from Span on 9999 - 512 = 9487 at most.
        // REQUIRE ends the test at the first number that breaks this.
        for (int32_t n = 0; n < Modulus; ++n)
            REQUIRE(RangeLabels::leftText(n, Span, Modulus) != "9999");
    }
}
