// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeTexts.h"

#include "WindowTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TimeTexts {

namespace {
constexpr double MicrosPerSecond = 1e6;
constexpr int MaximumDecimals = 6; // a microsecond
constexpr int Digits = 4;

// value in the largest of units (each a thousand times the one before,
// starting at 1) that keeps it at 1 or more, to Digits digits.
std::string inUnit(double value, const char *const (&units)[3], const NumberSymbols &symbols)
{
    size_t unit = 0;
    while (unit + 1 < 3 && std::fabs(value) >= 1000) {
        value /= 1000;
        ++unit;
    }
    // The decimals that leave Digits digits, after the rounding.
    int decimals = Digits - 1;
    for (double magnitude = 10; decimals > 0 && std::fabs(value) >= magnitude - 0.5 * std::pow(10.0, -decimals);
         magnitude *= 10)
        --decimals;
    return fixedNumber(value, decimals, symbols) + units[unit];
}
}

int decimalsFor(int64_t spanMicros)
{
    const double span = double(std::llabs(spanMicros)) / MicrosPerSecond;
    if (!(span > 0))
        return MaximumDecimals;
    return std::clamp(int(std::ceil(std::log10(1000 / span) - 1e-9)), 0, MaximumDecimals);
}

std::string secondsText(int64_t micros, int decimals, const NumberSymbols &symbols)
{
    return fixedNumber(double(micros) / MicrosPerSecond, decimals, symbols) + WindowTexts::SecondsUnit;
}

std::string durationText(int64_t micros, const NumberSymbols &symbols)
{
    static constexpr const char *const Units[3] = {WindowTexts::MicrosecondsUnit, WindowTexts::MillisecondsUnit,
                                                   WindowTexts::SecondsUnit};
    return inUnit(double(micros), Units, symbols);
}

std::string frequencyText(int64_t micros, const NumberSymbols &symbols)
{
    static constexpr const char *const Units[3] = {WindowTexts::HertzUnit, WindowTexts::KilohertzUnit,
                                                   WindowTexts::MegahertzUnit};
    if (micros == 0)
        return {};
    return inUnit(MicrosPerSecond / double(micros), Units, symbols);
}

}
