#pragma once

#include <QString>
#include <cstdint>

// Texts of the two range labels under the chart's left and right ends, worked
// out from the sample number (0..LastSampleNumber) of the newest channel 1 sample.
namespace RangeLabels {
constexpr int32_t Span = 512;             // sample positions across the chart
constexpr int32_t LastSampleNumber = 9999; // the sample number wraps from here to 0

QString LeftText(int32_t sampleNumber);
QString RightText(int32_t sampleNumber);
}
