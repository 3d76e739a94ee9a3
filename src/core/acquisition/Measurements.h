// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleRing.h"

#include <cstdint>
#include <optional>

// What is measured of one channel over a run of its kept samples: least,
// greatest, peak to peak, mean and RMS, exact, from the ring's summaries;
// and the frequency of a repeating signal from the rising crossings of its
// mean. Each at one screen's cost however long the run: the sums and the
// min/max summary answer at any length, and the crossings are counted over
// at most RawCrossingSpan samples, or over the min/max summary's columns.
struct Measurement
{
    // Samples measured; none: nothing below holds.
    int64_t count = 0;
    ValueRange range;
    double mean = 0;
    double rms = 0;
    // Whole periods between the rising crossings at the absolute indexes
    // firstCrossing and lastCrossing; 0 when fewer than two crossings were
    // found, and there is no frequency.
    int64_t periods = 0;
    int64_t firstCrossing = 0;
    int64_t lastCrossing = 0;

    int peakToPeak() const { return count > 0 ? range.greatest - range.least : 0; }
    // periods over the samples between the crossings; 0 when none.
    double cyclesPerSample() const;
    // periods over the time between the crossings, given when they came
    // (microseconds): samples a second; none without a frequency or when
    // the times are not known or do not advance.
    std::optional<double> hertz(std::optional<int64_t> firstMicros, std::optional<int64_t> lastMicros) const;
};

namespace Measurements {

// The crossings are counted over the raw samples of a run up to this long,
// else over its newest RawCrossingSpan samples; where those hold fewer than
// two, over SummaryColumns columns of the whole run (a slow signal).
inline constexpr int64_t RawCrossingSpan = 65536;
inline constexpr int SummaryColumns = 4096;
// The hysteresis about the mean a crossing has to clear: a tenth of peak to
// peak, at least one value step, half of it on each side.
inline constexpr int HysteresisDivisor = 10;

// The kept samples of ring in [first, last).
Measurement measure(const SampleRing &ring, int64_t first, int64_t last);

}
