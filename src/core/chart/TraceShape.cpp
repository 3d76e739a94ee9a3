// SPDX-License-Identifier: GPL-3.0-or-later
#include "TraceShape.h"

#include <cstring>

#include <array>
#include <cmath>

namespace {
// log2(n) in steps of 1/2048, exact to the step for n below the table's
// length and from the table's first 12 bits above it (to within 2^-11 of
// the logarithm): a shade has no need of more.
constexpr int LogBits = 11;
constexpr uint32_t LogTableLength = 4096;

const std::array<uint32_t, LogTableLength> LogTable = [] {
    std::array<uint32_t, LogTableLength> made{};
    for (uint32_t k = 1; k < LogTableLength; ++k)
        made[k] = uint32_t(std::lround(std::log2(double(k)) * (1 << LogBits)));
    return made;
}();

// The counts whose shades a column works out before its values.
constexpr uint32_t SmallCounts = 64;

uint32_t log2Steps(uint32_t n)
{
    uint32_t shifted = 0;
    while (n >= LogTableLength) {
        n >>= 1;
        ++shifted;
    }
    return LogTable[n] + (shifted << LogBits);
}
}

namespace {
constexpr uint32_t One = uint32_t(1) << LogBits; // log2(2), of a single sample

// The shade of a count n: log2(n + 1) from LeastShade at one sample,
// perStep a step of the logarithm above it, with 16 bits of fraction.
inline uint8_t shadeOf(uint32_t n, uint32_t perStep)
{
    const uint32_t strength = Raster::LeastShade + (((log2Steps(n + 1) - One) * perStep + 0x8000) >> 16);
    return n ? uint8_t(std::min<uint32_t>(strength, Raster::FullShade)) : uint8_t(0);
}
}

void TraceShape::shade(const ValueScale &scale)
{
    const int columnCount = m_counts.columnCount;
    columns.assign(size_t(columnCount), ColumnRows{});
    shades.resize(size_t(columnCount) * Raster::ShadedValues);
    valueSpans.resize(size_t(columnCount) * 2);
    for (int c = 0; c < columnCount; ++c) {
        const uint32_t *counts = m_counts.count(c);
        uint8_t *shade = shades.data() + size_t(c) * Raster::ShadedValues;
        std::fill_n(shade, Raster::ShadedValues, uint8_t(0));
        valueSpans[2 * size_t(c)] = uint8_t(Raster::ShadedValues);
        valueSpans[2 * size_t(c) + 1] = 0;
        int least = 0;
        while (least < Raster::ShadedValues && !counts[least])
            ++least;
        if (least == Raster::ShadedValues)
            continue; // no sample
        int greatest = Raster::ShadedValues - 1;
        while (!counts[greatest])
            --greatest;
        uint32_t most = 0;
        for (int v = least; v <= greatest; ++v)
            most = std::max(most, counts[v]);
        valueSpans[2 * size_t(c)] = uint8_t(least);
        valueSpans[2 * size_t(c) + 1] = uint8_t(greatest);
        // log2(n + 1) from LeastShade at one sample to FullShade at the
        // most; all full where none is more frequent than another.
        const uint32_t above = log2Steps(most + 1) - One;
        if (above == 0) {
            for (int v = least; v <= greatest; ++v)
                shade[v] = counts[v] ? Raster::FullShade : uint8_t(0);
        } else {
            const uint32_t perStep = (uint32_t(Raster::FullShade - Raster::LeastShade) << 16) / above; // 16 bits of fraction
            // A column of a wide range of values: the shades of its counts
            // up to the most (at most SmallCounts of them) worked out once.
            const uint32_t known = std::min(most + 1, SmallCounts);
            if (greatest - least < int(2 * known)) {
                for (int v = least; v <= greatest; ++v)
                    shade[v] = shadeOf(counts[v], perStep);
            } else {
                std::array<uint8_t, SmallCounts> small;
                for (uint32_t n = 0; n < known; ++n)
                    small[n] = shadeOf(n, perStep);
                for (int v = least; v <= greatest; ++v) {
                    const uint32_t n = counts[v];
                    shade[v] = n < known ? small[n] : shadeOf(n, perStep);
                }
            }
        }
        columns[size_t(c)] = {scale.row(greatest), scale.row(least)};
    }
}

void TraceShape::build(const SampleRing &ring, int64_t first, int64_t last, int columnCount, const ValueScale &scale)
{
    columns.clear();
    points.clear();
    const int64_t width = last - first;
    if (columnCount <= 0 || width <= 0)
        return;
    shades.clear();
    valueSpans.clear();
    if (width >= ShadedFrom * int64_t(columnCount) && ring.columnCounts(first, last, columnCount, m_counts)) {
        shade(scale);
        return;
    }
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
