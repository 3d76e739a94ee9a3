// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleRing.h"

#include <algorithm>

namespace {
constexpr int MaxCapacityBits = 32;
constexpr int MaxChunkCountBits = 16;

int clampChunkBits(int chunkBits, int capacityBits)
{
    return std::clamp(chunkBits, std::max(0, capacityBits - MaxChunkCountBits), capacityBits);
}
}

ChunkedBytes::ChunkedBytes(int lengthBits, int chunkBits)
    : m_lengthMask((int64_t(1) << lengthBits) - 1),
      m_chunkBits(std::min(chunkBits, lengthBits)),
      m_chunkMask((int64_t(1) << m_chunkBits) - 1),
      m_chunks(size_t(1) << (lengthBits - m_chunkBits))
{
}

void ChunkedBytes::allocate(std::vector<uint8_t> &chunk)
{
    chunk.resize(size_t(m_chunkMask + 1));
    m_allocatedBytes += chunk.size();
}

SampleRing::SampleRing(int capacityBits, int chunkBits)
    : m_capacityBits(std::clamp(capacityBits, 0, MaxCapacityBits)),
      m_capacity(int64_t(1) << m_capacityBits),
      m_samples(m_capacityBits, clampChunkBits(chunkBits, m_capacityBits))
{
    const int samplesChunkBits = clampChunkBits(chunkBits, m_capacityBits);
    for (int shift = FirstBlockBits; shift <= m_capacityBits; shift += FanOutBits) {
        // A level's chunks hold the summary of a chunk of samples, and at
        // least the blocks that make one block of the level above.
        m_levels.emplace_back(shift, m_capacityBits - shift, std::max(FanOutBits, samplesChunkBits - shift));
    }
}

void SampleRing::closeBlocks()
{
    for (size_t i = 0; i < m_levels.size(); ++i) {
        Level &level = m_levels[i];
        const int64_t blocksDone = m_count >> level.shift;
        const SampleSpan closed = level.open;
        level.spans.slot(2 * (blocksDone - 1)) = closed.least;
        level.spans.slot(2 * (blocksDone - 1) + 1) = closed.greatest;
        level.open = SampleSpan{};
        if (i + 1 == m_levels.size())
            break;
        Level &above = m_levels[i + 1];
        above.open.take(closed);
        if ((m_count & ((int64_t(1) << above.shift) - 1)) != 0)
            break; // the block of the level above goes on
    }
}

void SampleRing::skip(int64_t count)
{
    if (count <= 0)
        return;
    m_count += count;
    // The blocks being filled now hold skipped samples, and a block that
    // holds one is never read; but a block that starts here holds none, so
    // every level starts afresh.
    for (Level &level : m_levels)
        level.open = SampleSpan{};
}

int SampleRing::at(int64_t index) const
{
    if (index < oldest() || index >= m_count)
        return NoSample;
    int64_t length = 1;
    return *m_samples.run(index, length);
}

int64_t SampleRing::read(int64_t first, int64_t last, std::vector<uint8_t> &out) const
{
    first = std::max(first, oldest());
    last = std::min(last, m_count);
    out.clear();
    for (int64_t at = first; at < last;) {
        int64_t length = last - at;
        const uint8_t *run = m_samples.run(at, length);
        out.insert(out.end(), run, run + length);
        at += length;
    }
    return first;
}

namespace {
// Takes the least of every Stride-th byte from run[0] and the greatest of
// every Stride-th from run[Stride - 1]: samples (Stride 1) or the summary's
// least-greatest pairs (Stride 2).
template <int Stride>
void takeRun(const uint8_t *run, int64_t length, uint8_t &least, uint8_t &greatest)
{
    for (int64_t k = 0; k < length; k += Stride) {
        least = std::min(least, run[k]);
        greatest = std::max(greatest, run[k + Stride - 1]);
    }
}

template <int Stride>
void takeEntries(const ChunkedBytes &bytes, int64_t from, int64_t to, SampleSpan &result)
{
    uint8_t least = result.least;
    uint8_t greatest = result.greatest;
    for (from *= Stride, to *= Stride; from < to;) {
        int64_t length = to - from;
        const uint8_t *run = bytes.run(from, length);
        takeRun<Stride>(run, length, least, greatest);
        from += length;
    }
    result.least = least;
    result.greatest = greatest;
}
}

void SampleRing::scan(size_t level, int64_t from, int64_t to, SampleSpan &result) const
{
    if (level == 0)
        takeEntries<1>(m_samples, from, to, result);
    else
        takeEntries<2>(m_levels[level - 1].spans, from, to, result);
}

bool SampleRing::takeLevel(size_t level, int64_t first, int64_t last, SampleSpan &result) const
{
    // [first, last) is taken as whole blocks of the coarsest level that fits
    // and, at each end, the entries of the levels below that no block of the
    // level above covers: at most two blocks of the level above a level.
    const int shift = level == 0 ? 0 : m_levels[level - 1].shift;
    const int64_t from = ((first + (int64_t(1) << shift) - 1) >> shift) << shift;
    const int64_t to = (last >> shift) << shift;
    if (from >= to)
        return false; // all taken at the levels below
    if (level == m_levels.size()) {
        scan(level, from >> shift, to >> shift, result);
        return false;
    }
    const int parentShift = m_levels[level].shift;
    const int64_t parentFirst = ((first + (int64_t(1) << parentShift) - 1) >> parentShift) << parentShift;
    const int64_t parentLast = (last >> parentShift) << parentShift;
    if (parentFirst >= parentLast) {
        scan(level, from >> shift, to >> shift, result);
        return false;
    }
    scan(level, from >> shift, parentFirst >> shift, result);
    scan(level, parentLast >> shift, to >> shift, result);
    return true;
}

SampleSpan SampleRing::span(int64_t first, int64_t last) const
{
    first = std::max(first, oldest());
    last = std::min(last, m_count);
    SampleSpan result;
    for (size_t level = 0; takeLevel(level, first, last, result); ++level) {
    }
    return result;
}

void SampleRing::columns(int64_t first, int64_t last, SampleSpan *out, int columnCount) const
{
    if (columnCount <= 0)
        return;
    const int64_t n = std::max<int64_t>(last - first, 0);
    // Column c ends at first + floor((c + 1) * n / columnCount), which is
    // first + (c + 1) * whole + floor((c + 1) * rest / columnCount): the
    // second part grows by one each time rest has been added columnCount
    // times, so no product overflows and no division is needed.
    const int64_t whole = n / columnCount;
    const int64_t rest = n % columnCount;
    const int64_t keptFirst = oldest();
    std::fill(out, out + columnCount, SampleSpan{});
    // A level at a time over all columns rather than a column at a time:
    // the memory reads of neighbouring columns then overlap.
    for (size_t level = 0, more = 1; more; ++level) {
        more = 0;
        int64_t end = first;
        int64_t remainder = 0;
        int64_t columnFirst = std::clamp(first, keptFirst, m_count);
        for (int c = 0; c < columnCount; ++c) {
            end += whole;
            remainder += rest;
            if (remainder >= columnCount) {
                remainder -= columnCount;
                ++end;
            }
            const int64_t columnLast = std::clamp(end, keptFirst, m_count);
            more |= size_t(takeLevel(level, columnFirst, columnLast, out[c]));
            columnFirst = columnLast;
        }
    }
}

std::size_t SampleRing::allocatedBytes() const
{
    std::size_t bytes = m_samples.allocatedBytes();
    for (const Level &level : m_levels)
        bytes += level.spans.allocatedBytes();
    return bytes;
}
