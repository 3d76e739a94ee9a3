// SPDX-License-Identifier: GPL-3.0-or-later
#include "Measurements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

double Measurement::cyclesPerSample() const
{
    return periods > 0 ? double(periods) / double(lastCrossing - firstCrossing) : 0.0;
}

std::optional<double> Measurement::hertz(std::optional<int64_t> firstMicros, std::optional<int64_t> lastMicros) const
{
    if (periods <= 0 || !firstMicros || !lastMicros || *lastMicros <= *firstMicros)
        return std::nullopt;
    return double(periods) * 1e6 / double(*lastMicros - *firstMicros);
}

namespace {
// The rising crossings of a level with hysteresis: a value at or below low
// arms it, a value at or above high then crosses, and disarms it.
struct Crossings
{
    double low;
    double high;
    bool armed = false;
    int64_t count = 0;
    int64_t first = 0;
    int64_t last = 0;

    // A value at index (or a column starting there, of least and greatest).
    void take(int64_t index, int least, int greatest)
    {
        if (armed && greatest >= high) {
            if (count++ == 0)
                first = index;
            last = index;
            armed = false;
        }
        if (least <= low)
            armed = true;
    }
};

// The crossings of the raw samples [first, last), a piece at a time.
void countRaw(const SampleRing &ring, int64_t first, int64_t last, Crossings &crossings)
{
    constexpr int64_t Piece = 4096;
    std::vector<uint8_t> piece;
    for (int64_t at = first; at < last; at += Piece) {
        ring.read(at, std::min(last, at + Piece), piece);
        for (size_t k = 0; k < piece.size(); ++k)
            crossings.take(at + int64_t(k), piece[k], piece[k]);
    }
}

// The crossings of [first, last) seen through columns of the min/max
// summary. Within a column, its least is taken after its greatest; the
// first and the last crossing are then found among the column's samples.
void countColumns(const SampleRing &ring, int64_t first, int64_t last, Crossings &crossings)
{
    const int64_t n = last - first;
    const int columns = int(std::min<int64_t>(Measurements::SummaryColumns, n));
    std::array<ValueRange, Measurements::SummaryColumns> spans;
    ring.columns(first, last, spans.data(), columns);
    // The exact crossing in a column, from the state it started in.
    const auto exact = [&](int64_t columnFirst, int64_t columnLast, bool armed) {
        Crossings inColumn{crossings.low, crossings.high, armed};
        countRaw(ring, columnFirst, columnLast, inColumn);
        return inColumn.count > 0 ? inColumn.first : columnFirst;
    };
    int64_t lastColumnFirst = 0;
    int64_t lastColumnLast = 0;
    bool lastArmed = false;
    for (int c = 0; c < columns; ++c) {
        if (spans[size_t(c)].empty())
            continue;
        const int64_t columnFirst = first + c * n / columns;
        const int64_t columnLast = first + (c + 1) * n / columns;
        const int64_t before = crossings.count;
        const bool armed = crossings.armed;
        crossings.take(columnFirst, spans[size_t(c)].least, spans[size_t(c)].greatest);
        if (crossings.count == before)
            continue;
        if (before == 0)
            crossings.first = exact(columnFirst, columnLast, armed);
        lastColumnFirst = columnFirst;
        lastColumnLast = columnLast;
        lastArmed = armed;
    }
    if (crossings.count > 1)
        crossings.last = exact(lastColumnFirst, lastColumnLast, lastArmed);
}
}

namespace Measurements {

Measurement measure(const SampleRing &ring, int64_t first, int64_t last)
{
    Measurement result;
    first = std::max(first, ring.oldest());
    last = std::min(last, ring.count());
    if (first >= last)
        return result;
    const SampleSums sums = ring.sums(first, last);
    result.count = sums.count;
    result.range = ring.valueRange(first, last);
    result.mean = double(sums.sum) / double(sums.count);
    result.rms = std::sqrt(double(sums.sumSquares) / double(sums.count));

    const double hysteresis = std::max(1, result.peakToPeak() / HysteresisDivisor);
    const Crossings start{result.mean - hysteresis / 2, result.mean + hysteresis / 2};
    Crossings crossings = start;
    countRaw(ring, std::max(first, last - RawCrossingSpan), last, crossings);
    if (crossings.count < 2 && last - first > RawCrossingSpan) {
        crossings = start;
        countColumns(ring, first, last, crossings);
    }
    if (crossings.count >= 2) {
        result.periods = crossings.count - 1;
        result.firstCrossing = crossings.first;
        result.lastCrossing = crossings.last;
    }
    return result;
}

}
