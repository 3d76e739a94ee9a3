// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleRing.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int EntryBits = 4; // an entry: the sum and the sum of squares, 8 bytes each
constexpr int64_t EntryBytes = int64_t(1) << EntryBits;
}

SumSummary::SumSummary(int capacityBits, int samplesChunkBits)
    : m_blockBits(std::min(BlockBits, capacityBits)),
      m_blockMask((int64_t(1) << m_blockBits) - 1),
      m_entries(capacityBits - m_blockBits + EntryBits, std::max(EntryBits, samplesChunkBits - m_blockBits + EntryBits),
                Allocation::Site::HistorySums)
{
}

bool SumSummary::write(int64_t boundary)
{
    uint8_t *entry = m_entries.slot(((boundary >> m_blockBits) - 1) * EntryBytes);
    if (!entry)
        return false;
    // An entry lies in one chunk: both are multiples of its length.
    std::memcpy(entry, &m_sum, sizeof m_sum);
    std::memcpy(entry + sizeof m_sum, &m_sumSquares, sizeof m_sumSquares);
    return true;
}

void SumSummary::skip(int64_t countAfter)
{
    // The boundaries passed over have no entry, nor has the one skipped to.
    m_knownFrom = ((countAfter >> m_blockBits) + 1) << m_blockBits;
}

bool SumSummary::known(int64_t boundary, int64_t count) const
{
    if (boundary < m_knownFrom || boundary > count)
        return false;
    if (boundary == 0)
        return true;
    // The entries of the newest boundaries up to count: as many as the
    // entries' ring holds.
    const int64_t held = m_entries.length() / EntryBytes;
    return (count >> m_blockBits) - (boundary >> m_blockBits) < held;
}

void SumSummary::readEntry(int64_t boundary, int64_t &sum, int64_t &squares) const
{
    if (boundary == 0) {
        sum = squares = 0;
        return;
    }
    int64_t length = EntryBytes;
    const uint8_t *entry = m_entries.run(((boundary >> m_blockBits) - 1) * EntryBytes, length);
    std::memcpy(&sum, entry, sizeof sum);
    std::memcpy(&squares, entry + sizeof sum, sizeof squares);
}

namespace {
void addRaw(const ChunkedBytes &samples, int64_t first, int64_t last, SampleSums &sums)
{
    int64_t sum = 0;
    int64_t squares = 0;
    for (int64_t at = first; at < last;) {
        int64_t length = last - at;
        const uint8_t *run = samples.run(at, length);
        for (int64_t k = 0; k < length; ++k) {
            sum += run[k];
            squares += int64_t(run[k]) * run[k];
        }
        at += length;
    }
    sums.sum += sum;
    sums.sumSquares += squares;
}
}

SampleSums SumSummary::sums(const ChunkedBytes &samples, int64_t first, int64_t last, int64_t count) const
{
    SampleSums result;
    if (first >= last)
        return result;
    result.count = last - first;
    int64_t from = ((first + m_blockMask) >> m_blockBits) << m_blockBits;
    const int64_t to = (last >> m_blockBits) << m_blockBits;
    if (from < to && !known(from, count)) {
        // The oldest entries are gone (or were skipped): from the first
        // boundary still known, a block or two on.
        const int64_t held = m_entries.length() / EntryBytes;
        from = std::max({from, m_knownFrom, ((count >> m_blockBits) - held + 1) << m_blockBits});
    }
    if (from >= to || !known(from, count) || !known(to, count)) {
        addRaw(samples, first, last, result);
        return result;
    }
    int64_t fromSum = 0;
    int64_t fromSquares = 0;
    int64_t toSum = 0;
    int64_t toSquares = 0;
    readEntry(from, fromSum, fromSquares);
    readEntry(to, toSum, toSquares);
    result.sum = toSum - fromSum;
    result.sumSquares = toSquares - fromSquares;
    addRaw(samples, first, from, result);
    addRaw(samples, to, last, result);
    return result;
}

int64_t SumSummary::stopGrowing(int64_t capacity)
{
    const int64_t blocks = (capacity + m_blockMask) >> m_blockBits;
    m_entries.holdAtLeast(blocks * EntryBytes);
    m_entries.stopGrowing();
    const int64_t held = m_entries.length() / EntryBytes;
    // No entry at all: every run is summed from its samples.
    return held == 0 ? capacity : std::min(capacity, held << m_blockBits);
}

void SumSummary::clear()
{
    m_sum = 0;
    m_sumSquares = 0;
    m_knownFrom = 0;
    m_entries.clear();
}

std::size_t SumSummary::allocatedBytes() const
{
    return m_entries.allocatedBytes();
}
