// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisNumbers.h"

#include <cstdint>
#include <string>

// Times as the chart writes them, in microseconds, with the locale's
// symbols (the chart's NumberSymbols).
namespace TimeTexts {

// The decimals of seconds that tell apart times a thousandth of span
// (microseconds) apart: "12,345 s" over a span of seconds; from 0 to 6.
int decimalsFor(int64_t spanMicros);
// micros as seconds with decimals decimals: "12,345 s".
std::string secondsText(int64_t micros, int decimals, const NumberSymbols &symbols);
// A duration in the unit that suits it, to four digits: "1,250 s",
// "44,44 ms", "312,0 us".
std::string durationText(int64_t micros, const NumberSymbols &symbols);
// One over a duration, to four digits: "22,50 Hz", "1,250 kHz"; empty for
// a duration of 0.
std::string frequencyText(int64_t micros, const NumberSymbols &symbols);

}
