// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A point in time of the samples: after counts[0] channel 1 and counts[1]
// channel 2 samples (or whatever two counts a caller keeps, such as a byte
// offset and 0), at micros on a steady clock in microseconds.
struct TimeMark
{
    std::array<int64_t, 2> counts{};
    int64_t micros = 0;

    bool operator==(const TimeMark &other) const { return counts == other.counts && micros == other.micros; }
};

// Thins a stream of marks to those that carry its time: a mark is left out
// while a straight line through the marks kept on either side of it gives
// the time of every count between them within the tolerance, for both
// counts (a swinging door: each mark left out narrows the slopes the line
// may take). A steady stream so costs a mark where its rate changes, a few
// marks a second of jitter at most.
//
// The marks come in order (neither counts nor micros going back). Between
// two marks kept, a count's time is the line's: from the earlier mark's
// micros at its count to the later one's at its count. Where a count stays
// the same across marks, the line has to pass within the tolerance of the
// time it had when it reached that count and of the time it left it at.
class MarkCoalescer
{
public:
    static constexpr int64_t DefaultToleranceMicros = 1000;

    explicit MarkCoalescer(int64_t toleranceMicros = DefaultToleranceMicros) : m_tolerance(toleranceMicros) {}

    // Takes the next mark. Returns the mark that became final by it, if
    // any: the first mark at once, later the end of a segment the new mark
    // could not join.
    std::optional<TimeMark> add(const TimeMark &mark);
    // The end of the open segment: the newest mark's place so far, which a
    // later mark may still replace; none before a second mark.
    const std::optional<TimeMark> &open() const { return m_open; }
    // The open mark, final now, and back to a new coalescer.
    std::optional<TimeMark> finish();
    void clear();

private:
    // The slopes (micros per count) a line from the anchor may take, and
    // whether a mark left out at the anchor's count is within the tolerance.
    struct Door
    {
        double lowest;
        double highest;
        bool atAnchor;
    };
    void resetDoors();
    // Narrows door by the mark at count and micros.
    void narrow(Door &door, int channel, int64_t count, int64_t micros) const;

    int64_t m_tolerance;
    std::optional<TimeMark> m_anchor;
    std::optional<TimeMark> m_open;
    // Whether the open mark's counts rose from the mark before it.
    std::array<bool, 2> m_openRose{};
    std::array<Door, 2> m_doors{};
};

// When each sample of the two channels came: a mark per read of the link
// (the counts of the rings after it and the time it came), thinned by a
// MarkCoalescer, from which a sample's time is interpolated within its read.
//
// The samples of a channel between one mark's count and the next one's
// spread evenly over the read's interval: the last of them at the read's
// time, the others before it. The interval starts at the previous read's
// time, or, when the time a byte takes on the line is known, no earlier
// than the read's bytes took to come (a burst after an idle spell lies at
// the end of the spell, not spread over it). After a break (the link went
// down and came back, a recording was opened) the first read spreads over
// its bytes' line time at most, or comes at once when that is unknown; the
// samples before it have no time.
//
// Memory is bounded: at most MarkCap marks of 24 bytes (3 MiB), beyond
// which, or beyond the memory to be had (Allocation::Site::Times), the
// older half is thinned, every other mark dropped but the first and last of
// each run, so that old times grow coarser; where that frees too little
// (runs of a read or two) the oldest quarter of the marks goes, and its
// samples' times with it. Marks of samples the rings no longer keep go
// (forgetBefore). A steady stream costs a mark where its rate changes.
//
// Times are microseconds of a steady clock. timeOf costs O(log marks).
class SampleTimes
{
public:
    static constexpr std::size_t MarkCap = std::size_t(1) << 17;
    // The span of reads the rate is measured over.
    static constexpr int64_t RateSpanMicros = 1000000;

    // toleranceMicros: the coalescer's (0 keeps every read's time exactly);
    // markCap: the marks held at most (at least 8).
    explicit SampleTimes(int64_t toleranceMicros = MarkCoalescer::DefaultToleranceMicros,
                         std::size_t markCap = MarkCap);

    // A read came at micros and the channels' counts are counts after it.
    // byteMicros: what one byte takes on the line (0: unknown). A read that
    // brought no sample is ignored; a time before the last one is taken as
    // the last one.
    void mark(const std::array<int64_t, 2> &counts, int64_t micros, int64_t byteMicros = 0);
    // A break in time at counts (the counts now): nothing is interpolated
    // across it.
    void markBreak(const std::array<int64_t, 2> &counts);
    // Drops the marks that only the samples before oldest (each channel's
    // oldest sample kept) need.
    void forgetBefore(const std::array<int64_t, 2> &oldest);
    // No times at all, the memory given back; the next mark starts a run
    // from counts 0.
    void clear();

    // The time of the sample at index (absolute, as the channel's ring
    // counts) of channel 1 or 2; none when it is not known.
    std::optional<int64_t> timeOf(int channel, int64_t index) const;
    // The time of the history's first sample that has one, since the last
    // clear (it stays when that sample's mark goes).
    std::optional<int64_t> origin() const { return m_origin; }
    // Samples a second of a channel: those whose times lie within
    // RateSpanMicros up to the newest read, over that span (a burst counts
    // whole, a steady stream gives its rate, the samples of a read before
    // the span's start counted in part as their times spread). The same at
    // nowMicros: 0 when nothing came for RateSpanMicros before it.
    double rate(int channel) const;
    double rate(int channel, int64_t nowMicros) const;
    // The time of the newest read; none before one.
    std::optional<int64_t> newest() const;
    bool empty() const { return m_knots.empty() && !m_coalescer.open(); }
    // The marks held now, the open one included.
    std::size_t markCount() const { return m_knots.size() - m_head + (m_coalescer.open() ? 1 : 0); }
    std::size_t allocatedBytes() const;

private:
    // A mark kept; joined: the samples up to its counts since the mark
    // before are interpolated from that one's time, else they have none (it
    // starts a run).
    struct Knot
    {
        std::array<int64_t, 2> counts;
        int64_t micros : 63;
        uint64_t joined : 1;
    };
    void add(const TimeMark &mark, bool startsRun);
    void keep(const TimeMark &mark, bool joined);
    void compact();
    void thin();
    // The knot at position (0: the oldest held), the open one last.
    Knot knot(std::size_t position) const;

    MarkCoalescer m_coalescer;
    std::size_t m_cap;
    // Final knots from m_head on, oldest first; the open one is the
    // coalescer's.
    std::vector<Knot> m_knots;
    std::size_t m_head = 0;
    // Whether the next mark starts a run (after a break or a clear), from
    // the counts m_runBase.
    bool m_runPending = true;
    std::array<int64_t, 2> m_runBase{};
    std::optional<TimeMark> m_last;
    std::optional<int64_t> m_origin;
};
