// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"

#include <doctest/doctest.h>
#include <array>
#include <cmath>
#include <cstdint>

namespace {
// Two channels of small rings (4096 samples), filled with counts samples.
struct Rings
{
    // The ring size is given as a power of two: 1 << 12 = 4096 samples.
    static constexpr int CapacityBits = 12;
    SampleRing channel1{CapacityBits};
    SampleRing channel2{CapacityBits};
    HistoryView view{channel1, channel2};

    Rings(int64_t count1, int64_t count2)
    {
        add(count1, count2);
        view.samplesAdded();
    }
    // Leaves out samplesAdded on purpose, so that a test can look at the view before and after it
    // takes in the samples. Values start again from 0 at each call, which does no harm here
    // because the tests check positions, not values.
    void add(int64_t count1, int64_t count2)
    {
        for (int64_t i = 0; i < count1; ++i)
            channel1.add(uint8_t(i & 0x7F));
        for (int64_t i = 0; i < count2; ++i)
            channel2.add(uint8_t(i & 0x7F));
    }
    const SampleRing &ring(int channel) const { return channel == 1 ? channel1 : channel2; }
    // The sample (fractional index of channel 1) at fraction of the plot.
    double sampleAt(double fraction) const
    {
        // last() is one past the final sample shown, hence width - 1: for a view of 512, fraction
        // 1 is first + 511, not first + 512.
        return double(view.first(1)) + fraction * double(view.width() - 1);
    }
};
}

TEST_CASE("a running view keeps its distance from the newest at any zoom, a stopped one stays on its samples until they drop out")
{
    struct Case
    {
        const char *name;
        bool stopped;
        double zoomFrom, zoomTo; // a rectangle over the default view, 0..1
        int64_t pan;             // then a pan, samples (negative: back)
        int64_t arriving1, arriving2;
    };
    // Both channels start with 3000 samples.
    const Case cases[] = {
        {"default view", false, 0, 1, 0, 40, 7},
        {"zoomed in at the right end", false, 0.5, 1.0, 0, 40, 7},
        {"zoomed in the middle", false, 0.25, 0.5, 0, 40, 7},
        {"panned back", false, 0, 1, -1000, 40, 7},
        {"zoomed and panned, channel 2 only", false, 0.1, 0.6, -300, 0, 100},
        {"zoomed and panned, the ring wrapped", false, 0.1, 0.6, -300, 2000, 2000},
        {"stopped, zoomed and panned", true, 0.1, 0.6, -300, 40, 7},
        {"stopped, kept after the ring wrapped", true, 0, 1, -1000, 1000, 1000},
    };
    for (const Case &c : cases) {
        CAPTURE(c.name);
        Rings rings(3000, 3000);
        // Stopping comes before the zoom and the pan, so those cases also check that neither move
        // sets the view running again.
        if (c.stopped)
            REQUIRE(rings.view.stop());
        // Moves return false when they change nothing, so a case with the full rectangle or a pan
        // of 0 skips the call rather than failing its REQUIRE.
        if (c.zoomFrom != 0 || c.zoomTo != 1)
            REQUIRE(rings.view.zoomToFractions(c.zoomFrom, c.zoomTo));
        if (c.pan)
            REQUIRE(rings.view.panBy(c.pan));
        const int64_t width = rings.view.width();
        // Kept for each channel, since a running view moves each by its own arrivals: in the first
        // case channel 1 goes on by 40 and channel 2 by 7.
        const std::array<int64_t, 2> lastBefore{rings.view.last(1), rings.view.last(2)};
        rings.add(c.arriving1, c.arriving2);
        // Nothing moves before the redraw: the picture is the last one's.
        CHECK(rings.view.last(1) == lastBefore[0]);
        // The result tells whether the picture changed. A stopped view whose samples are all still
        // kept returns false.
        CHECK(rings.view.samplesAdded() == !c.stopped);
        CHECK(rings.view.isRunning() == !c.stopped);
        CHECK(rings.view.width() == width);
        CHECK(rings.view.last(1) == lastBefore[0] + (c.stopped ? 0 : c.arriving1));
        CHECK(rings.view.last(2) == lastBefore[1] + (c.stopped ? 0 : c.arriving2));
        // Matters most where the rings wrap: 3000 + 2000 samples in a ring of 4096 leave 904 as
        // the oldest.
        CHECK(rings.view.first(1) >= rings.channel1.oldest());
    }
}

TEST_CASE("a stopped view whose samples drop out stays on the oldest kept ones; running again keeps its distance")
{
    Rings rings(3000, 3000);
    REQUIRE(rings.view.panBy(-1000));
    REQUIRE(rings.view.stop());
    rings.add(3000, 3000);
    // Returns true although the view is stopped, because it had to move. It showed samples 1488 to
    // 1999; with 6000 added and 4096 kept the oldest is 1904, so it now starts there and its
    // last() is 1904 + 512 = 2416.
    CHECK(rings.view.samplesAdded());
    // Its first sample, 1488, dropped out when the rings held 5585.
    CHECK(rings.view.first(1) == rings.channel1.oldest());
    CHECK(rings.view.first(2) == rings.channel2.oldest());
    CHECK(rings.view.run());
    CHECK(rings.view.isRunning());
    // At the distance it stood from the picture's newest: the oldest end.
    CHECK(rings.view.last(1) == rings.view.pictureCount(1) - rings.view.distance());
    CHECK(rings.view.first(1) == rings.channel1.oldest());
    // Already running, so there is nothing to change and the call returns false.
    CHECK_FALSE(rings.view.run());
}

TEST_CASE("stopped, the channels keep their places, and a move forward stops at the first channel's newest")
{
    Rings rings(3000, 3000);
    REQUIRE(rings.view.stop());
    REQUIRE(rings.view.panBy(-100));
    // Just channel 2 grows, to 3050, so the channels now have different room ahead: 100 samples
    // for channel 1 and 150 for channel 2.
    rings.add(0, 50);
    rings.view.samplesAdded();
    CHECK(rings.view.last(1) == 2900);
    CHECK(rings.view.last(2) == 2900);
    // Channel 1 reaches its newest first; the view stays stopped.
    CHECK(rings.view.panBy(1000));
    CHECK(rings.view.last(1) == 3000);
    CHECK(rings.view.last(2) == 3000);
    CHECK_FALSE(rings.view.isRunning());
    CHECK_FALSE(rings.view.panBy(10)); // nothing newer
    // End runs at the newest of both.
    CHECK(rings.view.end());
    CHECK(rings.view.isLive());
    CHECK(rings.view.last(2) == 3050);
}

TEST_CASE("the wheel zooms around the pointer, the sample under it stays there, running or stopped")
{
    struct Case
    {
        double fraction;
        int notches;
    };
    const Case cases[] = {{0.0, 1}, {0.5, 1}, {0.9, 3}, {0.25, -1}, {0.3, -2}, {0.75, 4}, {0.1, -4}};
    for (const bool stopped : {false, true}) {
        for (const Case &c : cases) {
            CAPTURE(stopped);
            CAPTURE(c.fraction);
            CAPTURE(c.notches);
            Rings rings(4000, 4000);
            if (stopped)
                REQUIRE(rings.view.stop());
            // The view becomes samples 1988 to 2499 of 4000. Without room on both sides a zoom out
            // could be clamped at an end, which would shift the sample under the pointer.
            REQUIRE(rings.view.panBy(-1500)); // room on both sides
            const double under = rings.sampleAt(c.fraction);
            const int64_t width = rings.view.width();
            CHECK(rings.view.zoomAround(c.fraction, c.notches));
            // Old width over new: above 1 when zooming in, below 1 for negative notches, so one
            // power formula serves both directions.
            const double factor = double(width) / double(rings.view.width());
            // Widths are whole samples, so the ratio is rarely exact and gets a tolerance of one
            // percent.
            CHECK(factor == doctest::Approx(std::pow(HistoryView::NotchFactor, c.notches)).epsilon(0.01));
            // Rounding the width and the first sample may move the point, but by no more than one
            // sample.
            CHECK(std::abs(rings.sampleAt(c.fraction) - under) <= 1.0);
            CHECK(rings.view.isRunning() == !stopped);
        }
    }
}

TEST_CASE("the wheel at the right end of a live view keeps it at the newest; elsewhere it runs at a distance")
{
    Rings rings(4000, 4000);
    // At fraction 1.0 the fixed point is the newest sample itself, so the distance stays 0 and the
    // view stays live.
    CHECK(rings.view.zoomAround(1.0, 2));
    CHECK(rings.view.isLive());
    CHECK(rings.view.last(1) == 4000);
    // Around the middle the right end moves in from the newest sample. The view then runs at that
    // distance: running, but no longer live.
    CHECK(rings.view.zoomAround(0.5, 1));
    CHECK_FALSE(rings.view.isLive());
    CHECK(rings.view.isRunning());
    CHECK(rings.view.distance() > 0);
}

TEST_CASE("navigation stops at the narrowest view, the whole kept history, the oldest and the newest sample")
{
    SUBCASE("zooming in stops at the narrowest view")
    {
        Rings rings(4000, 4000);
        // Far more notches than needed are clamped and still count as a change; the next notch
        // finds the width already at its minimum and returns false.
        CHECK(rings.view.zoomAround(0.5, 100));
        CHECK(rings.view.width() == HistoryView::MinimumWidth);
        CHECK_FALSE(rings.view.zoomAround(0.5, 1));
        // A hundredth of the narrowest view cannot be shown, so the rectangle is refused as well.
        CHECK(rings.view.zoomToFractions(0.4, 0.41) == false);
    }
    SUBCASE("zooming out stops at the longer channel's kept samples, nothing before the oldest")
    {
        Rings rings(3000, 5000); // channel 2 has wrapped: 4096 kept
        REQUIRE(rings.view.panBy(-2000));
        // Channel 2 keeps samples 904 to 4999. Showing all 4096 leaves no room to either side, so
        // the earlier pan is lost and the view is live again. Channel 1, with 3000 samples, then
        // starts at 3000 - 4096 = -1096, before its first sample.
        CHECK(rings.view.zoomAround(0.2, -100));
        CHECK(rings.view.width() == 4096);
        CHECK(rings.view.first(2) == rings.channel2.oldest());
        CHECK(rings.view.isLive());
        CHECK_FALSE(rings.view.zoomAround(0.5, -1));
        // One notch in and one out must land on 4096 again: rounding may not carry the width past
        // what is kept.
        CHECK(rings.view.zoomAround(0.5, 1));
        CHECK(rings.view.zoomAround(0.5, -1));
        CHECK(rings.view.width() == 4096);
    }
    SUBCASE("zooming out near the oldest samples shows nothing before them")
    {
        Rings rings(4000, 1000);
        REQUIRE(rings.view.home());
        CHECK(rings.view.first(1) == 0);
        // The pointer is at the left edge and the oldest sample is already there, so all the added
        // width goes to the right.
        CHECK(rings.view.zoomAround(0.0, -3));
        CHECK(rings.view.first(1) == 0);
        CHECK(rings.view.width() > HistoryView::DefaultWidth);
    }
    SUBCASE("a history shorter than the default view is never shown wider, and is already all in view")
    {
        // The longer channel has 300 samples, fewer than the default width of 512, so there is
        // nothing to zoom out to or pan back to.
        Rings rings(300, 100);
        CHECK_FALSE(rings.view.zoomAround(0.5, -1));
        CHECK_FALSE(rings.view.panBy(-10));
        CHECK(rings.view.isDefault());
        // Returns true because the running view stops, even though no sample moves. That is why
        // pageBack below, on a view already stopped, returns false.
        CHECK(rings.view.home()); // it stops, in place
        CHECK(rings.view.isDefault());
        CHECK_FALSE(rings.view.pageBack());
    }
    SUBCASE("pans are clamped between the oldest kept and the newest sample, running and stopped")
    {
        for (const bool stopped : {false, true}) {
            CAPTURE(stopped);
            Rings rings(4000, 2000);
            if (stopped)
                REQUIRE(rings.view.stop());
            // Channel 1 can go back 4000 - 512 = 3488 samples, and channel 2 moves by the same
            // amount. Its end becomes 2000 - 3488 = -1488, so a position may be negative where a
            // channel has no samples.
            CHECK(rings.view.panBy(-1000000));
            CHECK(rings.view.first(1) == 0);
            CHECK(rings.view.last(2) == 2000 - (4000 - 512));
            CHECK_FALSE(rings.view.panBy(-1));
            CHECK(rings.view.panBy(1000000));
            // Being the default view depends on width and place, not on running: this holds for
            // the stopped pass too.
            CHECK(rings.view.isDefault());
            CHECK(rings.view.isRunning() == !stopped);
        }
    }
    SUBCASE("no samples at all: the view stays in place")
    {
        // With empty rings there is no oldest sample to clamp to; the pan must be refused without
        // moving the view.
        Rings rings(0, 0);
        CHECK_FALSE(rings.view.panBy(-10));
        CHECK(rings.view.isDefault());
    }
}

TEST_CASE("keys move by a tenth of the view and by a view, a look back stops first, End runs at the newest")
{
    Rings rings(4000, 4000);
    struct Step
    {
        const char *key;
        bool (HistoryView::*press)();
        int64_t last1;
        bool running;
    };
    // The steps build on each other, so their order matters. A tenth of 512 is 51: Left gives
    // 3949, PageUp 3437, and Right 3437 + 51 = 3488. PageDown reaches the newest sample but stays
    // stopped; End is what sets the view running.
    const Step steps[] = {
        {"Left", &HistoryView::stepBack, 4000 - 51, false},
        {"PageUp", &HistoryView::pageBack, 4000 - 51 - 512, false},
        {"Right", &HistoryView::stepForward, 4000 - 512, false},
        {"PageDown", &HistoryView::pageForward, 4000, false},
        {"Home", &HistoryView::home, 512, false},
        {"Right", &HistoryView::stepForward, 563, false},
        {"End", &HistoryView::end, 4000, true},
        // Running, the moves towards the newest keep it running.
        {"Left", &HistoryView::stepBack, 4000 - 51, false},
        {"End", &HistoryView::end, 4000, true},
    };
    for (const Step &step : steps) {
        CAPTURE(step.key);
        // The outer parentheses are needed, because a call binds tighter than .* does.
        CHECK((rings.view.*step.press)());
        CHECK(rings.view.isRunning() == step.running);
        CHECK(rings.view.last(1) == step.last1);
    }
    // After the last End the view is running, at the default width and at the newest sample, so
    // none of these three has anything to change.
    CHECK_FALSE(rings.view.end());
    CHECK_FALSE(rings.view.reset());
    CHECK_FALSE(rings.view.stepForward());

    // Changes the width, and pageBack then the place and the running state, so that reset has all
    // three to put back.
    REQUIRE(rings.view.zoomAround(0.3, -2));
    REQUIRE(rings.view.pageBack());
    CHECK_FALSE(rings.view.isDefault());
    CHECK(rings.view.reset());
    CHECK(rings.view.isDefault());
    CHECK(rings.view.isRunning());
    CHECK(rings.view.last(1) == 4000);
}

TEST_CASE("a rectangle over the plot shows that part of the view, and keeps it running")
{
    Rings rings(4000, 4000);
    const int64_t first = rings.view.first(1);
    // Of the default view, samples 3488 to 3999, this picks the second and third quarters: 512 *
    // 0.25 = 128 samples in from the left and 256 wide. The end is 3872, hence the distance of
    // 128.
    CHECK(rings.view.zoomToFractions(0.75, 0.25)); // either way round
    CHECK(rings.view.width() == 256);
    CHECK(rings.view.first(1) == first + 128);
    CHECK(rings.view.isRunning());
    CHECK(rings.view.distance() == 128);
    // Fractions refer to the view at hand, so without this reset the next rectangle would be 128
    // wide, not 256.
    CHECK(rings.view.reset());
    // A rectangle that reaches the right edge of a live view keeps distance 0, so the result is
    // live.
    CHECK(rings.view.zoomToFractions(0.5, 1.0));
    CHECK(rings.view.isLive());
    CHECK(rings.view.width() == 256);
}

TEST_CASE("a view kept for an undo shows its samples again when restored, in the state the view is in")
{
    SUBCASE("running")
    {
        Rings rings(3000, 3000);
        REQUIRE(rings.view.panBy(-700));
        // A copy by value, which the later moves of rings.view do not touch. At this point its end
        // is 2300, 700 behind the newest.
        const HistoryView saved = rings.view;
        REQUIRE(rings.view.zoomToFractions(0.1, 0.3));
        rings.add(20, 20);
        rings.view.samplesAdded();
        // The saved distance is what comes back, not the saved samples: 3020 - 700 = 2320,
        // although the copy was taken at 2300.
        CHECK(rings.view.restore(saved));
        CHECK(rings.view.width() == HistoryView::DefaultWidth);
        CHECK(rings.view.last(1) == 2320); // at its distance, scrolled on
        CHECK(rings.view.isRunning());
    }
    SUBCASE("saved running, restored stopped: it stands where the running view would")
    {
        Rings rings(3000, 3000);
        REQUIRE(rings.view.panBy(-700));
        const HistoryView saved = rings.view;
        // A step back stops the view, so its state now differs from the running one that was
        // saved.
        REQUIRE(rings.view.stepBack());
        rings.add(20, 20);
        rings.view.samplesAdded();
        // Width and place come from the saved view, the stopped state from the current one. The
        // place is again 3020 - 700 = 2320, as if the saved view had gone on running, and from
        // there it stands still.
        CHECK(rings.view.restore(saved));
        CHECK_FALSE(rings.view.isRunning());
        CHECK(rings.view.last(1) == 2320);
    }
}
