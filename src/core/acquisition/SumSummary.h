// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Included by SampleRing.h after ChunkedBytes, which it holds.

#include <cstddef>
#include <cstdint>

// The count, sum and sum of squares of a run of samples, exact.
struct SampleSums
{
    int64_t count = 0;
    int64_t sum = 0;
    int64_t sumSquares = 0;
};

// Beside a SampleRing: the running sum and sum of squares of the samples
// taken in, written down at every boundary of a block of 2^BlockBits
// samples, so that a run's sums are the difference of two of those and the
// raw samples of the pieces at its ends: no more than a few blocks read,
// however long the run.
//
// The entries are 16 bytes a block, in a ring of their own modulo the
// blocks the samples' ring holds: 1/16 of a byte a sample (1 MiB for
// 2^24 samples). They are taken in chunks as the ring fills, a chunk for
// each chunk of samples, from ChunkedBytes like the samples'. An entry
// that cannot be had stops the ring growing (the owner's stopGrowing);
// the entries then held bound the samples kept (boundedCapacity).
class SumSummary
{
public:
    static constexpr int BlockBits = 8;

    // For a ring of 2^capacityBits samples in chunks of 2^samplesChunkBits.
    SumSummary(int capacityBits, int samplesChunkBits);

    // The sample taken in made the ring's count countAfter. stop is called
    // when an entry cannot be had, to stop the ring growing (which calls
    // stopGrowing here).
    template <class Stop>
    void add(uint8_t value, int64_t countAfter, Stop &&stop)
    {
        m_sum += value;
        m_sumSquares += int64_t(value) * value;
        if ((countAfter & m_blockMask) == 0)
            close(countAfter, stop);
    }
    // count samples taken in after countBefore.
    template <class Stop>
    void add(const uint8_t *values, int64_t count, int64_t countBefore, Stop &&stop)
    {
        const uint8_t *end = values + count;
        while (values < end) {
            const int64_t toBoundary = m_blockMask + 1 - (countBefore & m_blockMask);
            const int64_t length = end - values < toBoundary ? end - values : toBoundary;
            // Within a block the sums fit 32 bits (256 x 127 x 127); groups
            // of a fixed length the compiler adds many at a time.
            constexpr int64_t Group = 16;
            uint32_t sum = 0;
            uint32_t squares = 0;
            int64_t k = 0;
            for (; k + Group <= length; k += Group) {
                for (int64_t g = 0; g < Group; ++g) {
                    const uint32_t value = values[k + g];
                    sum += value;
                    squares += value * value;
                }
            }
            for (; k < length; ++k) {
                const uint32_t value = values[k];
                sum += value;
                squares += value * value;
            }
            m_sum += sum;
            m_sumSquares += squares;
            values += length;
            countBefore += length;
            if ((countBefore & m_blockMask) == 0)
                close(countBefore, stop);
        }
    }
    // Samples were skipped up to countAfter: no entry holds them, and the
    // entries up to the next boundary are not to be read.
    void skip(int64_t countAfter);

    // The sums of [first, last), which lie within the kept samples of a
    // ring of count samples, the raw ones in samples.
    SampleSums sums(const ChunkedBytes &samples, int64_t first, int64_t last, int64_t count) const;

    // Stops taking chunks, after the few that still cover capacity samples;
    // returns the samples the entries then cover, at most capacity.
    int64_t stopGrowing(int64_t capacity);
    void clear();
    std::size_t allocatedBytes() const;

private:
    template <class Stop>
    void close(int64_t boundary, Stop &stop)
    {
        if (!write(boundary)) {
            stop();
            write(boundary); // within what the entries hold now, if any
        }
    }
    bool write(int64_t boundary);
    // Whether the running sums at boundary (a multiple of the block) are
    // known.
    bool known(int64_t boundary, int64_t count) const;
    void readEntry(int64_t boundary, int64_t &sum, int64_t &squares) const;

    int m_blockBits;
    int64_t m_blockMask;
    int64_t m_sum = 0;
    int64_t m_sumSquares = 0;
    // The first boundary whose entry holds the sums: 0, or the first after
    // the last skip.
    int64_t m_knownFrom = 0;
    // Entry for the boundary b at byte 16 * (b / block - 1), modulo the
    // length: the sums then of the samples taken in so far.
    ChunkedBytes m_entries;
};
