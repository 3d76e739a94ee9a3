// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisNumbers.h"

// How the locale named localeName ("cs-CZ"; null: the user's own, with the
// user's changes to it) writes numbers, for the chart's axis: its group
// separator, decimal point and minus sign, and the sizes of its digit groups
// ("3;0" groups by threes, "3;2;0" by three and then by twos, "0" not at
// all). Digits are the ASCII ones, as Windows writes numbers. What the
// system cannot tell keeps the default of NumberSymbols.
NumberSymbols localeNumberSymbols(const wchar_t *localeName = nullptr);
