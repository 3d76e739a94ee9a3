// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleHistory.h"
#include "SampleRing.h"

#include <array>
#include <cstdint>

// Which samples of each channel's kept history (SampleRing) the chart shows,
// and how the user moves through them.
//
// The view is width() samples wide, and shows the picture made at the last
// samplesAdded(): the counts of the rings then are the picture's, so that
// what is drawn, read out, copied and saved between two redraws is the same
// samples whatever arrives in between.
//
// A running view keeps its distance from the picture's newest sample of
// each channel (distance(): 0 at the newest end), whatever its width, so
// that both channels line up at its right end and what it shows scrolls on
// with every redraw. A stopped view holds its samples (their absolute
// indexes) while new ones arrive, until it runs again; every move of a
// stopped view works on the whole kept history, up to the newest sample
// kept now. A stopped view whose samples drop out of the rings stays on the
// oldest kept ones. A move that looks back in time (stepBack, pageBack,
// home) stops a running view first, so that what the user looks at holds
// still; end() and reset() run it again.
//
// Nothing before the oldest kept sample is shown: a view is never placed
// further back than the channel with more kept samples allows, and it is no
// wider than that channel's kept samples (but never narrower than
// DefaultWidth, the view of a history not yet filled). The default view is
// DefaultWidth samples wide at the newest end of the picture, running or
// stopped there.
//
// Every operation returns whether the view changed: its width, the samples
// it shows, or whether it runs. The rings must outlive the view. The view is
// a value: a copy of it kept for an undo can be restored (restore), and
// shows the same samples then (or the oldest kept ones, if they are gone).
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
    bool isRunning() const { return m_running; }
    // Running at the newest end of the picture.
    bool isLive() const { return m_running && m_distance == 0; }
    // DefaultWidth samples at the newest end of the picture.
    bool isDefault() const;
    // Running: the samples between the view's right end and the picture's
    // newest sample.
    int64_t distance() const { return m_distance; }

    // The absolute indexes [first, last) of the ring of channel (1 or 2)
    // that the view spans: last - first == width(). Some of them may lie
    // before the ring's oldest kept sample (they are not drawn) while the
    // channel holds fewer samples than the view is wide.
    int64_t first(int channel) const { return last(channel) - m_width; }
    int64_t last(int channel) const;
    // The picture's count of samples of channel: its newest is count - 1.
    int64_t pictureCount(int channel) const { return m_seen[channel == 2 ? 1 : 0]; }
    // The channel whose positions the view's labels give: channel 1, or
    // channel 2 while channel 1 holds no sample.
    int labelChannel() const;

    // Runs the view again at its width, at the distance from the newest it
    // stands at; stops it where it stands.
    bool run();
    bool stop();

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
    // It stops at the oldest kept samples and at the newest.
    bool panBy(int64_t samples);
    // The keys: a tenth of the view (Left, Right), a view (PageUp, PageDown),
    // the oldest kept samples (Home), the newest (End: running there). The
    // moves back stop a running view first.
    bool stepBack();
    bool stepForward() { return panBy(stepLength()); }
    bool pageBack();
    bool pageForward() { return panBy(m_width); }
    bool home();
    bool end();
    // The default view, running.
    bool reset();
    // Puts the view where saved was (its width and samples), in the state
    // the view is in now: a stopped view stays stopped.
    bool restore(const HistoryView &saved);
    // A stopped view at absolute index last (one past its last sample) of
    // channel, the other channel lined up with it at the picture's newest
    // end. For the trigger, which places a stopped view on its crossing.
    bool showAt(int channel, int64_t last);
    // The same, running: the view keeps the distance from the newest that
    // puts its right end at last of channel now (the trigger holds a running
    // view on its crossing so at every redraw).
    bool runAt(int channel, int64_t last);
    // To be called after samples entered the rings, at a redraw: the picture
    // takes in the rings as they stand; a running view keeps its distance,
    // a stopped one stays on its samples while they are kept.
    bool samplesAdded();

private:
    struct State
    {
        int64_t width;
        bool running;
        int64_t distance;
        std::array<int64_t, 2> last;
        bool operator==(const State &other) const
        {
            return width == other.width && running == other.running &&
                   (running ? distance == other.distance : last == other.last);
        }
    };
    const SampleRing &ring(int channel) const { return channel == 2 ? *m_channel2 : *m_channel1; }
    State state() const { return {m_width, m_running, m_distance, m_last}; }
    bool changedFrom(const State &before) const { return !(state() == before); }
    int64_t stepLength() const;
    // The channel with more kept samples.
    int longerChannel() const;
    int64_t widest() const;
    // Moves the view by samples (positive: newer), then keeps it within the
    // kept history.
    void moveBy(int64_t samples);
    void clamp();
    void setWidth(int64_t width);

    static inline const std::vector<SampleGap> NoGaps{};

    const SampleRing *m_channel1;
    const SampleRing *m_channel2;
    const std::vector<SampleGap> *m_gaps = nullptr;
    int64_t m_width = DefaultWidth;
    bool m_running = true;
    // Running: samples between the right end and the picture's newest.
    int64_t m_distance = 0;
    // Stopped: one past the last index shown, per channel.
    std::array<int64_t, 2> m_last{};
    // The counts of the rings at the last samplesAdded: the picture's.
    std::array<int64_t, 2> m_seen{};
};
