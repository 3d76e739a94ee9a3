// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// How a locale writes a number, as UTF-8 texts; the front-end fills it from
// the system's locale. The defaults write 1,234.5.
struct NumberSymbols
{
    std::string groupSeparator = ","; // empty: digits are not grouped
    std::string decimalPoint = ".";
    std::string minusSign = "-";
    std::string zeroDigit = "0"; // the digits 1 to 9 follow it in Unicode
    int groupSize = 3;           // digits in the group next to the decimal point
    int higherGroupSize = 3;     // digits in each group left of it
    // Digits are grouped only when the whole part has at least groupSize +
    // minimumGroupingDigits of them: 2 writes 1234 but 12 345.
    int minimumGroupingDigits = 1;
};

// value written "#,##0.###": grouped digits, at most
// AxisSteps::LeftAxisDecimals decimals, no trailing zeros, and no sign on a
// value that rounds to 0.
std::string axisNumber(double value, const NumberSymbols &symbols);

// value written "#,##0.00" with decimals decimals (0 to
// MaximumFixedDecimals), the zeros kept: "12,50"; the same symbols and
// grouping, and no sign on a value that rounds to 0.
constexpr int MaximumFixedDecimals = 9;
std::string fixedNumber(double value, int decimals, const NumberSymbols &symbols);
