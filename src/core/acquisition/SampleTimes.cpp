// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleTimes.h"

#include "Allocation.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Records when samples arrived as a thinned list of marks, and works out sample times and rates
// from it. Each read passes through mark(), which may put a start mark ahead of the read's own;
// add() feeds both to the coalescer, and keep() stores whatever that declares final. The newest
// mark stays open in the coalescer, so lookups go through knot(), which presents stored and open
// marks as one sequence. The binary searches rely on counts and times never going back along that
// sequence.
void MarkCoalescer::clear()
{
    m_anchor.reset();
    m_open.reset();
    m_openRose = {};
    resetDoors();
}

void MarkCoalescer::resetDoors()
{
    const double infinity = std::numeric_limits<double>::infinity();
    for (Door &door : m_doors)
        door = {-infinity, infinity, true};
}

void MarkCoalescer::narrow(Door &door, int channel, int64_t count, int64_t micros) const
{
    const int64_t along = count - m_anchor->counts[size_t(channel)];
    const int64_t off = micros - m_anchor->micros;
    // No slope can be formed at the anchor's own count, so only the time offset is tested; one
    // failure holds until the anchor moves.
    if (along == 0) {
        door.atAnchor = door.atAnchor && off <= m_tolerance && off >= -m_tolerance;
        return;
    }
    // With tolerance 1000, a mark 100 counts and 50000 micros past the anchor leaves slopes from
    // 490 to 510.
    door.lowest = std::max(door.lowest, double(off - m_tolerance) / double(along));
    door.highest = std::min(door.highest, double(off + m_tolerance) / double(along));
}

std::optional<TimeMark> MarkCoalescer::add(const TimeMark &mark)
{
    if (!m_anchor) {
        m_anchor = mark;
        resetDoors();
        return mark;
    }
    if (!m_open) {
        m_open = mark;
        for (size_t c = 0; c < 2; ++c)
            m_openRose[c] = mark.counts[c] > m_anchor->counts[c];
        return std::nullopt;
    }
    // Can the open mark be left out, the line going from the anchor to
    // this one? Only where samples reach or leave the open mark's count
    // does its time matter.
    std::array<Door, 2> doors = m_doors;
    std::array<bool, 2> rises{};
    bool joins = true;
    for (size_t c = 0; c < 2; ++c) {
        rises[c] = mark.counts[c] > m_open->counts[c];
        // A count that neither rose into the open mark nor rises out of it has no sample timed
        // there, so that mark sets no limit for it.
        if (m_openRose[c] || rises[c])
            narrow(doors[c], int(c), m_open->counts[c], m_open->micros);
        const int64_t along = mark.counts[c] - m_anchor->counts[c];
        if (!doors[c].atAnchor)
            joins = false;
        else if (along > 0) {
            const double slope = double(mark.micros - m_anchor->micros) / double(along);
            joins = joins && slope >= doors[c].lowest && slope <= doors[c].highest;
        }
    }
    // The narrowed doors are stored only on a join; otherwise they are dropped, since their slopes
    // belong to the old anchor.
    if (joins) {
        m_doors = doors;
        m_open = mark;
        m_openRose = rises;
        return std::nullopt;
    }
    const TimeMark final = *m_open;
    m_anchor = final;
    resetDoors();
    m_open = mark;
    // Still right after the anchor moves, because rises was measured from the mark that has just
    // become the anchor.
    m_openRose = rises;
    return final;
}

std::optional<TimeMark> MarkCoalescer::finish()
{
    const std::optional<TimeMark> last = m_open;
    clear();
    return last;
}

SampleTimes::SampleTimes(int64_t toleranceMicros, std::size_t markCap)
    : m_coalescer(toleranceMicros), m_cap(std::max<std::size_t>(markCap, 8))
{
}

void SampleTimes::clear()
{
    m_coalescer.clear();
    // Swapping with an empty vector releases the storage, which clear() on the vector would keep.
    std::vector<Knot>().swap(m_knots);
    m_head = 0;
    m_runPending = true;
    m_runBase = {};
    m_last.reset();
    m_origin.reset();
}

void SampleTimes::markBreak(const std::array<int64_t, 2> &counts)
{
    // m_last is left alone, so times after the break still cannot go back before it.
    m_runPending = true;
    m_runBase = counts;
}

void SampleTimes::mark(const std::array<int64_t, 2> &counts, int64_t micros, int64_t byteMicros)
{
    const std::array<int64_t, 2> before = m_runPending || !m_last ? m_runBase : m_last->counts;
    // Returning here leaves m_runPending set, so a break waits for the first read that brings
    // samples.
    if (counts[0] <= before[0] && counts[1] <= before[1])
        return;
    if (m_last)
        micros = std::max(micros, m_last->micros);
    // One byte is counted per sample, both channels together: 100 new samples at 10 micros a byte,
    // read at 5000, start at 4000.
    const int64_t bytes = (counts[0] - before[0]) + (counts[1] - before[1]);
    // The earliest the read's first byte can have come.
    const int64_t lineStart = byteMicros > 0 ? micros - bytes * byteMicros : micros;
    if (m_runPending) {
        add({before, m_last ? std::max(lineStart, m_last->micros) : lineStart}, true);
    } else if (byteMicros > 0 && lineStart > m_last->micros) {
        // A second mark at the same counts ends the idle spell, so the new samples spread from
        // lineStart and not from the previous read.
        add({before, lineStart}, false);
    }
    add({counts, micros}, false);
    const bool firstRun = !m_origin;
    m_runPending = false;
    m_last = TimeMark{counts, micros};
    if (firstRun) {
        for (int channel = 1; channel <= 2; ++channel) {
            // Only a channel that gained samples has a first sample to time; the earlier of the
            // two becomes the origin.
            if (counts[size_t(channel - 1)] > before[size_t(channel - 1)]) {
                const std::optional<int64_t> first = timeOf(channel, before[size_t(channel - 1)]);
                if (first && (!m_origin || *first < *m_origin))
                    m_origin = first;
            }
        }
    }
}

void SampleTimes::add(const TimeMark &mark, bool startsRun)
{
    if (startsRun) {
        // The old run's open mark must be stored before the new run's first one. It always has an
        // anchor before it, hence joined.
        if (const std::optional<TimeMark> last = m_coalescer.finish())
            keep(*last, true);
    }
    // For a run's start the coalescer is empty and hands this same mark back, unjoined; otherwise
    // it returns the previous open mark, which continues the run.
    if (const std::optional<TimeMark> final = m_coalescer.add(mark))
        keep(*final, !startsRun);
}

void SampleTimes::keep(const TimeMark &mark, bool joined)
{
    // The open mark counts against the cap as well.
    if (markCount() + 1 >= m_cap)
        thin();
    // Room held by forgotten knots is reclaimed before more memory is asked for.
    if (m_knots.size() == m_knots.capacity()) {
        compact();
        if (m_knots.size() == m_knots.capacity()) {
            const std::size_t room = std::min(m_cap, std::max<std::size_t>(64, 2 * m_knots.capacity()));
            if (!Allocation::reserve(m_knots, room, Allocation::Site::Times))
                thin();
        }
    }
    if (m_knots.size() == m_knots.capacity())
        return; // no memory and nothing to thin: the mark is left out
    Knot knot{};
    knot.counts = mark.counts;
    knot.micros = mark.micros;
    knot.joined = joined ? 1 : 0;
    m_knots.push_back(knot);
}

void SampleTimes::compact()
{
    m_knots.erase(m_knots.begin(), m_knots.begin() + std::ptrdiff_t(m_head));
    m_head = 0;
}

void SampleTimes::thin()
{
    compact();
    const std::size_t size = m_knots.size();
    const std::size_t half = size / 2;
    // Kept knots are moved down in place; out never passes i, so the look at i + 1 reads a knot
    // not yet overwritten. Eight knots of one run become six: 1 and 3 go.
    std::size_t out = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Every other mark of the older half goes, but not the first or
        // the last of a run.
        const bool ends = i + 1 == size || !m_knots[i + 1].joined;
        if (i < half && i % 2 == 1 && m_knots[i].joined && !ends)
            continue;
        m_knots[out++] = m_knots[i];
    }
    m_knots.resize(out);
    // Runs of a mark or two (a break at every read, or the older half
    // thinned down to the ends of its runs) cannot be thinned: when that
    // left the room nearly full, the oldest quarter goes, its samples'
    // times with it.
    const std::size_t room = std::min(m_cap, std::max(m_knots.capacity(), std::size_t(8)));
    // With room for 1024, more than 896 left counts as nearly full: 900 knots lose the oldest 225.
    if (m_knots.size() > room - room / 8)
        m_knots.erase(m_knots.begin(), m_knots.begin() + std::ptrdiff_t(m_knots.size() / 4));
}

// With marks at counts 0, 100 and 200 and oldest at 150, the mark at 0 goes, but 100 stays as the
// start of the line to 200. Forgotten knots are first only stepped over by m_head; erasing waits
// until they are at least half the vector, so the moving cost stays small.
void SampleTimes::forgetBefore(const std::array<int64_t, 2> &oldest)
{
    // A mark is needed while the mark after it comes after a sample kept.
    while (m_head + 1 < m_knots.size() && m_knots[m_head + 1].counts[0] <= oldest[0]
           && m_knots[m_head + 1].counts[1] <= oldest[1])
        ++m_head;
    if (m_head > 64 && m_head >= m_knots.size() / 2)
        compact();
}

// The position must be below markCount(): past the stored knots the open mark is read without a
// check.
SampleTimes::Knot SampleTimes::knot(std::size_t position) const
{
    if (m_head + position < m_knots.size())
        return m_knots[m_head + position];
    Knot open{};
    open.counts = m_coalescer.open()->counts;
    open.micros = m_coalescer.open()->micros;
    open.joined = 1;
    return open;
}

std::optional<int64_t> SampleTimes::timeOf(int channel, int64_t index) const
{
    if ((channel != 1 && channel != 2) || index < 0)
        return std::nullopt;
    const size_t c = size_t(channel - 1);
    // The first mark past the sample: its read brought it.
    std::size_t low = 0;
    std::size_t high = markCount();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (knot(middle).counts[c] > index)
            high = middle;
        else
            low = middle + 1;
    }
    // Before the oldest mark there is nothing to interpolate from, and past the newest the sample
    // has not come yet.
    if (low == 0 || low == markCount())
        return std::nullopt;
    const Knot end = knot(low);
    if (!end.joined)
        return std::nullopt;
    const Knot start = knot(low - 1);
    // At least 1, since the search leaves start's count at or below index and end's above it.
    const int64_t samples = end.counts[c] - start.counts[c];
    const int64_t startMicros = start.micros;
    const int64_t span = int64_t(end.micros) - startMicros;
    // The + 1 puts the last sample at the read's own time: from count 100 at 1000 to count 110 at
    // 2000, sample 100 gets 1100 and sample 109 gets 2000.
    return startMicros + std::llround(double(span) * double(index + 1 - start.counts[c]) / double(samples));
}

std::optional<int64_t> SampleTimes::newest() const
{
    if (!m_last)
        return std::nullopt;
    return m_last->micros;
}

double SampleTimes::rate(int channel) const
{
    if (!m_last || (channel != 1 && channel != 2))
        return 0;
    const size_t c = size_t(channel - 1);
    const int64_t from = m_last->micros - RateSpanMicros;
    // The first mark after the span's start: the samples up to it since
    // the mark before lie on both sides of the start.
    std::size_t low = 0;
    std::size_t high = markCount();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (knot(middle).micros > from)
            high = middle;
        else
            low = middle + 1;
    }
    if (low == markCount())
        return 0;
    const Knot first = knot(low);
    double samples = double(m_last->counts[c] - first.counts[c]);
    if (low > 0 && first.joined) {
        const Knot before = knot(low - 1);
        // The share of this interval inside the span: marks 100000 before and 300000 after its
        // start give 0.75, so 30 of 40 samples count. The divisor is positive, as the search puts
        // the two marks on either side of from.
        const double inside = double(int64_t(first.micros) - from) / double(int64_t(first.micros) - before.micros);
        samples += double(first.counts[c] - before.counts[c]) * inside;
    }
    // The divisor is the whole span even when the history is shorter, so the rate climbs during
    // the first second.
    return samples * 1e6 / double(RateSpanMicros);
}

double SampleTimes::rate(int channel, int64_t nowMicros) const
{
    // Short of a full span of silence the rate is still the one up to the newest read; it does not
    // fall off gradually.
    if (!m_last || nowMicros - m_last->micros >= RateSpanMicros)
        return 0;
    return rate(channel);
}

std::size_t SampleTimes::allocatedBytes() const
{
    // Counts spare capacity and knots already passed by m_head, not just the marks in use.
    return m_knots.capacity() * sizeof(Knot);
}
