// SPDX-License-Identifier: GPL-3.0-or-later
#include "BaudRate.h"

#include "Text.h"

#include <array>

namespace {
struct Speed
{
    const char *text;
    int32_t bits;
};

constexpr std::array<Speed, BaudRateCount> Speeds{{
    {"Custom", 0},
    {"110", 110},
    {"300", 300},
    {"600", 600},
    {"1200", 1200},
    {"2400", 2400},
    {"4800", 4800},
    {"9600", 9600},
    {"14400", 14400},
    {"19200", 19200},
    {"38400", 38400},
    {"56000", 56000},
    {"57600", 57600},
    {"115200", 115200},
    {"128000", 128000},
    {"256000", 256000},
}};
}

std::string baudRateToText(BaudRate rate)
{
    return Speeds[size_t(rate)].text;
}

BaudRate baudRateFromText(std::string_view text)
{
    for (int i = 0; i < BaudRateCount; ++i)
        if (equalIgnoringAsciiCase(text, std::string_view(Speeds[size_t(i)].text)))
            return BaudRate(i);
    return BaudRate::Baud9600;
}

int32_t baudRateBits(BaudRate rate, int32_t customRate)
{
    return rate == BaudRate::Custom ? customRate : Speeds[size_t(rate)].bits;
}
