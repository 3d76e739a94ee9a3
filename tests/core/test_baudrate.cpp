// SPDX-License-Identifier: GPL-3.0-or-later
#include "BaudRate.h"

#include <doctest/doctest.h>

// Checks that rates and their texts convert both ways, that unknown text falls back to 9600, and
// that a custom rate takes its bits from the caller.
TEST_SUITE("baud rate")
{
    TEST_CASE("texts round trip")
    {
        // A rate whose text is not recognised would come back as Baud9600 and fail here.
        for (int rate = 0; rate < BaudRateCount; ++rate)
            CHECK(baudRateFromText(baudRateToText(BaudRate(rate))) == BaudRate(rate));
        CHECK(baudRateToText(BaudRate::Custom) == "Custom");
        CHECK(baudRateToText(BaudRate::Baud110) == "110");
        CHECK(baudRateToText(BaudRate::Baud256000) == "256000");
        CHECK(baudRateBits(BaudRate::Baud14400, 9600) == 14400);
        // Only Custom uses the second argument; Baud14400 above ignores it.
        CHECK(baudRateBits(BaudRate::Custom, 9600) == 9600);
    }

    TEST_CASE("texts match in any letter case and nothing else")
    {
        CHECK(baudRateFromText("cUSTOM") == BaudRate::Custom);
        CHECK(baudRateFromText("115200") == BaudRate::Baud115200);
        // Blanks are not trimmed, and below, a longer word starting with a known text does not
        // match.
        CHECK(baudRateFromText(" 115200") == BaudRate::Baud9600);
        CHECK(baudRateFromText("") == BaudRate::Baud9600);
        CHECK(baudRateFromText("Customs") == BaudRate::Baud9600);
    }
}
