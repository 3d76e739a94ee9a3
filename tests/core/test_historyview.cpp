// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"

#include <doctest/doctest.h>
#include <cmath>
#include <cstdint>

namespace {
// Two channels of small rings (4096 samples), filled with counts samples.
struct Rings
{
    // Each ring keeps 2 to the power of 12 = 4096 samples, few enough for a test to overfill it
    // and see old samples drop out.
    static constexpr int CapacityBits = 12;
    SampleRing channel1{CapacityBits};
    SampleRing channel2{CapacityBits};
    HistoryView view{channel1, channel2};

    Rings(int64_t count1, int64_t count2)
    {
        add(count1, count2);
        view.samplesAdded();
    }
    // Does not tell the view about the new samples, so that a test can call samplesAdded() itself
    // and check what it returns.
    void add(int64_t count1, int64_t count2)
    {
        // The values start again at 0 with each call, which does no harm as the tests compare
        // positions and not values.
        for (int64_t i = 0; i < count1; ++i)
            channel1.add(uint8_t(i & 0x7F));
        for (int64_t i = 0; i < count2; ++i)
            channel2.add(uint8_t(i & 0x7F));
    }
    const SampleRing &ring(int channel) const { return channel == 1 ? channel1 : channel2; }
    // The sample (fractional index of channel 1) at fraction of the plot.
    double sampleAt(double fraction) const
    {
        // last() lies one past the final sample, so fraction 1 must fall on first + width - 1, the
        // newest sample in view.
        return double(view.first(1)) + fraction * double(view.width() - 1);
    }
};
}

TEST_CASE("a live view follows new samples, an anchored one stays on its samples until they drop out")
{
    struct Case
    {
        const char *name;
        int64_t panBack; // 0: stays live
        int64_t arriving1, arriving2;
        // The expected result of samplesAdded(): false as long as the view shows the same samples,
        // which for an anchored view holds even while new ones arrive.
        bool changed;
        bool live;
        // last() is the index one past the newest sample in view: 3040 for a live view after 40
        // more samples, 2000 for one moved back 1000. With 6000 samples the oldest kept is 6000 -
        // 4096 = 1904, later than the view's first, 1488, so the view starts at 1904 and ends at
        // 2416 instead.
        int64_t last1, last2; // expected last(channel) after the samples arrived
    };
    // Both channels start with 3000 samples, the view 512 wide.
    const Case cases[] = {
        {"live, both channels", 0, 40, 7, true, true, 3040, 3007},
        {"live, channel 2 only", 0, 0, 100, true, true, 3000, 3100},
        {"live, nothing new", 0, 0, 0, false, true, 3000, 3000},
        {"anchored, both channels", 1000, 40, 7, false, false, 2000, 2000},
        {"anchored, kept after the ring wrapped", 1000, 1000, 1000, false, false, 2000, 2000},
        // Its first sample, 1488, drops out when the rings hold 5585: it
        // stays on the oldest kept ones, both channels moved alike.
        {"anchored, its samples dropped out", 1000, 3000, 3000, true, false, 6000 - 4096 + 512, 6000 - 4096 + 512},
        {"anchored, only channel 1 wraps", 1000, 3000, 0, true, false, 6000 - 4096 + 512, 6000 - 4096 + 512},
    };
    for (const Case &c : cases) {
        CAPTURE(c.name);
        Rings rings(3000, 3000);
        if (c.panBack)
            REQUIRE(rings.view.panBy(-c.panBack));
        rings.add(c.arriving1, c.arriving2);
        CHECK(rings.view.samplesAdded() == c.changed);
        CHECK(rings.view.isLive() == c.live);
        CHECK(rings.view.last(1) == c.last1);
        CHECK(rings.view.last(2) == c.last2);
        CHECK(rings.view.width() == HistoryView::DefaultWidth);
        // The channel holds more samples than the view is wide, so the view must not start before
        // the oldest one kept.
        CHECK(rings.view.first(1) >= rings.channel1.oldest());
    }
}

TEST_CASE("an anchored view drifts apart from the channel that goes on, and a pan to the newest end takes it live")
{
    Rings rings(3000, 3000);
    REQUIRE(rings.view.panBy(-100));
    rings.add(0, 50);
    rings.view.samplesAdded();
    // back() counts from the channel's own newest sample. The view ends at sample 2899 in both
    // channels, which is 100 back from 2999 in channel 1 but 150 back from 3049 in channel 2.
    CHECK(rings.view.back(1, rings.view.last(1) - 1) == 100);
    CHECK(rings.view.back(2, rings.view.last(2) - 1) == 150);
    // Channel 1 reaches its newest first: the view is live, both at their newest.
    CHECK(rings.view.panBy(100));
    // The pan of 100 closes channel 1's gap but would leave 50 samples on channel 2. Going live
    // closes that too, hence last(2) is 3050.
    CHECK(rings.view.isLive());
    CHECK(rings.view.isDefault());
    CHECK(rings.view.last(2) == 3050);
    CHECK_FALSE(rings.view.panBy(10)); // nothing newer
}

TEST_CASE("the wheel zooms around the pointer, the sample under it stays there")
{
    struct Case
    {
        double fraction;
        int notches;
    };
    // Positive notches zoom in and negative ones out; the fraction runs from 0 at the left edge to
    // 1 at the right.
    const Case cases[] = {{0.0, 1}, {0.5, 1}, {0.9, 3}, {0.25, -1}, {0.3, -2}, {0.75, 4}, {0.1, -4}};
    for (const Case &c : cases) {
        CAPTURE(c.fraction);
        CAPTURE(c.notches);
        Rings rings(4000, 4000);
        // The view now covers samples 1988 to 2499 of 4000, so that zooming out does not run into
        // an end of the history, where clamping would shift the sample under the pointer.
        REQUIRE(rings.view.panBy(-1500)); // room on both sides
        const double under = rings.sampleAt(c.fraction);
        const int64_t width = rings.view.width();
        CHECK(rings.view.zoomAround(c.fraction, c.notches));
        // Old width over new, so zooming in gives more than 1, like NotchFactor to a positive
        // power. Widths are whole samples, which is why the factor may be off by 1 % and the
        // sample under the pointer by one.
        const double factor = double(width) / double(rings.view.width());
        CHECK(factor == doctest::Approx(std::pow(HistoryView::NotchFactor, c.notches)).epsilon(0.01));
        CHECK(std::abs(rings.sampleAt(c.fraction) - under) <= 1.0);
        CHECK_FALSE(rings.view.isLive());
    }
}

TEST_CASE("the wheel at the right end of a live view keeps it live; elsewhere zooming in anchors it")
{
    Rings rings(4000, 4000);
    CHECK(rings.view.zoomAround(1.0, 2));
    CHECK(rings.view.isLive());
    CHECK(rings.view.last(1) == 4000);
    // Around the middle, the right end moves inwards and leaves the newest sample, so the view can
    // no longer follow it.
    CHECK(rings.view.zoomAround(0.5, 1));
    CHECK_FALSE(rings.view.isLive());
}

TEST_CASE("navigation stops at the narrowest view, the whole kept history, the oldest and the newest sample")
{
    SUBCASE("zooming in stops at the narrowest view")
    {
        Rings rings(4000, 4000);
        CHECK(rings.view.zoomAround(0.5, 100));
        CHECK(rings.view.width() == HistoryView::MinimumWidth);
        // At the limit the result turns false, which tells the caller that nothing changed. The
        // rectangle zoom below keeps to the same minimum.
        CHECK_FALSE(rings.view.zoomAround(0.5, 1));
        CHECK(rings.view.zoomToFractions(0.4, 0.41) == false);
    }
    SUBCASE("zooming out stops at the longer channel's kept samples, nothing before the oldest")
    {
        Rings rings(3000, 5000); // channel 2 has wrapped: 4096 kept
        REQUIRE(rings.view.panBy(-2000));
        // Channel 2 keeps samples 904 to 4999 and sets the greatest width. A view that wide has to
        // reach the newest sample as well as the oldest, so it turns live although it was anchored
        // 2000 samples back.
        CHECK(rings.view.zoomAround(0.2, -100));
        CHECK(rings.view.width() == 4096);
        CHECK(rings.view.first(2) == rings.channel2.oldest());
        CHECK(rings.view.isLive());
        CHECK_FALSE(rings.view.zoomAround(0.5, -1));
        // One notch in and one out must return to the full 4096, whatever rounding the width goes
        // through in between.
        CHECK(rings.view.zoomAround(0.5, 1));
        CHECK(rings.view.zoomAround(0.5, -1));
        CHECK(rings.view.width() == 4096);
    }
    SUBCASE("zooming out anchored near the oldest samples shows nothing before them")
    {
        Rings rings(4000, 1000);
        REQUIRE(rings.view.home());
        CHECK(rings.view.first(1) == 0);
        // Fraction 0 holds the left end in place, so the view can widen towards newer samples.
        CHECK(rings.view.zoomAround(0.0, -3));
        CHECK(rings.view.first(1) == 0);
        CHECK(rings.view.width() > HistoryView::DefaultWidth);
    }
    SUBCASE("a history shorter than the default view is never shown wider, and is already all in view")
    {
        // The default view is 512 wide, more than the 300 samples kept. There is nothing further
        // out or back to show, so each of these calls reports no change.
        Rings rings(300, 100);
        CHECK_FALSE(rings.view.zoomAround(0.5, -1));
        CHECK_FALSE(rings.view.home());
        CHECK_FALSE(rings.view.pageBack());
        CHECK(rings.view.isDefault());
    }
    SUBCASE("pans are clamped between the oldest kept and the newest sample")
    {
        Rings rings(4000, 2000);
        CHECK(rings.view.panBy(-1000000));
        CHECK(rings.view.first(1) == 0);
        // Channel 1 is the longer one and sets how far back a pan goes: 4000 - 512 = 3488. Channel
        // 2 moves by the same distance, which takes its last() to 2000 - 3488 = -1488; an index
        // below 0 is therefore normal for the shorter channel.
        CHECK(rings.view.last(2) == 2000 - (4000 - 512));
        CHECK_FALSE(rings.view.panBy(-1));
        CHECK(rings.view.panBy(1000000));
        CHECK(rings.view.isLive());
    }
    SUBCASE("no samples at all: the view stays live")
    {
        Rings rings(0, 0);
        CHECK_FALSE(rings.view.panBy(-10));
        CHECK_FALSE(rings.view.home());
        CHECK(rings.view.isDefault());
    }
}

TEST_CASE("keys move by a tenth of the view and by a view, Home and End go to the ends, reset to the default view")
{
    Rings rings(4000, 4000);
    struct Step
    {
        const char *key;
        bool (HistoryView::*press)();
        int64_t last1; // 0: live
    };
    // The steps build on one another, so their order matters. A tenth of 512 is cut to 51: Left
    // ends at 3949, PageUp at 3437, Right at 3488, and PageDown reaches 4000, which makes the view
    // live. Home ends at 512, one view width from the oldest sample, and Right at 563.
    const Step steps[] = {
        {"Left", &HistoryView::stepBack, 4000 - 51},
        {"PageUp", &HistoryView::pageBack, 4000 - 51 - 512},
        {"Right", &HistoryView::stepForward, 4000 - 512},
        {"PageDown", &HistoryView::pageForward, 0},
        {"Home", &HistoryView::home, 512},
        {"Right", &HistoryView::stepForward, 563},
        {"End", &HistoryView::end, 0},
    };
    for (const Step &step : steps) {
        CAPTURE(step.key);
        // The inner parentheses are needed because a call binds more tightly than the member
        // pointer operator.
        CHECK((rings.view.*step.press)());
        CHECK(rings.view.isLive() == (step.last1 == 0));
        if (step.last1)
            CHECK(rings.view.last(1) == step.last1);
    }
    // The last step left the view live at its default width, so neither call has anything to
    // change.
    CHECK_FALSE(rings.view.end());
    CHECK_FALSE(rings.view.reset());

    // Both the width and the place are changed first, so that reset() has to restore the two
    // together.
    REQUIRE(rings.view.zoomAround(0.3, -2));
    REQUIRE(rings.view.pageBack());
    CHECK_FALSE(rings.view.isDefault());
    CHECK(rings.view.reset());
    CHECK(rings.view.isDefault());
    CHECK(rings.view.last(1) == 4000);
}

TEST_CASE("a rectangle over the plot shows that part of the view")
{
    Rings rings(4000, 4000);
    const int64_t first = rings.view.first(1);
    // The fractions span half of the 512 samples, from 3488 + 128 = 3616 up to 3872, which is
    // short of the newest sample and so anchors the view.
    CHECK(rings.view.zoomToFractions(0.75, 0.25)); // either way round
    CHECK(rings.view.width() == 256);
    CHECK(rings.view.first(1) == first + 128);
    CHECK_FALSE(rings.view.isLive());
    // The right part of a live view stays live.
    CHECK(rings.view.reset());
    CHECK(rings.view.zoomToFractions(0.5, 1.0));
    CHECK(rings.view.isLive());
    CHECK(rings.view.width() == 256);
}

TEST_CASE("a view kept for an undo shows its samples again when assigned back")
{
    Rings rings(3000, 3000);
    REQUIRE(rings.view.panBy(-700));
    // The copy holds the place and the width. It is taken while the view is anchored, so samples
    // that arrive later must not move it once it is assigned back.
    const HistoryView saved = rings.view;
    REQUIRE(rings.view.zoomToFractions(0.1, 0.3));
    rings.add(20, 20);
    rings.view.samplesAdded();
    rings.view = saved;
    // With 3020 samples the rings of 4096 have dropped nothing, so the saved samples, 1788 to
    // 2299, are still kept and there is nothing to move.
    CHECK(rings.view.samplesAdded() == false);
    CHECK(rings.view.width() == HistoryView::DefaultWidth);
    CHECK(rings.view.last(1) == 2300);
    CHECK(rings.view.last(2) == 2300);
}
