// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleRing.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr int MaxCapacityBits = 32;
constexpr int MaxChunkCountBits = 16;

int clampChunkBits(int chunkBits, int capacityBits)
{
    return std::clamp(chunkBits, std::max(0, capacityBits - MaxChunkCountBits), capacityBits);
}
}

ChunkedBytes::ChunkedBytes(int lengthBits, int chunkBits, Allocation::Site site)
    : m_chunkBits(std::min(chunkBits, lengthBits)),
      m_chunkMask((int64_t(1) << m_chunkBits) - 1),
      m_fullCount(size_t(1) << (lengthBits - m_chunkBits)),
      m_indexMask(int64_t(m_fullCount) - 1),
      m_site(site),
      m_chunks(m_fullCount),
      m_length(int64_t(m_fullCount) << m_chunkBits)
{
}

bool ChunkedBytes::allocate(std::vector<uint8_t> &chunk, int64_t number)
{
    if (!m_growing || !Allocation::resize(chunk, size_t(m_chunkMask + 1), m_site))
        return false;
    m_allocatedBytes += chunk.size();
    m_newestChunk = std::max(m_newestChunk, number);
    return true;
}

void ChunkedBytes::holdAtLeast(int64_t bytes)
{
    const int64_t chunkLength = m_chunkMask + 1;
    while (m_growing && int64_t(m_allocatedBytes) < bytes && int64_t(m_allocatedBytes) < length()) {
        const int64_t number = m_newestChunk + 1;
        std::vector<uint8_t> &chunk = m_chunks[index(number * chunkLength)];
        if (!chunk.empty() || !allocate(chunk, number))
            return;
    }
}

void ChunkedBytes::stopGrowing()
{
    if (!m_growing)
        return;
    m_growing = false;
    const size_t total = m_chunks.size();
    const size_t held = size_t(std::count_if(m_chunks.begin(), m_chunks.end(),
                                             [](const std::vector<uint8_t> &chunk) { return !chunk.empty(); }));
    if (held == total)
        return; // the whole ring: it goes on as it was
    if (held == 0) {
        m_length = 0; // every chunk empty, and none is allocated again
        return;
    }
    // The held chunks are to stand for the chunk numbers newest - held + 1
    // .. newest, number n at n modulo held. Those numbers now stand at
    // n modulo total, a run of held places from first on (with wrapping). A
    // place of the run whose chunk was passed over, never allocated, takes
    // a chunk held outside the run: it holds no byte kept.
    const int64_t firstNumber = m_newestChunk - int64_t(held) + 1;
    const size_t first = size_t(firstNumber) & (total - 1);
    const auto inRun = [&](size_t place) { return (place + total - first) % total < held; };
    size_t spare = 0;
    for (size_t i = 0; i < held; ++i) {
        std::vector<uint8_t> &chunk = m_chunks[(first + i) % total];
        if (!chunk.empty())
            continue;
        while (inRun(spare) || m_chunks[spare].empty())
            ++spare;
        chunk.swap(m_chunks[spare++]);
    }
    // The run to the front, number firstNumber + i at i; then number n to n
    // modulo held. Chunks are swapped, never copied.
    std::rotate(m_chunks.begin(), m_chunks.begin() + std::ptrdiff_t(first), m_chunks.end());
    const size_t shift = size_t(firstNumber % int64_t(held));
    std::rotate(m_chunks.begin(), m_chunks.begin() + std::ptrdiff_t((held - shift) % held),
                m_chunks.begin() + std::ptrdiff_t(held));
    m_chunks.resize(held); // only empty ones dropped: nothing allocated
    m_indexMask = (held & (held - 1)) == 0 ? int64_t(held) - 1 : -1;
    m_length = int64_t(held) << m_chunkBits;
}

void ChunkedBytes::clear()
{
    for (std::vector<uint8_t> &chunk : m_chunks)
        std::vector<uint8_t>().swap(chunk);
    // Within the capacity the vector had: nothing allocated.
    m_chunks.resize(m_fullCount);
    m_indexMask = int64_t(m_fullCount) - 1;
    m_length = int64_t(m_fullCount) << m_chunkBits;
    m_allocatedBytes = 0;
    m_growing = true;
    m_newestChunk = -1;
}

SampleRing::SampleRing(int capacityBits, int chunkBits)
    : m_capacityBits(std::clamp(capacityBits, 0, MaxCapacityBits)),
      m_capacity(int64_t(1) << m_capacityBits),
      m_samples(m_capacityBits, clampChunkBits(chunkBits, m_capacityBits), Allocation::Site::HistorySamples),
      m_sums(m_capacityBits, clampChunkBits(chunkBits, m_capacityBits)),
      m_counts(m_capacityBits, clampChunkBits(chunkBits, m_capacityBits))
{
    const int samplesChunkBits = clampChunkBits(chunkBits, m_capacityBits);
    for (int shift = FirstBlockBits; shift <= m_capacityBits; shift += FanOutBits) {
        // A level's chunks hold the summary of a chunk of samples, and at
        // least the blocks that make one block of the level above.
        m_levels.emplace_back(shift, m_capacityBits - shift, std::max(FanOutBits, samplesChunkBits - shift));
    }
    m_levelCount = m_levels.size();
}

void SampleRing::stopGrowing()
{
    if (!m_samples.isGrowing())
        return;
    m_samples.stopGrowing();
    // A level must hold the entry of every closed block that holds a kept
    // sample: at most capacity / block size of them, rounded up. Its chunks
    // lag behind those of the samples (a coarse level's one chunk covers
    // many of theirs), so it takes what it lacks, a few bytes; what it then
    // holds bounds the samples kept.
    int64_t capacity = m_samples.length();
    for (size_t i = 0; i < m_levelCount; ++i) {
        Level &level = m_levels[i];
        const int64_t blockLength = int64_t(1) << level.shift;
        level.spans.holdAtLeast(2 * ((capacity + blockLength - 1) / blockLength));
        level.spans.stopGrowing();
        const int64_t entries = level.spans.length() / 2;
        if (entries == 0) {
            // No chunk of this level could be had, and none of those above
            // was ever written: the levels below answer for them.
            m_levelCount = i;
            break;
        }
        capacity = std::min(capacity, entries << level.shift);
    }
    m_capacity = std::min(m_capacity, m_sums.stopGrowing(capacity));
    m_counts.stopGrowing(m_capacity);
}

void SampleRing::clear()
{
    m_capacity = int64_t(1) << m_capacityBits;
    m_count = 0;
    m_samples.clear();
    m_sums.clear();
    for (Level &level : m_levels) {
        level.spans.clear();
        level.open = ValueRange{};
    }
    m_levelCount = m_levels.size();
    m_counts.clear();
}

void SampleRing::addShort(int64_t index, uint8_t value)
{
    stopGrowing();
    if (uint8_t *slot = m_samples.slot(index))
        *slot = value;
}

void SampleRing::closeBlocks()
{
    for (size_t i = 0; i < m_levelCount; ++i) {
        Level &level = m_levels[i];
        const int64_t blocksDone = m_count >> level.shift;
        const ValueRange closed = level.open;
        // An entry's two bytes lie in one chunk (of an even length).
        uint8_t *pair = level.spans.slot(2 * (blocksDone - 1));
        if (!pair) {
            stopGrowing();
            if (i >= m_levelCount)
                break; // the level held nothing: it is dropped
            pair = level.spans.slot(2 * (blocksDone - 1));
        }
        pair[0] = closed.least;
        pair[1] = closed.greatest;
        level.open = ValueRange{};
        if (i + 1 == m_levelCount)
            break;
        Level &above = m_levels[i + 1];
        above.open.take(closed);
        if ((m_count & ((int64_t(1) << above.shift) - 1)) != 0)
            break; // the block of the level above goes on
    }
}

void SampleRing::add(const uint8_t *values, int64_t count)
{
    if (count <= 0)
        return;
    for (int64_t done = 0; done < count;) {
        int64_t length = count - done;
        uint8_t *run = m_samples.writableRun(m_count + done, length);
        if (!run) {
            stopGrowing();
            run = m_samples.writableRun(m_count + done, length);
            if (!run)
                break; // the ring keeps no sample
        }
        std::memcpy(run, values + done, size_t(length));
        done += length;
    }
    m_sums.add(values, count, m_count, [this] { stopGrowing(); });
    m_counts.add(values, count, m_count);
    // Each piece fills the first level's open block at most to its end,
    // while there is a summary (a ring that stopped growing may drop it).
    const int64_t countAfter = m_count + count;
    const uint8_t *end = values + count;
    while (values < end && m_levelCount > 0) {
        const int64_t toBlockEnd = FirstBlockMask + 1 - (m_count & FirstBlockMask);
        const int64_t length = std::min<int64_t>(toBlockEnd, end - values);
        uint8_t least = m_levels[0].open.least;
        uint8_t greatest = m_levels[0].open.greatest;
        for (int64_t k = 0; k < length; ++k) {
            least = std::min(least, values[k]);
            greatest = std::max(greatest, values[k]);
        }
        m_levels[0].open.least = least;
        m_levels[0].open.greatest = greatest;
        values += length;
        m_count += length;
        if ((m_count & FirstBlockMask) == 0)
            closeBlocks();
    }
    m_count = countAfter;
}

void SampleRing::skip(int64_t count)
{
    if (count <= 0)
        return;
    m_count += count;
    m_sums.skip(m_count);
    // The blocks being filled now hold skipped samples, and a block that
    // holds one is never read; but a block that starts here holds none, so
    // every level starts afresh.
    for (Level &level : m_levels)
        level.open = ValueRange{};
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
void takeEntries(const ChunkedBytes &bytes, int64_t from, int64_t to, ValueRange &result)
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

void SampleRing::scan(size_t level, int64_t from, int64_t to, ValueRange &result) const
{
    if (level == 0)
        takeEntries<1>(m_samples, from, to, result);
    else
        takeEntries<2>(m_levels[level - 1].spans, from, to, result);
}

ValueRange SampleRing::entry(size_t level, int64_t block) const
{
    int64_t length = 2;
    const uint8_t *pair = m_levels[level - 1].spans.run(2 * block, length);
    ValueRange result;
    result.least = pair[0];
    result.greatest = pair[1];
    return result;
}

namespace {
// Whether span holds every value of inner.
bool holds(const ValueRange &span, const ValueRange &inner)
{
    return span.least <= inner.least && inner.greatest <= span.greatest;
}

int64_t roundUp(int64_t position, int shift)
{
    return ((position + (int64_t(1) << shift) - 1) >> shift) << shift;
}

int64_t roundDown(int64_t position, int shift)
{
    return (position >> shift) << shift;
}

// Columns worked out together, a level at a time: the memory reads of
// neighbouring columns then overlap, and the state of a batch stays small.
constexpr int ColumnBatch = 64;
}

void SampleRing::refine(size_t level, ColumnWork &column) const
{
    // A column takes whole blocks of the coarsest level that fits, then, at
    // each end, the whole blocks of each finer level that the blocks above
    // left: fewer than a block of the level above, per level and end.
    const int shift = levelShift(level);
    if (!column.started) {
        const int64_t from = roundUp(column.first, shift);
        const int64_t to = roundDown(column.last, shift);
        if (from >= to)
            return; // no whole block of this level in the column
        scan(level, from >> shift, to >> shift, *column.span);
        column.started = true;
        column.leftEnd = from;
        column.rightStart = to;
        column.left = column.first < from;
        column.right = to < column.last;
    } else {
        if (column.left) {
            const int64_t from = roundUp(column.first, shift);
            scan(level, from >> shift, column.leftEnd >> shift, *column.span);
            column.leftEnd = from;
            column.left = column.first < from;
        }
        if (column.right) {
            const int64_t to = roundDown(column.last, shift);
            scan(level, column.rightStart >> shift, to >> shift, *column.span);
            column.rightStart = to;
            column.right = to < column.last;
        }
    }
    // A piece left lies within one block of this level. When that block's
    // least and greatest lie within what the column holds already, the piece
    // adds nothing: the finer levels are not read for it. Where the samples
    // vary, this is most columns' two ends. The block at the left end is
    // closed; where it begins before the oldest kept sample, its entry also
    // holds samples overwritten since, and so never drops what it should
    // not. The block at the right end may still be filling, its entry then
    // that of a block long gone: it is read only once closed.
    const int64_t size = int64_t(1) << shift;
    if (column.left && holds(*column.span, entry(level, (column.leftEnd >> shift) - 1)))
        column.left = false;
    if (column.right && column.rightStart + size <= m_count && holds(*column.span, entry(level, column.rightStart >> shift)))
        column.right = false;
}

SampleSums SampleRing::sums(int64_t first, int64_t last) const
{
    return m_sums.sums(m_samples, std::max(first, oldest()), std::min(last, m_count), m_count);
}

ValueRange SampleRing::valueRange(int64_t first, int64_t last) const
{
    ValueRange result;
    columns(first, last, &result, 1);
    return result;
}

bool SampleRing::columnCounts(int64_t first, int64_t last, int columnCount, ColumnCounts &out) const
{
    // Columns wide enough to be counted from the coarser blocks read only
    // the slice of each row of counts their values can lie in: the spans of
    // the columns as columns splits them, which the summary gives at little
    // cost, bound them.
    if (columnCount > 0 && (last - first) / columnCount >= (ValueCounts::RoundedBlocks << ValueCounts::SecondBlockBits)) {
        out.within.resize(size_t(columnCount));
        columns(first, last, out.within.data(), columnCount);
    } else {
        out.within.clear();
    }
    return m_counts.columns(m_samples, oldest(), m_count, first, last, columnCount, out);
}

void SampleRing::columns(int64_t first, int64_t last, ValueRange *out, int columnCount) const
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
    int64_t end = first;
    int64_t remainder = 0;
    int64_t columnFirst = std::clamp(first, keptFirst, m_count);
    std::array<ColumnWork, ColumnBatch> work;
    for (int batchFirst = 0; batchFirst < columnCount; batchFirst += ColumnBatch) {
        const int batch = std::min(ColumnBatch, columnCount - batchFirst);
        int64_t widest = 0;
        for (int i = 0; i < batch; ++i) {
            end += whole;
            remainder += rest;
            if (remainder >= columnCount) {
                remainder -= columnCount;
                ++end;
            }
            const int64_t columnLast = std::clamp(end, keptFirst, m_count);
            ValueRange *span = out + batchFirst + i;
            *span = ValueRange{};
            // A column of no kept sample is done before it starts.
            work[size_t(i)] = {columnFirst, columnLast, span, columnFirst >= columnLast, false, false, 0, 0};
            widest = std::max(widest, columnLast - columnFirst);
            columnFirst = columnLast;
        }
        size_t top = m_levelCount;
        while (top > 0 && (int64_t(1) << levelShift(top)) > widest)
            --top; // no column holds a whole block of that level
        for (size_t level = top + 1; level-- > 0;) {
            for (int i = 0; i < batch; ++i) {
                if (!work[size_t(i)].done())
                    refine(level, work[size_t(i)]);
            }
        }
    }
}

std::size_t SampleRing::allocatedBytes() const
{
    std::size_t bytes = m_samples.allocatedBytes() + m_sums.allocatedBytes();
    for (const Level &level : m_levels)
        bytes += level.spans.allocatedBytes();
    return bytes + m_counts.allocatedBytes();
}
