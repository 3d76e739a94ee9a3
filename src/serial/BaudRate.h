// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

// The 16 line speeds the program offers, in the order in which they are
// listed; brCustom runs at the serial link's custom rate.
enum BaudRate {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};

constexpr int BaudRateCount = br256000 + 1;

// The text by which a speed is shown and saved: "Custom", "110" ... "256000".
QString baudRateToText(BaudRate rate);

// The speed whose text matches, ASCII letters compared without regard to
// case and nothing else changed; br9600 when none matches. Never fails.
BaudRate baudRateFromText(const QString &text);

// Bits per second on the line; brCustom gives customRate.
int32_t baudRateBits(BaudRate rate, int32_t customRate);
