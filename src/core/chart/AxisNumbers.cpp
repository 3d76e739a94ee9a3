// SPDX-License-Identifier: GPL-3.0-or-later
#include "AxisNumbers.h"

#include "AxisSteps.h"
#include "Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// The first code point of a UTF-8 text; 0 for an empty one.
char32_t firstCodePoint(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The lead byte's length marker is masked off: 0x1F is kept of two bytes, 0x0F of three, 0x07
    // of four.
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    // Stops at the end of the text too, so a sequence cut short is not read past its last byte.
    for (int i = 1; i < length && i < int(text.size()); ++i)
        point = (point << 6) | (static_cast<unsigned char>(text[size_t(i)]) & 0x3F);
    return point;
}
}

namespace {
// value with decimals decimals, grouped; the trailing zeros of its fraction
// dropped when trimmed.
std::string decimalNumber(double value, int decimals, bool trimmed, const NumberSymbols &symbols)
{
    // Longest: the 309 digits of the largest double, a point and the decimals.
    std::array<char, 330> buffer{};
    // Written without its sign, because whether a minus belongs there is known only once the
    // digits are rounded.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed,
                                       decimals);
    if (written.ec != std::errc())
        return {};
    const std::string_view plain(buffer.data(), size_t(written.ptr - buffer.data()));
    // An infinity or NaN comes out as letters, which the digit and grouping steps below cannot
    // handle.
    if (!std::isfinite(value))
        return std::string(value < 0 ? "-" : "") + std::string(plain);
    const size_t point = plain.find('.');
    const std::string_view whole = plain.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : plain.substr(point + 1);
    while (trimmed && !fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    // Judged on the rounded digits: -0.0004 with 3 decimals is "0.000" here, so it gets no minus
    // sign. An empty fraction counts as zeros.
    const bool isZero = whole == "0" && fraction.find_first_not_of('0') == std::string_view::npos;

    // Other digits are reached by their distance from the locale's zero: with U+0660 as zero, '5'
    // becomes U+0665. An empty zeroDigit gives 0 here, and the digits would then be control
    // characters.
    const char32_t zero = firstCodePoint(symbols.zeroDigit);
    const auto appendDigit = [&](std::string &text, char digit) {
        if (zero == U'0')
            text += digit;
        else
            appendUtf8(text, zero + char32_t(digit - '0'));
    };
    // Both sizes must be above 0; higherGroupSize is a divisor in the loop below.
    const bool grouped = !symbols.groupSeparator.empty() && symbols.groupSize > 0 && symbols.higherGroupSize > 0
        && int(whole.size()) >= symbols.groupSize + symbols.minimumGroupingDigits;

    std::string text;
    if (value < 0 && !isZero)
        text += symbols.minusSign;
    for (size_t i = 0; i < whole.size(); ++i) {
        appendDigit(text, whole[i]);
        const int left = int(whole.size() - 1 - i); // digits still to come
        // A separator goes where groupSize digits are left, and at each higherGroupSize beyond
        // that. With sizes 3 and 2, 1234567 gets one at 5 left and at 3 left: 12,34,567.
        if (grouped && left > 0
            && (left == symbols.groupSize || (left > symbols.groupSize && (left - symbols.groupSize) % symbols.higherGroupSize == 0)))
            text += symbols.groupSeparator;
    }
    if (!fraction.empty()) {
        text += symbols.decimalPoint;
        for (char digit : fraction)
            appendDigit(text, digit);
    }
    return text;
}
}

std::string axisNumber(double value, const NumberSymbols &symbols)
{
    return decimalNumber(value, AxisSteps::LeftAxisDecimals, true, symbols);
}

std::string fixedNumber(double value, int decimals, const NumberSymbols &symbols)
{
    // The clamp also keeps the longest number, 309 digits, a point and 9 decimals, within
    // decimalNumber's buffer.
    return decimalNumber(value, std::clamp(decimals, 0, MaximumFixedDecimals), false, symbols);
}
