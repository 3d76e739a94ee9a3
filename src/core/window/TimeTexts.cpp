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

// value to Digits digits, in the largest of units (each a thousand times the
// one before, starting at 1) that keeps it at 1 or more.
std::string inUnit(double value, const char *const (&units)[3], const NumberSymbols &symbols)
{
    const auto magnitude = [](double v) { return v == 0 ? 0 : int(std::floor(std::log10(std::fabs(v)))); };
    if (value != 0) {
        const double scale = std::pow(10.0, Digits - 1 - magnitude(value));
        value = std::round(value * scale) / scale;
    }
    size_t unit = 0;
    while (unit + 1 < 3 && std::fabs(value) >= 1000) {
        value /= 1000;
        ++unit;
    }
    return fixedNumber(value, std::clamp(Digits - 1 - magnitude(value), 0, MaximumFixedDecimals), symbols) + units[unit];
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
