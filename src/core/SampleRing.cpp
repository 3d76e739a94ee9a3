// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleRing.h"

#include <algorithm>

namespace {
constexpr int MaxCapacityBits = 40;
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
      m_samples(m_capacityBits, std::clamp(chunkBits, 0, m_capacityBits))
{
    const int samplesChunkBits = std::clamp(chunkBits, 0, m_capacityBits);
    for (int shift = FanOutBits; shift <= m_capacityBits; shift += FanOutBits) {
        // A level's chunks hold the summary of a chunk of samples, and at
        // least one whole block of the level above.
        m_levels.emplace_back(m_capacityBits - shift, std::max(FanOutBits, samplesChunkBits - shift));
    }
}

void SampleRing::closeBlocks()
{
    for (size_t i = 0; i < m_levels.size(); ++i) {
        Level &level = m_levels[i];
        const int shift = FanOutBits * int(i + 1);
        const int64_t blocksDone = m_count >> shift;
        level.least.slot(blocksDone - 1) = level.open.least;
        level.greatest.slot(blocksDone - 1) = level.open.greatest;
        if (i + 1 < m_levels.size())
            m_levels[i + 1].open.take(level.open);
        level.open = SampleSpan{};
        if ((blocksDone & FanOutMask) != 0)
            break; // the block of the level above goes on
    }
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

void SampleRing::scan(size_t level, int64_t from, int64_t to, SampleSpan &result) const
{
    uint8_t least = result.least;
    uint8_t greatest = result.greatest;
    while (from < to) {
        int64_t length = to - from;
        const uint8_t *leastRun;
        const uint8_t *greatestRun;
        if (level == 0) {
            leastRun = greatestRun = m_samples.run(from, length);
        } else {
            leastRun = m_levels[level - 1].least.run(from, length);
            greatestRun = m_levels[level - 1].greatest.run(from, length);
        }
        for (int64_t k = 0; k < length; ++k) {
            least = std::min(least, leastRun[k]);
            greatest = std::max(greatest, greatestRun[k]);
        }
        from += length;
    }
    result.least = least;
    result.greatest = greatest;
}

SampleSpan SampleRing::span(int64_t first, int64_t last) const
{
    first = std::max(first, oldest());
    last = std::min(last, m_count);
    SampleSpan result;
    // Whole blocks of the coarsest level that fits, and the ends that no
    // block of it covers from the levels below: at most two blocks' worth
    // of entries a level at each end.
    for (size_t level = 0; first < last; ++level) {
        const int shift = FanOutBits * int(level);
        if (level == m_levels.size()) {
            scan(level, first >> shift, last >> shift, result);
            break;
        }
        const int parentShift = shift + FanOutBits;
        const int64_t parentFirst = ((first + (int64_t(1) << parentShift) - 1) >> parentShift) << parentShift;
        const int64_t parentLast = (last >> parentShift) << parentShift;
        if (parentFirst >= parentLast) {
            scan(level, first >> shift, last >> shift, result);
            break;
        }
        scan(level, first >> shift, parentFirst >> shift, result);
        scan(level, parentLast >> shift, last >> shift, result);
        first = parentFirst;
        last = parentLast;
    }
    return result;
}

void SampleRing::columns(int64_t first, int64_t last, SampleSpan *out, int columnCount) const
{
    if (columnCount <= 0)
        return;
    const int64_t n = std::max<int64_t>(last - first, 0);
    // floor(c * n / columnCount) without overflow: c * whole + floor(c * rest / columnCount).
    const int64_t whole = n / columnCount;
    const int64_t rest = n % columnCount;
    int64_t columnFirst = first;
    for (int c = 0; c < columnCount; ++c) {
        const int64_t next = c + 1;
        const int64_t columnLast = first + next * whole + next * rest / columnCount;
        out[c] = span(columnFirst, columnLast);
        columnFirst = columnLast;
    }
}

std::size_t SampleRing::allocatedBytes() const
{
    std::size_t bytes = m_samples.allocatedBytes();
    for (const Level &level : m_levels)
        bytes += level.least.allocatedBytes() + level.greatest.allocatedBytes();
    return bytes;
}
