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
    const double step = width > 1 ? double(columnCount - 1) / double(width - 1) : 0;
    const double offset = width > 1 ? 0 : double(columnCount - 1);
    points.reserve(m_samples.size());
    for (size_t i = 0; i < m_samples.size(); ++i)
        points.push_back({offset + double(firstKept - first + int64_t(i)) * step, scale.row(m_samples[i])});
}
