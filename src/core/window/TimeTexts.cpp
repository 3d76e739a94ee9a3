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

// Ten to power, exactly as far as a double holds it.
double tenTo(int power)
{
    double value = 1;
    for (int i = 0; i < power; ++i)
        value *= 10;
    return value;
}

// The power of ten of value's first digit.
int magnitude(double value)
{
    value = std::fabs(value);
    if (value == 0)
        return 0;
    int power = int(std::floor(std::log10(value)));
    // exactly, whatever log10 gave at a power of ten
    if (power >= 0 ? value >= tenTo(power + 1) : value * tenTo(-power - 1) >= 1)
        ++power;
    else if (power >= 0 ? value < tenTo(power) : value * tenTo(-power) < 1)
        --power;
    return power;
}

// value to Digits digits, in the largest of units (each a thousand times the
// one before, starting at 1) that keeps it at 1 or more.
std::string inUnit(double value, const char *const (&units)[3], const NumberSymbols &symbols)
{
    if (value != 0) {
        const int decimals = Digits - 1 - magnitude(value);
        value = decimals >= 0 ? std::round(value * tenTo(decimals)) / tenTo(decimals)
                              : std::round(value / tenTo(-decimals)) * tenTo(-decimals);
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
