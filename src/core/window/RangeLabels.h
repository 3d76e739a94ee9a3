// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// Texts of the two range labels under the chart's left and right ends, worked
// out from the sample number of the newest sample. The chart spans span
// samples, and the sample number runs from 0 to modulus - 1 and wraps.
namespace RangeLabels {
std::string leftText(int32_t sampleNumber, int32_t span, int32_t modulus);
std::string rightText(int32_t sampleNumber);
}
