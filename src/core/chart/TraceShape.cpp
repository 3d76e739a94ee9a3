// SPDX-License-Identifier: GPL-3.0-or-later
#include "TraceShape.h"

void TraceShape::build(const SampleRing &ring, int64_t first, int64_t last, int columnCount, const ValueScale &scale)
{
    columns.clear();
    points.clear();
    const int64_t width = last - first;
    if (columnCount <= 0 || width <= 0)
        return;
    if (width > columnCount) {
        m_spans.resize(size_t(columnCount));
        ring.columns(first, last, m_spans.data(), columnCount);
        columns.resize(size_t(columnCount));
        for (size_t c = 0; c < m_spans.size(); ++c) {
            if (!m_spans[c].empty())
                columns[c] = {scale.row(m_spans[c].greatest), scale.row(m_spans[c].least)};
        }
        return;
    }
    const int64_t firstKept = ring.read(first, last, m_samples);
    // The view's samples from its left edge to its right edge; a view of one
    // sample stands at the right edge, where the newest stands.
    const int64_t across = columnCount - 1;
    points.reserve(m_samples.size());
    for (size_t i = 0; i < m_samples.size(); ++i) {
        const int64_t at = firstKept - first + int64_t(i);
        // Exact at both ends: the last sample at across itself.
        const double x = width > 1 ? double(at * across) / double(width - 1) : double(across);
        points.push_back({x, scale.row(m_samples[i])});
    }
}
