// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class ChunkedBytes;

// The least and the greatest of a run of samples. A run without samples has
// its least above its greatest.
struct ValueRange
{
    uint8_t least = 255;
    uint8_t greatest = 0;

    bool empty() const { return least > greatest; }
    void take(uint8_t value)
    {
        least = value < least ? value : least;
        greatest = value > greatest ? value : greatest;
    }
    void take(const ValueRange &other)
    {
        least = other.least < least ? other.least : least;
        greatest = other.greatest > greatest ? other.greatest : greatest;
    }
    bool operator==(const ValueRange &other) const
    {
        return least == other.least && greatest == other.greatest;
    }
};

// How often each value occurs in each column of a view (ValueCounts::columns):
// column c holds the kept samples [edges[c], edges[c + 1]), and count(c)[v]
// is the number of them that are v.
struct ColumnCounts
{
    static constexpr int Values = 128;

    int columnCount = 0;
    std::vector<uint32_t> counts; // columnCount rows of Values
    std::vector<int64_t> edges;   // columnCount + 1
    // The log2 of the blocks the edges between two columns were rounded to
    // (to the nearest edge of a block), 0 where they are exact.
    int roundedBits = 0;
    // Where not empty, the span of each column as SampleRing::columns splits
    // the view: the values of a column rounded to blocks lie within those of
    // it and the columns either side, and only that slice of each row of
    // counts is added.
    std::vector<ValueRange> within;

    const uint32_t *count(int column) const { return counts.data() + std::size_t(column) * Values; }
};

// The counts of each value 0..127 among a ring's samples (SampleRing owns
// and feeds it), block by block: for each block of 2^FirstBlockBits samples,
// and for each of 2^SecondBlockBits, 128 counts of 16 bits, in chunks taken
// as the ring fills. That is a quarter of a byte a sample and a
// thirty-second: 9/32 of a byte, 4.5 MiB for a ring of 16,777,216 samples.
// With them the counts of a column of any width cost a few rows of counts,
// not a read of its samples.
//
// Samples passed over (SampleRing::skip) need nothing of them: the blocks
// they end in are never read whole, and every block after starts afresh.
//
// A chunk of counts that cannot be had turns the counts off (their memory
// given back): the ring goes on as before without them, and columns answers
// false for a view whose columns would need them, until the ring is
// cleared. When the ring stops growing the counts stop with it, and are
// turned off if the chunks they then hold do not cover what the ring keeps.
class ValueCounts
{
public:
    static constexpr int Values = ColumnCounts::Values;
    static constexpr int FirstBlockBits = 10;
    // Eight first blocks: a count still fits in 16 bits.
    static constexpr int SecondBlockBits = 13;
    // Where every column of a view holds at least this many blocks of a
    // level, the edges between columns are rounded to that level's blocks:
    // each moves by at most half a block, a quarter of a column.
    static constexpr int64_t RoundedBlocks = 2;

    // For a ring of 2^capacityBits samples in chunks of 2^samplesChunkBits.
    ValueCounts(int capacityBits, int samplesChunkBits);
    ~ValueCounts();
    ValueCounts(const ValueCounts &other);
    ValueCounts(ValueCounts &&other) noexcept;
    ValueCounts &operator=(const ValueCounts &other);
    ValueCounts &operator=(ValueCounts &&other) noexcept;

    // Takes in the sample that brings the ring's count to countAfter.
    void add(uint8_t value, int64_t countAfter)
    {
        ++m_open[0][value & (Values - 1)];
        if ((countAfter & FirstBlockMask) == 0)
            closeBlocks(countAfter);
    }
    // Takes in count samples after the ring's first countBefore.
    void add(const uint8_t *values, int64_t count, int64_t countBefore);
    // The ring stopped growing and keeps capacity samples.
    void stopGrowing(int64_t capacity);
    // Back to new, on again, their memory given back. Allocates nothing.
    void clear();
    bool isOn() const { return m_levelCount > 0; }
    std::size_t allocatedBytes() const;

    // Splits [first, last) into columnCount columns as SampleRing::columns
    // does, and counts the kept samples (those of [oldest, count), in
    // samples) of each into out. Where every column holds at least
    // RoundedBlocks blocks of a level, the edges between columns are rounded
    // to the nearest edges of that level's blocks, and each column costs its
    // rows of counts; otherwise the edges are exact and a column costs its
    // whole first-level blocks and its samples outside them. The view's two
    // ends stay exact. false, with out as it was, when the columns are that
    // wide but the counts are off.
    bool columns(const ChunkedBytes &samples, int64_t oldest, int64_t count, int64_t first, int64_t last,
                 int columnCount, ColumnCounts &out) const;

private:
    static constexpr int64_t FirstBlockMask = (int64_t(1) << FirstBlockBits) - 1;

    // After the sample that brought the ring's count to count, a multiple of
    // 2^FirstBlockBits: stores the blocks it closed.
    void closeBlocks(int64_t count);
    // Stores row as the counts of block of level; false when its chunk
    // cannot be had.
    bool store(int level, int64_t block, const std::array<uint16_t, Values> &row);
    // Adds into out the counts of the values of range in the rows of the
    // blocks [fromBlock, toBlock) of level.
    void addRows(int level, int64_t fromBlock, int64_t toBlock, uint32_t *out, ValueRange range) const;
    int levelShift(int level) const { return level == 0 ? FirstBlockBits : SecondBlockBits; }
    // Turns the levels from level on off.
    void turnOff(int level);
    // Adds into out the counts of the kept samples [a, b), whole blocks of
    // the levels up to top first.
    // Only the values of range (all the samples' values) are read from the rows.
    // The blocks of the kept samples [oldest, count) are whole.
    void countExact(const ChunkedBytes &samples, int64_t oldest, int64_t count, int64_t a, int64_t b, uint32_t *out,
                    int top, ValueRange range) const;
    // Takes the samples [a, b) off the counts in out.
    static void takeOff(const ChunkedBytes &samples, int64_t a, int64_t b, uint32_t *out);

    std::vector<ChunkedBytes> m_rows; // level 0 and 1, as far as the ring holds a block of them
    int m_levelCount = 0;
    int m_levelsMade = 0;
    // The first-level block being filled, in four tallies (runs take their
    // samples in turn, so that repeated values do not wait on each other),
    // and the second-level block.
    std::array<std::array<uint16_t, Values>, 4> m_open{};
    std::array<uint16_t, Values> m_openSecond{};
};
