// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"
#include "SampleHistory.h"
#include "Trigger.h"

#include <doctest/doctest.h>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

using TriggerSearch::Edge;

namespace {

// Channel 1 of a history of 2^14 samples a channel, and a view of it, fed a
// redraw at a time; channel 2 takes a sample for every other of channel 1.
struct Scope
{
    SampleHistory history{14};
    HistoryView view{history.ring(1), history.ring(2)};
    Trigger trigger;
    int64_t n = 0;

    void set(Trigger::Mode mode, int64_t holdoff = 0, int position = 50)
    {
        Trigger::Settings s;
        s.mode = mode;
        s.holdoff = holdoff;
        s.position = position;
        trigger.setSettings(s, view);
    }
    // count more samples of wave (by channel 1 index), then a redraw.
    void redraw(int64_t count, const std::function<int(int64_t)> &wave)
    {
        for (int64_t i = 0; i < count; ++i, ++n) {
            history.addSample(uint8_t(wave(n)));
            if (n % 2 == 0)
                history.addSample(uint8_t(SampleHistory::Channel2Flag + 5));
        }
        view.samplesAdded();
        trigger.follow(view);
    }
    // Where the view puts the crossing: its index at the pre-trigger position.
    int64_t atMarker() const
    {
        return view.last(1) - (view.width() - view.width() * trigger.settings().position / 100);
    }
};

// A square wave of period 100: low (10) for 50 samples, high (110) for 50;
// its rising crossings at 50, 150, 250, ...
int square(int64_t i)
{
    return i % 100 < 50 ? 10 : 110;
}
int flat(int64_t)
{
    return 10;
}

} // namespace

TEST_CASE("each mode as the samples arrive: off rolls, normal and auto hold the newest complete crossing, single stops at the first")
{
    SUBCASE("off")
    {
        Scope s;
        s.set(Trigger::Mode::Off);
        for (int r = 0; r < 10; ++r)
            s.redraw(137, square);
        CHECK(s.trigger.state() == Trigger::State::Off);
        CHECK(s.view.isLive());
    }
    SUBCASE("normal: held where it stood until a crossing, then on the newest complete one")
    {
        Scope s;
        s.redraw(2000, flat);
        s.set(Trigger::Mode::Normal);
        const int64_t stood = s.view.last(1);
        s.redraw(300, flat);
        CHECK(s.trigger.state() == Trigger::State::Waiting);
        CHECK(s.view.isRunning());
        CHECK(s.view.last(1) == stood); // the picture does not change
        for (int r = 0; r < 20; ++r) {
            s.redraw(73, square);
            if (s.trigger.shown() == TriggerSearch::None)
                continue;
            CAPTURE(r);
            CHECK(s.trigger.state() == Trigger::State::Holding);
            CHECK(s.view.isRunning());
            CHECK(s.atMarker() == s.trigger.shown());
            CHECK(s.trigger.shown() % 100 == 50);
            CHECK(s.view.last(1) <= s.history.ring(1).count()); // complete
            CHECK(s.history.ring(1).count() - s.view.last(1) < 100 + 73); // the newest complete one
        }
        CHECK(s.trigger.shown() != TriggerSearch::None);
        // The signal stops: its last crossing, once its view is whole, stays.
        s.redraw(1000, flat);
        const int64_t shown = s.trigger.shown();
        CHECK(shown == (s.n - 1000 - 50) / 100 * 100 + 50);
        s.redraw(5000, flat);
        CHECK(s.trigger.shown() == shown);
        CHECK(s.atMarker() == shown);
        CHECK(s.trigger.state() == Trigger::State::Holding);
    }
    SUBCASE("auto: runs at the newest without a crossing, holds one, runs again when they stop")
    {
        Scope s;
        s.redraw(2000, flat);
        s.set(Trigger::Mode::Auto);
        s.redraw(300, flat);
        CHECK(s.trigger.state() == Trigger::State::Waiting);
        CHECK(s.view.isLive());
        s.redraw(400, square);
        CHECK(s.trigger.state() == Trigger::State::Holding);
        CHECK(s.atMarker() == s.trigger.shown());
        CHECK(s.trigger.shown() % 100 == 50);
        s.redraw(100, flat); // within its wait: still held
        CHECK(s.trigger.state() == Trigger::State::Holding);
        s.redraw(int64_t(Trigger::AutoWaitViews + 1) * s.view.width(), flat);
        CHECK(s.trigger.state() == Trigger::State::Rolling);
        CHECK(s.view.isLive());
        s.redraw(300, square); // crossings again
        CHECK(s.trigger.state() == Trigger::State::Holding);
        CHECK(s.atMarker() == s.trigger.shown());
    }
    SUBCASE("single: the first crossing after arming stops the picture; run again, it is armed again")
    {
        Scope s;
        s.redraw(1000, square); // crossings before arming do not count
        s.set(Trigger::Mode::Single);
        s.redraw(20, square);
        CHECK(s.trigger.state() == Trigger::State::Waiting);
        CHECK(s.view.isRunning());
        s.redraw(700, square);
        CHECK(s.trigger.state() == Trigger::State::Done);
        CHECK_FALSE(s.view.isRunning());
        CHECK(s.trigger.shown() == 1050); // the first at or after 1020
        CHECK(s.atMarker() == 1050);
        s.redraw(500, square); // stopped: nothing moves
        CHECK(s.atMarker() == 1050);
        s.view.run();
        s.redraw(1, square);
        CHECK(s.trigger.state() == Trigger::State::Waiting);
        s.redraw(700, square);
        CHECK(s.trigger.state() == Trigger::State::Done);
        CHECK(s.trigger.shown() == 2250); // the first after 2221, when it was run again
        CHECK(s.atMarker() == 2250);
    }
    SUBCASE("the pre-trigger position puts the crossing anywhere in the view")
    {
        for (const int position : {0, 10, 90, 100}) {
            CAPTURE(position);
            Scope s;
            s.set(Trigger::Mode::Normal, 0, position);
            s.redraw(1500, square);
            CHECK(s.atMarker() == s.trigger.shown());
            CHECK(s.view.last(1) - s.trigger.shown() == s.view.width() - s.view.width() * position / 100);
        }
    }
}

TEST_CASE("the holdoff passes over the crossings after one shown: a burst gives its first edge every time")
{
    // Bursts of three pulses every 300 samples: rising at 100, 120, 140 of each.
    const auto bursts = [](int64_t i) {
        const int64_t t = i % 300;
        return t >= 100 && t < 160 && t % 20 < 10 ? 110 : 10;
    };
    Scope plain;
    Scope held;
    plain.set(Trigger::Mode::Normal);
    held.set(Trigger::Mode::Normal, 250);
    std::vector<int64_t> plainPhases;
    for (int r = 0; r < 60; ++r) {
        plain.redraw(47, bursts);
        held.redraw(47, bursts);
        if (plain.trigger.shown() != TriggerSearch::None)
            plainPhases.push_back(plain.trigger.shown() % 300);
        if (held.trigger.shown() != TriggerSearch::None) {
            CAPTURE(r);
            CHECK(held.trigger.shown() % 300 == 100);
        }
    }
    // Without it the newest complete edge is any of the three.
    CHECK(std::find(plainPhases.begin(), plainPhases.end(), 140) != plainPhases.end());
}

TEST_CASE("stopped, the view steps to the previous and the next crossing through the whole kept history")
{
    Scope s;
    s.redraw(20000, square); // more than the 16384 kept: the oldest have gone
    const int64_t oldest = s.history.ring(1).oldest();
    REQUIRE(oldest > 0);
    for (const int64_t holdoff : {int64_t(0), int64_t(150)}) {
        CAPTURE(holdoff);
        s.set(Trigger::Mode::Normal, holdoff);
        s.view.stop();
        // Back from the newest samples, crossing by crossing, to the oldest
        // whose view is whole.
        std::vector<int64_t> back;
        while (s.trigger.stepBack(s.view)) {
            back.push_back(s.atMarker());
            REQUIRE(back.size() < 300);
        }
        const int64_t spacing = holdoff > 0 ? 200 : 100; // 150 passes over one
        REQUIRE(int64_t(back.size()) >= (s.history.ring(1).kept() - 2 * s.view.width()) / spacing);
        for (size_t i = 0; i < back.size(); ++i) {
            CHECK(back[i] % 100 == 50);
            if (i > 0)
                CHECK(back[i - 1] - back[i] == spacing);
        }
        CHECK(back.back() - oldest < spacing + s.view.width());
        CHECK_FALSE(s.view.isRunning());
        // Forward again to the newest.
        std::vector<int64_t> forward;
        while (s.trigger.stepForward(s.view))
            forward.push_back(s.atMarker());
        CHECK(forward.size() + 1 >= back.size() - 1);
        for (size_t i = 1; i < forward.size(); ++i)
            CHECK(forward[i] - forward[i - 1] == spacing);
        CHECK(s.history.ring(1).count() - s.view.last(1) < spacing);
        s.view.run();
    }
}

TEST_CASE("the settings are kept within their ranges, and a change arms the trigger afresh")
{
    Scope s;
    Trigger::Settings wild;
    wild.mode = Trigger::Mode::Normal;
    wild.channel = 7;
    wild.crossing = {Edge::Falling, 300, 0};
    wild.position = -5;
    wild.holdoff = -1;
    CHECK(s.trigger.setSettings(wild, s.view));
    const Trigger::Settings &kept = s.trigger.settings();
    CHECK(kept.channel == 1);
    CHECK(kept.crossing.level == 127);
    CHECK(kept.crossing.hysteresis == 1);
    CHECK(kept.position == 0);
    CHECK(kept.holdoff == 0);
    CHECK_FALSE(s.trigger.setSettings(wild, s.view)); // the same, once clamped
    s.redraw(1000, square);
    REQUIRE(s.trigger.shown() == TriggerSearch::None); // falls at 127 never: 110 is the top
    Trigger::Settings rising = kept;
    rising.crossing = {Edge::Rising, 64, 2};
    CHECK(s.trigger.setSettings(rising, s.view));
    CHECK(s.trigger.state() == Trigger::State::Waiting);
    s.redraw(1000, square);
    CHECK(s.trigger.shown() >= 1000); // crossings from the change on
}
