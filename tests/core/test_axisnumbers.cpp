// SPDX-License-Identifier: GPL-3.0-or-later
#include "AxisNumbers.h"

#include <doctest/doctest.h>

namespace {
// As the system's locales write numbers (the Czech group separator is a
// no-break space).
NumberSymbols unitedStates()
{
    // The other cases change only what differs from this default, which gives "," between groups
    // of three and "." before the decimals.
    return {};
}

NumberSymbols czech()
{
    NumberSymbols symbols;
    symbols.groupSeparator = "\u00A0";
    symbols.decimalPoint = ",";
    return symbols;
}

NumberSymbols german()
{
    NumberSymbols symbols;
    symbols.groupSeparator = ".";
    symbols.decimalPoint = ",";
    return symbols;
}
}

TEST_SUITE("axis numbers")
{
    TEST_CASE("numbers are written #,##0.### with the locale's symbols")
    {
        struct Case
        {
            const char *name;
            double value;
            NumberSymbols symbols;
            const char *text;
        };
        // With two as the minimum, a separator needs two digits ahead of it: 1234 stays "1234",
        // while 12345 becomes "12.345".
        NumberSymbols spanish = german();
        spanish.minimumGroupingDigits = 2;
        // Only the groups above the lowest change size; the lowest keeps three digits, so 12345678
        // becomes "1,23,45,678".
        NumberSymbols indian;
        indian.higherGroupSize = 2;
        NumberSymbols plain;
        plain.groupSeparator.clear();
        // Each symbol here takes more than one byte in UTF-8, and the minus sign is two code
        // points. The other digits follow from the zero by counting up: 1 is U+0661, 5 is U+0665.
        NumberSymbols arabic;
        arabic.groupSeparator = "\u066C";
        arabic.decimalPoint = "\u066B";
        arabic.minusSign = "\u061C-";
        arabic.zeroDigit = "\u0660";
        // Two cases depend on rounding first: 3 * 0.1 is slightly above 0.3 as a double yet must
        // give "0.3", and -0.0004 rounds to zero, so the sign has to be decided from the rounded
        // number.
        const Case cases[] = {
            {"whole", 120.0, unitedStates(), "120"},
            {"no trailing zeros", 0.5, unitedStates(), "0.5"},
            {"three decimals", 4.105, unitedStates(), "4.105"},
            {"rounded to three decimals", 4.10049, unitedStates(), "4.1"},
            {"a multiple of a tenth", 3 * 0.1, unitedStates(), "0.3"},
            {"grouped", 1234.5, unitedStates(), "1,234.5"},
            {"grouped twice", 1234567.0, unitedStates(), "1,234,567"},
            {"negative", -1.0, unitedStates(), "-1"},
            {"negative, grouped", -1234.25, unitedStates(), "-1,234.25"},
            {"nearly zero takes no sign", -0.0004, unitedStates(), "0"},
            {"Czech decimal comma", 4.25, czech(), "4,25"},
            {"Czech grouping", 1234.5, czech(), "1\u00A0234,5"},
            {"German grouping", 12000.0, german(), "12.000"},
            {"no group of one digit", 1234.0, spanish, "1234"},
            {"a group of two digits", 12345.0, spanish, "12.345"},
            {"groups of two above the first", 12345678.0, indian, "1,23,45,678"},
            {"no grouping", 1234.5, plain, "1234.5"},
            {"other digits", -1234.5, arabic, "\u061C-\u0661\u066C\u0662\u0663\u0664\u066B\u0665"},
        };
        for (const Case &c : cases) {
            CAPTURE(c.name);
            CHECK(axisNumber(c.value, c.symbols) == c.text);
        }
    }
}
