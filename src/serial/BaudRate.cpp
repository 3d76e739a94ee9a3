// SPDX-License-Identifier: GPL-3.0-or-later
#include "BaudRate.h"

#include <array>

namespace {
// Converts a speed to its text, a text to its speed, and a speed to bits per second, all through
// one table indexed by the enum's value.
struct Speed
{
    const char *text;
    int32_t bits;
};

// Rows must stand in the enum's order: 9600 is row 7. A row left out would still compile, leaving
// a null text and 0 bits at the end.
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

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool equalIgnoringAsciiCase(const QString &text, const char *latin1)
{
    const QLatin1String other(latin1);
    // Equal sizes keep the index below within both texts.
    if (text.size() != other.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (asciiLower(text[i].unicode()) != asciiLower(char16_t(uchar(other[i].toLatin1()))))
            return false;
    return true;
}
}

QString baudRateToText(BaudRate rate)
{
    return QLatin1String(Speeds[size_t(rate)].text);
}

BaudRate baudRateFromText(const QString &text)
{
    // The whole text must match: " 19200" with its leading blank matches no row and gives 9600.
    for (int i = 0; i < BaudRateCount; ++i)
        if (equalIgnoringAsciiCase(text, Speeds[i].text))
            return BaudRate(i);
    return BaudRate::Baud9600;
}

int32_t baudRateBits(BaudRate rate, int32_t customRate)
{
    // The 0 in the custom row is never returned; customRate passes through unchecked.
    return rate == BaudRate::Custom ? customRate : Speeds[size_t(rate)].bits;
}
