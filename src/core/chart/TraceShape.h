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
// wide. With more samples in view than columns, column c spans the least to
// the greatest of the samples that fall in it (SampleRing::columns), so that
// a lone sample that differs from a million around it still shows at every
// zoom: columns holds one entry a column and points is empty. Otherwise the
// samples are joined by a polyline as the default view draws them: points
// holds the kept samples in view, the first sample of the view at x = 0 and
// the last at x = columnCount - 1, and columns is empty.
struct TraceShape
{
    std::vector<ColumnRows> columns;
    std::vector<PointF> points;

    // Replaces the shape by that of the samples [first, last) of ring, drawn
    // over columnCount columns with rows placed by scale. The vectors keep
    // their memory from one call to the next.
    void build(const SampleRing &ring, int64_t first, int64_t last, int columnCount, const ValueScale &scale);

private:
    std::vector<ValueRange> m_spans;
    std::vector<uint8_t> m_samples;
};
