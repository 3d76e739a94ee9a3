// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeLabels.h"

namespace RangeLabels {

std::string leftText(int32_t sampleNumber, int32_t span, int32_t modulus)
{
    // Below one span the count wraps back to the last sample number, not to
    // the modulus, so the left label never reads the last sample number itself.
    const int32_t lastSampleNumber = modulus - 1;
    const int32_t left = sampleNumber < span ? sampleNumber - span + lastSampleNumber : sampleNumber - span;
    return std::to_string(left);
}

std::string rightText(int32_t sampleNumber)
{
    return std::to_string(sampleNumber);
}

}
