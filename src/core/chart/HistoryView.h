// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleHistory.h"
#include "SampleRing.h"

#include <array>
#include <cstdint>

// Which samples of each channel's kept history (SampleRing) the chart shows,
// and how the user moves through them.
//
// The view is width() samples wide. Positions along it count samples back
// from the newest of each channel, so that both channels line up at the
// right end: the view's right end is the same number of samples back on
// both, as long as it is live.
//
// A live view ends at the newest sample of each channel and follows new
// ones. Any other view is anchored: it keeps showing the same samples (their
// absolute indexes) while new ones arrive, as a terminal scrolled back does,
// until the user returns to the newest end (end(), reset(), or a move that
// reaches it) or its samples drop out of the rings (it then stays on the
// oldest kept ones).
//
// Nothing before the oldest kept sample is shown: a view is never placed
// further back than the channel with more kept samples allows, and it is no
// wider than that channel's kept samples (but never narrower than
// DefaultWidth, the view of a history not yet filled). The default view is
// DefaultWidth samples wide and live.
//
// Every operation returns whether the view changed: its width, or the
// samples it shows. The rings must outlive the view. The view is a value:
// a copy of it kept for an undo can be assigned back, and shows the same
// samples then (or the oldest kept ones, after samplesAdded, if they are
// gone).
class HistoryView
{
public:
    // The samples of each channel that the chart shows by default.
    static constexpr int64_t DefaultWidth = 512;
    // The narrowest view: a few samples, so that a trace still has a shape.
    static constexpr int64_t MinimumWidth = 8;
    // A wheel notch zooms in (or out) by this factor.
    static constexpr double NotchFactor = 1.25;
    // Left and Right move by this fraction of the view.
    static constexpr int64_t StepsPerView = 10;

    HistoryView(const SampleRing &channel1, const SampleRing &channel2);

    // The gaps of the link among the samples (SampleHistory::gaps), which
    // must outlive the view; none until given.
    void setGaps(const std::vector<SampleGap> *gaps) { m_gaps = gaps; }
    const std::vector<SampleGap> &gaps() const { return m_gaps ? *m_gaps : NoGaps; }

    const SampleRing &channel1() const { return *m_channel1; }
    const SampleRing &channel2() const { return *m_channel2; }
    int64_t width() const { return m_width; }
    bool isLive() const { return m_live; }
    // The view of today's chart: DefaultWidth samples, live.
    bool isDefault() const { return m_live && m_width == DefaultWidth; }

    // The absolute indexes [first, last) of the ring of channel (1 or 2)
    // that the view spans: last - first == width(). Some of them may lie
    // before the ring's oldest kept sample (they are not drawn) while the
    // channel holds fewer samples than the view is wide.
    int64_t first(int channel) const { return last(channel) - m_width; }
    int64_t last(int channel) const;
    // How many samples back from its channel's newest the absolute index is
    // (0: the newest).
    int64_t back(int channel, int64_t index) const;
    // The channel whose positions the view's labels give: channel 1, or
    // channel 2 while channel 1 holds no sample.
    int labelChannel() const;

    // The mouse wheel over the plot at fraction (0: its left edge, 1: its
    // right edge) of its width, turned by notches (positive: in, negative:
    // out). The sample under the pointer stays under it; the width stops at
    // MinimumWidth and at the whole kept history.
    bool zoomAround(double fraction, int notches);
    // Shows the part of the view between two fractions of its width (a
    // rectangle dragged over the plot); false, and nothing changes, when
    // that part is narrower than MinimumWidth.
    bool zoomToFractions(double from, double to);
    // Moves the view by samples: positive towards the newest, negative back.
    // It stops at the oldest kept samples; reaching the newest makes it live.
    bool panBy(int64_t samples);
    // The keys: a tenth of the view (Left, Right), a view (PageUp, PageDown),
    // the oldest kept samples (Home), the newest (End: live).
    bool stepBack() { return panBy(-stepLength()); }
    bool stepForward() { return panBy(stepLength()); }
    bool pageBack() { return panBy(-m_width); }
    bool pageForward() { return panBy(m_width); }
    bool home();
    bool end();
    // The default view.
    bool reset();
    // Anchors the view where it stands now: it stays on the samples it
    // shows while new ones arrive (a frozen picture).
    void anchor();
    // To be called after samples entered the rings: a live view follows
    // them, an anchored one stays on its samples while they are kept.
    bool samplesAdded();

private:
    struct State
    {
        int64_t width;
        bool live;
        std::array<int64_t, 2> last;
        bool operator==(const State &other) const
        {
            return width == other.width && live == other.live && (live || last == other.last);
        }
    };
    const SampleRing &ring(int channel) const { return channel == 2 ? *m_channel2 : *m_channel1; }
    State state() const { return {m_width, m_live, m_last}; }
    bool changedFrom(const State &before) const { return !(state() == before); }
    int64_t stepLength() const;
    // The channel with more kept samples, and how many it keeps.
    int longerChannel() const;
    int64_t widest() const;
    // Moves an anchored view by samples (positive: newer), then keeps it
    // within the kept history; live again at the newest end.
    void moveBy(int64_t samples);
    void setWidth(int64_t width);

    static inline const std::vector<SampleGap> NoGaps{};

    const SampleRing *m_channel1;
    const SampleRing *m_channel2;
    const std::vector<SampleGap> *m_gaps = nullptr;
    int64_t m_width = DefaultWidth;
    bool m_live = true;
    // Anchored: one past the last index shown, per channel.
    std::array<int64_t, 2> m_last{};
    // The counts of the rings at the last samplesAdded.
    std::array<int64_t, 2> m_seen{};
};
