// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"
#include "Raster.h"
#include "SampleRing.h"

#include <cstdint>
#include <vector>

// Where a trace puts a value: the row, in device pixels from the plot's top,
// of value v is bottom - (v - minimum) * pixelsPerUnit.
struct ValueScale
{
    double minimum = 0;
    double pixelsPerUnit = 1;
    double bottom = 0;
    double row(double value) const { return bottom - (value - minimum) * pixelsPerUnit; }
};

// How one trace of a view is drawn over a plot columnCount device pixels
// wide. With ShadedFrom samples in view a column or more, column c holds
// the samples of the c-th of columnCount columns of the view
// (SampleRing::columnCounts) and is drawn shaded by how many of them fall on each value: shades holds
// Raster::ShadedValues shades a column (Raster::shadeColumns), columns the span of
// each column from its least to its greatest sample, and points is empty.
// A value's shade rises with the logarithm of its count, from Raster::LeastShade
// for one sample to FullShade for the column's most frequent value, so that
// a lone sample that differs from a million around it still shows at every
// zoom. With more samples than columns but fewer than that, or where the
// ring's counts are off (SampleRing::columnCounts is false), shades is empty
// and the columns are the least to the greatest of each of
// SampleRing::columns, drawn as spans. Otherwise the samples are joined by
// a polyline as the default view draws them: points holds the kept samples
// in view, the first sample of the view at x = 0 and the last at
// x = columnCount - 1, and columns and shades are empty.
struct TraceShape
{
    // Columns are shaded where they hold this many samples on average; with
    // fewer (a trigger's view of 512 over a few hundred columns), a column's
    // few values would stand apart, so its span is drawn as before.
    static constexpr int64_t ShadedFrom = 16;

    std::vector<ColumnRows> columns;
    std::vector<uint8_t> shades;
    std::vector<uint8_t> valueSpans; // of each shaded column, its least and greatest value (Raster::ShadedTrace)
    std::vector<PointF> points;

    // Replaces the shape by that of the samples [first, last) of ring, drawn
    // over columnCount columns with rows placed by scale. The vectors keep
    // their memory from one call to the next.
    void build(const SampleRing &ring, int64_t first, int64_t last, int columnCount, const ValueScale &scale);

private:
    void shade(const ValueScale &scale);

    std::vector<ValueRange> m_spans;
    std::vector<uint8_t> m_samples;
    ColumnCounts m_counts;
};
