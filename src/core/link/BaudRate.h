// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The 16 line speeds the program offers, in the order in which they are
// listed; Custom runs at the serial link's custom rate.
enum class BaudRate {
    Custom,
    Baud110,
    Baud300,
    Baud600,
    Baud1200,
    Baud2400,
    Baud4800,
    Baud9600,
    Baud14400,
    Baud19200,
    Baud38400,
    Baud56000,
    Baud57600,
    Baud115200,
    Baud128000,
    Baud256000
};

constexpr int BaudRateCount = int(BaudRate::Baud256000) + 1;

// The text by which a speed is shown and saved: "Custom", "110" ... "256000".
std::string baudRateToText(BaudRate rate);

// The speed whose text matches, ASCII letters compared without regard to
// case and nothing else changed; Baud9600 when none matches. Never fails.
BaudRate baudRateFromText(std::string_view text);

// Bits per second on the line; Custom gives customRate.
int32_t baudRateBits(BaudRate rate, int32_t customRate);
