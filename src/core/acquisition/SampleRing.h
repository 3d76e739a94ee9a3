// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of bytes of a power-of-two length, stored in chunks of a
// power-of-two length that are allocated the first time a byte in them is
// written. A position of any size addresses the byte at that position
// modulo the length.
class ChunkedBytes
{
public:
    ChunkedBytes(int lengthBits, int chunkBits);

    // The byte at position, its chunk allocated (zero-filled) if needed.
    uint8_t &slot(int64_t position)
    {
        const int64_t at = position & m_lengthMask;
        std::vector<uint8_t> &chunk = m_chunks[size_t(at >> m_chunkBits)];
        if (chunk.empty())
            allocate(chunk);
        return chunk[size_t(at & m_chunkMask)];
    }

    // The bytes from position on, up to at most length of them, that follow
    // each other in memory, for writing: as run, their chunk allocated
    // (zero-filled) if needed.
    uint8_t *writableRun(int64_t position, int64_t &length)
    {
        const int64_t at = position & m_lengthMask;
        const int64_t toChunkEnd = m_chunkMask + 1 - (at & m_chunkMask);
        if (length > toChunkEnd)
            length = toChunkEnd;
        std::vector<uint8_t> &chunk = m_chunks[size_t(at >> m_chunkBits)];
        if (chunk.empty())
            allocate(chunk);
        return chunk.data() + (at & m_chunkMask);
    }

    // The bytes from position on, up to at most length of them, that follow
    // each other in memory: the end of its chunk or the end of the ring stops
    // them. Their number is stored in length. Only for positions written.
    const uint8_t *run(int64_t position, int64_t &length) const
    {
        const int64_t at = position & m_lengthMask;
        const int64_t toChunkEnd = m_chunkMask + 1 - (at & m_chunkMask);
        if (length > toChunkEnd)
            length = toChunkEnd;
        return m_chunks[size_t(at >> m_chunkBits)].data() + (at & m_chunkMask);
    }

    std::size_t allocatedBytes() const { return m_allocatedBytes; }

private:
    void allocate(std::vector<uint8_t> &chunk);

    int64_t m_lengthMask;
    int m_chunkBits;
    int64_t m_chunkMask;
    std::vector<std::vector<uint8_t>> m_chunks;
    std::size_t m_allocatedBytes = 0;
};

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

// The last 2^capacityBits samples (0..127) of one channel, with a min/max
// summary that answers the least and greatest sample of any run of them in
// a time bounded by the summary's levels, not by the run's length.
//
// A sample is addressed by its absolute index: the n-th sample taken in has
// index n - 1, for the life of the ring. The ring keeps the indexes
// oldest() .. newest(); the samples before are overwritten.
//
// Memory is taken in chunks as the ring fills: a byte a sample for the
// samples and about a seventh of a byte a sample for the summary.
class SampleRing
{
public:
    static constexpr int DefaultCapacityBits = 24;
    static constexpr int DefaultChunkBits = 16;
    // The summary's first level holds the least and greatest of each block
    // of 2^FirstBlockBits samples; each further level those of 2^FanOutBits
    // blocks of the level below.
    static constexpr int FirstBlockBits = 4;
    static constexpr int FanOutBits = 3;
    static constexpr int NoSample = -1;

    // capacityBits is clamped to 0..32, chunkBits to capacityBits - 16 ..
    // capacityBits (at most 65536 chunks).
    explicit SampleRing(int capacityBits = DefaultCapacityBits, int chunkBits = DefaultChunkBits);

    // Takes in the next sample, 0..127. O(1) amortised; allocates only when
    // the sample is the first of a chunk never used before.
    void add(uint8_t value)
    {
        const int64_t index = m_count++;
        m_samples.slot(index) = value;
        if (m_levels.empty())
            return;
        m_levels[0].open.take(value);
        if ((m_count & FirstBlockMask) == 0)
            closeBlocks();
    }

    // Takes in count samples (0..127) as add would one by one, a block of
    // the summary at a time.
    void add(const uint8_t *values, int64_t count);

    // Takes in count samples without their values, for samples that later
    // ones overwrite anyway: at least capacity() more are added before the
    // ring is read. The summary of every block that holds a kept sample
    // only stays exact.
    void skip(int64_t count);

    int capacityBits() const { return m_capacityBits; }
    int64_t capacity() const { return m_capacity; }
    // Samples taken in since the ring was made.
    int64_t count() const { return m_count; }
    // Samples kept: count(), at most capacity().
    int64_t kept() const { return m_count < m_capacity ? m_count : m_capacity; }
    int64_t oldest() const { return m_count - kept(); }
    // count() - 1: -1 when the ring is empty.
    int64_t newest() const { return m_count - 1; }

    // The sample at index, or NoSample when index is not kept.
    int at(int64_t index) const;

    // Replaces out by the kept samples of [first, last), oldest first, and
    // returns the index of out's first one (max(first, oldest())).
    int64_t read(int64_t first, int64_t last, std::vector<uint8_t> &out) const;

    // The least and greatest kept sample of [first, last); empty when none.
    ValueRange valueRange(int64_t first, int64_t last) const;

    // Splits [first, last) into columnCount columns, column c holding
    // [first + floor(c * n / columnCount), first + floor((c + 1) * n /
    // columnCount)) for n = last - first, so that every sample belongs to
    // exactly one column; out[c] takes the span of column c's kept samples.
    // A column of no kept sample (before oldest(), after newest(), or none at
    // all when there are fewer samples than columns) is empty.
    void columns(int64_t first, int64_t last, ValueRange *out, int columnCount) const;

    // Bytes held in allocated chunks, summary included.
    std::size_t allocatedBytes() const;

private:
    static constexpr int64_t FirstBlockMask = (int64_t(1) << FirstBlockBits) - 1;

    // A level of the summary: the least and greatest of each block of
    // 2^shift samples, side by side at twice the block's absolute number
    // modulo the level's length, and the span of the block still being
    // filled.
    struct Level
    {
        Level(int blockBits, int lengthBits, int chunkBits) : shift(blockBits), spans(lengthBits + 1, chunkBits + 1) {}
        int shift;
        ChunkedBytes spans;
        ValueRange open;
    };

    // A column being worked out a level at a time, coarsest first: its kept
    // samples [first, last), what it holds so far (span), and what is left
    // of it, the piece [first, leftEnd) at its left end and the piece
    // [rightStart, last) at its right end, while their flags are set.
    struct ColumnWork
    {
        int64_t first;
        int64_t last;
        ValueRange *span;
        bool started; // whether its coarsest level is taken (or it has no sample)
        bool left;
        bool right;
        int64_t leftEnd;
        int64_t rightStart;
        bool done() const { return started && !left && !right; }
    };

    void closeBlocks();
    // Level 0: the samples, L: m_levels[L - 1]; the log2 of a block.
    int levelShift(size_t level) const { return level == 0 ? 0 : m_levels[level - 1].shift; }
    // Takes into column what level adds to it: its whole blocks, and the
    // pieces left at its ends dropped when they can add nothing.
    void refine(size_t level, ColumnWork &column) const;
    // Takes into result the entries [from, to) of level.
    void scan(size_t level, int64_t from, int64_t to, ValueRange &result) const;
    // The entry of a closed block of a summary level (1 and up).
    ValueRange entry(size_t level, int64_t block) const;

    int m_capacityBits;
    int64_t m_capacity;
    int64_t m_count = 0;
    ChunkedBytes m_samples;
    std::vector<Level> m_levels;
};
