// SPDX-License-Identifier: GPL-3.0-or-later
#include "ValueCounts.h"

#include "SampleRing.h"

#include <algorithm>
#include <cstring>

namespace {
// A block's row: Values counts of 16 bits.
constexpr int RowBits = 8;
constexpr int64_t RowBytes = int64_t(1) << RowBits;
static_assert(RowBytes == ValueCounts::Values * int64_t(sizeof(uint16_t)), "a row is 128 counts of 16 bits");

int64_t roundUp(int64_t position, int shift)
{
    return ((position + (int64_t(1) << shift) - 1) >> shift) << shift;
}

int64_t roundDown(int64_t position, int shift)
{
    return (position >> shift) << shift;
}

int64_t roundNearest(int64_t position, int shift)
{
    return ((position + (int64_t(1) << (shift - 1))) >> shift) << shift;
}

// The row's 16-bit counts added into out's; the same loop for every row,
// so that it is a few wide adds.
void addRow(const uint8_t *bytes, uint32_t *out)
{
    uint16_t row[ValueCounts::Values];
    std::memcpy(row, bytes, sizeof row);
    for (int v = 0; v < ValueCounts::Values; ++v)
        out[v] += row[v];
}

// Only the counts of range's values: a row's few cache lines of them.
void addSlice(const uint8_t *bytes, uint32_t *out, ValueRange range)
{
    for (int v = range.least; v <= range.greatest; ++v) {
        uint16_t count;
        std::memcpy(&count, bytes + 2 * v, sizeof count);
        out[v] += count;
    }
}

// Below this many values a slice is added value by value.
constexpr int SlicedValues = ValueCounts::Values / 2;
}

ValueCounts::ValueCounts(int capacityBits, int samplesChunkBits)
{
    for (int level = 0; level < 2 && levelShift(level) <= capacityBits; ++level) {
        // A chunk of rows holds those of a chunk of samples, or one row.
        const int shift = levelShift(level);
        m_rows.emplace_back(capacityBits - shift + RowBits, std::max(RowBits, samplesChunkBits - shift + RowBits),
                            Allocation::Site::HistoryCounts);
    }
    m_levelsMade = int(m_rows.size());
    m_levelCount = m_levelsMade;
}

ValueCounts::~ValueCounts() = default;
ValueCounts::ValueCounts(const ValueCounts &other) = default;
ValueCounts::ValueCounts(ValueCounts &&other) noexcept = default;
ValueCounts &ValueCounts::operator=(const ValueCounts &other) = default;
ValueCounts &ValueCounts::operator=(ValueCounts &&other) noexcept = default;

void ValueCounts::add(const uint8_t *values, int64_t count, int64_t countBefore)
{
    for (int64_t at = countBefore, end = countBefore + count; at < end;) {
        const int64_t length = std::min(end - at, FirstBlockMask + 1 - (at & FirstBlockMask));
        // Four tallies in turn: a run of one value does not wait on itself.
        const uint8_t *run = values + (at - countBefore);
        int64_t k = 0;
        for (; k + 4 <= length; k += 4) {
            ++m_open[0][run[k] & (Values - 1)];
            ++m_open[1][run[k + 1] & (Values - 1)];
            ++m_open[2][run[k + 2] & (Values - 1)];
            ++m_open[3][run[k + 3] & (Values - 1)];
        }
        for (; k < length; ++k)
            ++m_open[0][run[k] & (Values - 1)];
        at += length;
        if ((at & FirstBlockMask) == 0)
            closeBlocks(at);
    }
}

bool ValueCounts::store(int level, int64_t block, const std::array<uint16_t, Values> &row)
{
    // A row lies within one chunk: chunks are whole rows.
    uint8_t *bytes = m_rows[size_t(level)].slot(block * RowBytes);
    if (!bytes)
        return false;
    std::memcpy(bytes, row.data(), size_t(RowBytes));
    return true;
}

void ValueCounts::closeBlocks(int64_t count)
{
    std::array<uint16_t, Values> row;
    for (int v = 0; v < Values; ++v)
        row[size_t(v)] = uint16_t(m_open[0][size_t(v)] + m_open[1][size_t(v)] + m_open[2][size_t(v)] + m_open[3][size_t(v)]);
    for (auto &tally : m_open)
        tally.fill(0);
    if (m_levelCount == 0)
        return;
    if (!store(0, (count >> FirstBlockBits) - 1, row)) {
        turnOff(0);
        return;
    }
    if (m_levelCount < 2)
        return;
    for (int v = 0; v < Values; ++v)
        m_openSecond[size_t(v)] = uint16_t(m_openSecond[size_t(v)] + row[size_t(v)]);
    if ((count & ((int64_t(1) << SecondBlockBits) - 1)) != 0)
        return;
    if (!store(1, (count >> SecondBlockBits) - 1, m_openSecond))
        turnOff(1);
    m_openSecond.fill(0);
}

void ValueCounts::turnOff(int level)
{
    for (int l = level; l < m_levelsMade; ++l)
        m_rows[size_t(l)].clear();
    m_levelCount = std::min(m_levelCount, level);
}

void ValueCounts::stopGrowing(int64_t capacity)
{
    // Each level takes the few rows it lacks to cover what the ring keeps;
    // a level that cannot is turned off, and those above it with it.
    for (int level = 0; level < m_levelCount; ++level) {
        ChunkedBytes &rows = m_rows[size_t(level)];
        const int shift = levelShift(level);
        rows.holdAtLeast(((capacity + (int64_t(1) << shift) - 1) >> shift) * RowBytes);
        rows.stopGrowing();
        if (((rows.length() / RowBytes) << shift) < capacity) {
            turnOff(level);
            return;
        }
    }
}

void ValueCounts::clear()
{
    for (ChunkedBytes &rows : m_rows)
        rows.clear();
    for (auto &tally : m_open)
        tally.fill(0);
    m_openSecond.fill(0);
    m_levelCount = m_levelsMade;
}

std::size_t ValueCounts::allocatedBytes() const
{
    std::size_t bytes = 0;
    for (const ChunkedBytes &rows : m_rows)
        bytes += rows.allocatedBytes();
    return bytes;
}

void ValueCounts::addRows(int level, int64_t fromBlock, int64_t toBlock, uint32_t *out, ValueRange range) const
{
    if (range.empty())
        return;
    const bool sliced = range.greatest - range.least + 1 < SlicedValues;
    const ChunkedBytes &rows = m_rows[size_t(level)];
    for (int64_t at = fromBlock * RowBytes, end = toBlock * RowBytes; at < end;) {
        int64_t length = end - at;
        const uint8_t *run = rows.run(at, length);
        for (int64_t r = 0; r < length; r += RowBytes) {
            if (sliced)
                addSlice(run + r, out, range);
            else
                addRow(run + r, out);
        }
        at += length;
    }
}

void ValueCounts::countExact(const ChunkedBytes &samples, int64_t oldest, int64_t count, int64_t a, int64_t b,
                             uint32_t *out, int top, ValueRange range) const
{
    if (a >= b)
        return;
    // Whole blocks of the coarsest level that has one here, then the pieces
    // at the two ends a level finer, and at last their samples. Every block
    // taken lies within the kept samples, so it is closed and its row has
    // not been taken by a newer block.
    for (int level = top; level >= 0; --level) {
        const int shift = levelShift(level);
        const int64_t from = roundUp(a, shift);
        const int64_t to = roundDown(b, shift);
        if (from < to) {
            addRows(level, from >> shift, to >> shift, out, range);
            countExact(samples, oldest, count, a, from, out, level - 1, range);
            countExact(samples, oldest, count, to, b, out, level - 1, range);
            return;
        }
    }
    // What is left lies in at most two first-level blocks. A piece of more
    // than half of a block that is kept whole costs the block's row less the
    // samples of the block outside the piece (the counts wrap around and
    // back): at most half a block of samples a piece. Not where only a slice
    // of the row is read, since the samples taken off may lie outside it.
    const bool wholeRows = range.least == 0 && range.greatest == Values - 1 && m_levelCount > 0;
    for (int64_t piece = a; piece < b;) {
        const int64_t blockFirst = roundDown(piece, FirstBlockBits);
        const int64_t blockEnd = blockFirst + FirstBlockMask + 1;
        const int64_t pieceEnd = std::min(b, blockEnd);
        if (wholeRows && 2 * (pieceEnd - piece) > FirstBlockMask + 1 && blockFirst >= oldest && blockEnd <= count) {
            addRows(0, blockFirst >> FirstBlockBits, (blockFirst >> FirstBlockBits) + 1, out, range);
            takeOff(samples, blockFirst, piece, out);
            takeOff(samples, pieceEnd, blockEnd, out);
        } else {
            for (int64_t at = piece; at < pieceEnd;) {
                int64_t length = pieceEnd - at;
                const uint8_t *run = samples.run(at, length);
                for (int64_t k = 0; k < length; ++k)
                    ++out[run[k] & (Values - 1)];
                at += length;
            }
        }
        piece = pieceEnd;
    }
}

void ValueCounts::takeOff(const ChunkedBytes &samples, int64_t a, int64_t b, uint32_t *out)
{
    for (int64_t at = a; at < b;) {
        int64_t length = b - at;
        const uint8_t *run = samples.run(at, length);
        for (int64_t k = 0; k < length; ++k)
            --out[run[k] & (Values - 1)];
        at += length;
    }
}

bool ValueCounts::columns(const ChunkedBytes &samples, int64_t oldest, int64_t count, int64_t first, int64_t last,
                          int columnCount, ColumnCounts &out) const
{
    if (columnCount <= 0)
        return false;
    const int64_t n = std::max<int64_t>(last - first, 0);
    const int64_t whole = n / columnCount;
    const int64_t rest = n % columnCount;
    int rounded = -1; // the level the edges are rounded to
    for (int level = m_levelCount - 1; level >= 0 && rounded < 0; --level)
        if (whole >= (RoundedBlocks << levelShift(level)))
            rounded = level;
    if (rounded < 0 && whole >= (RoundedBlocks << FirstBlockBits) && m_levelsMade > 0)
        return false; // columns this wide need the counts, and they are off (a ring smaller than a block holds few)
    out.columnCount = columnCount;
    out.roundedBits = rounded >= 0 ? levelShift(rounded) : 0;
    out.counts.assign(size_t(columnCount) * Values, 0);
    out.edges.resize(size_t(columnCount) + 1);
    // The edges as SampleRing::columns places them (see there), clamped to
    // the kept samples, those between columns rounded.
    int64_t end = first;
    int64_t remainder = 0;
    out.edges[0] = std::clamp(first, oldest, count);
    for (int c = 0; c < columnCount; ++c) {
        end += whole;
        remainder += rest;
        if (remainder >= columnCount) {
            remainder -= columnCount;
            ++end;
        }
        int64_t edge = std::clamp(end, oldest, count);
        if (rounded >= 0 && c + 1 < columnCount)
            edge = std::clamp(roundNearest(edge, out.roundedBits), oldest, count);
        out.edges[size_t(c) + 1] = edge;
    }
    const bool within = out.within.size() == size_t(columnCount);
    for (int c = 0; c < columnCount; ++c) {
        ValueRange range{0, Values - 1};
        if (within) {
            range = out.within[size_t(c)];
            if (c > 0)
                range.take(out.within[size_t(c) - 1]);
            if (c + 1 < columnCount)
                range.take(out.within[size_t(c) + 1]);
        }
        countExact(samples, oldest, count, out.edges[size_t(c)], out.edges[size_t(c) + 1],
                   out.counts.data() + size_t(c) * Values, m_levelCount - 1, range);
    }
    return true;
}
