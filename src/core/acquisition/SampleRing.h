// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Allocation.h"
#include "ValueCounts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of bytes of a power-of-two length, stored in chunks of a
// power-of-two length that are allocated the first time a byte in them is
// written, in the order of the positions written. A position of any size
// addresses the byte at that position modulo the length.
//
// A chunk that cannot be allocated leaves the ring as it was, and slot says
// so; the owner then stops the ring growing (stopGrowing): from then on the
// chunks it holds are the whole ring, length() bytes, and keep the bytes of
// the newest positions written; a ring that holds no chunk keeps nothing.
class ChunkedBytes
{
public:
    // site names the allocations, for a test that makes them fail.
    ChunkedBytes(int lengthBits, int chunkBits, Allocation::Site site);

    // The byte at position, for writing, its chunk allocated (zero-filled)
    // if needed; nullptr, with the ring as it was, when that chunk cannot be
    // allocated or the ring holds none.
    uint8_t *slot(int64_t position)
    {
        std::vector<uint8_t> *chunk = writableChunk(position);
        return chunk ? chunk->data() + (position & m_chunkMask) : nullptr;
    }

    // The bytes from position on, up to at most length of them, that follow
    // each other in memory, for writing: as slot, their number stored in
    // length.
    uint8_t *writableRun(int64_t position, int64_t &length)
    {
        const int64_t toChunkEnd = m_chunkMask + 1 - (position & m_chunkMask);
        if (length > toChunkEnd)
            length = toChunkEnd;
        return slot(position);
    }

    // The bytes from position on, up to at most length of them, that follow
    // each other in memory: the end of its chunk or the end of the ring stops
    // them. Their number is stored in length. Only for positions written
    // that the ring still keeps.
    const uint8_t *run(int64_t position, int64_t &length) const
    {
        const int64_t toChunkEnd = m_chunkMask + 1 - (position & m_chunkMask);
        if (length > toChunkEnd)
            length = toChunkEnd;
        return m_chunks[index(position)].data() + (position & m_chunkMask);
    }

    // While it grows, takes the chunks after the newest one until the chunks
    // held come to at least bytes (or one cannot be had, or the next place
    // is taken): the room a ring about to stop needs for what comes next.
    void holdAtLeast(int64_t bytes);
    // Takes no more chunks: the chunks held become the ring, the bytes of
    // the newest positions written in place (no byte is copied, nothing is
    // allocated). Positions never written (passed over) hold any bytes.
    void stopGrowing();
    bool isGrowing() const { return m_growing; }
    // The bytes the ring keeps of the newest positions: its whole length
    // while it grows, those of the chunks held once it stopped.
    int64_t length() const { return m_length; }

    std::size_t allocatedBytes() const { return m_allocatedBytes; }
    // Back to a new ring: no chunk, their memory given back, growing again.
    // Allocates nothing.
    void clear();

private:
    // The chunk of the chunk number of position: modulo the number of
    // chunks, by a mask while that is a power of two.
    std::size_t index(int64_t position) const
    {
        const int64_t number = position >> m_chunkBits;
        return std::size_t(m_indexMask >= 0 ? number & m_indexMask : number % int64_t(m_chunks.size()));
    }
    std::vector<uint8_t> *writableChunk(int64_t position)
    {
        std::vector<uint8_t> &chunk = m_chunks[index(position)];
        if (chunk.empty() && !allocate(chunk, position >> m_chunkBits))
            return nullptr;
        return &chunk;
    }
    bool allocate(std::vector<uint8_t> &chunk, int64_t number);

    int m_chunkBits;
    int64_t m_chunkMask;
    std::size_t m_fullCount;
    int64_t m_indexMask;
    Allocation::Site m_site;
    // Every chunk while it grows; once it stopped, those held (all of them
    // empty when it held none).
    std::vector<std::vector<uint8_t>> m_chunks;
    int64_t m_length;
    std::size_t m_allocatedBytes = 0;
    bool m_growing = true;
    // The chunk number of the newest chunk allocated, -1 before the first.
    int64_t m_newestChunk = -1;
};

// The sums beside the ring, which hold their entries in a ChunkedBytes.
#include "SumSummary.h"


// The last 2^capacityBits samples (0..127) of one channel, with a min/max
// summary that answers the least and greatest sample of any run of them in
// a time bounded by the summary's levels, not by the run's length.
//
// A sample is addressed by its absolute index: the n-th sample taken in has
// index n - 1, for the life of the ring. The ring keeps the indexes
// oldest() .. newest(); the samples before are overwritten.
//
// Memory is taken in chunks as the ring fills: a byte a sample for the
// samples, about a seventh of a byte a sample for the summary, a sixteenth
// for the sums (SumSummary) and 9/32 of a byte for the counts of each value
// (ValueCounts). When a
// chunk cannot be had, the ring stops growing (stopGrowing): it keeps what
// it holds, its capacity() shrinking to the samples its chunks hold, and
// from then on the newest samples overwrite the oldest within them, the
// summary as exact as before.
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
        if (uint8_t *slot = m_samples.slot(index))
            *slot = value;
        else
            addShort(index, value);
        m_sums.add(value, m_count, [this] { stopGrowing(); });
        m_counts.add(value, m_count);
        if (m_levelCount == 0)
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
    // The samples the ring keeps: 2^capacityBits, or fewer once it stopped
    // growing.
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

    // The count, sum and sum of squares of the kept samples of [first,
    // last), exact, in a time bounded by a few blocks of SumSummary.
    SampleSums sums(int64_t first, int64_t last) const;

    // The counts of each value in the columns of [first, last), split as
    // columns splits it (ValueCounts::columns: where the columns are wide,
    // the edges between them are rounded to blocks of the counts). false
    // when the counts it would need are off.
    bool columnCounts(int64_t first, int64_t last, int columnCount, ColumnCounts &out) const;

    // Bytes held in allocated chunks, summaries, sums and counts included.
    std::size_t allocatedBytes() const;

    // Takes no more memory: the samples keep the chunks they hold, and
    // capacity() becomes the samples these hold (0 when none: samples are
    // then only counted). The summary first takes the few small chunks it
    // still needs to cover them; where it cannot, it bounds the capacity.
    // Done by itself when a chunk cannot be allocated.
    void stopGrowing();
    bool isGrowing() const { return m_samples.isGrowing(); }
    // Back to a new ring of the same capacityBits, its memory given back,
    // growing again. Allocates nothing.
    void clear();

private:
    static constexpr int64_t FirstBlockMask = (int64_t(1) << FirstBlockBits) - 1;

    // A level of the summary: the least and greatest of each block of
    // 2^shift samples, side by side at twice the block's absolute number
    // modulo the level's length, and the span of the block still being
    // filled.
    struct Level
    {
        Level(int blockBits, int lengthBits, int chunkBits)
            : shift(blockBits), spans(lengthBits + 1, chunkBits + 1, Allocation::Site::HistorySummary)
        {
        }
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
    // A sample whose chunk could not be had: the ring stops growing and
    // keeps it within what it holds.
    void addShort(int64_t index, uint8_t value);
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
    SumSummary m_sums;
    std::vector<Level> m_levels;
    // The levels in use: all of them, or those below the first that held
    // no chunk when the ring stopped growing.
    std::size_t m_levelCount = 0;
    ValueCounts m_counts;
};
