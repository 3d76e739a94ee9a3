// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowModelFixture.h"

#include <algorithm>
#include <doctest/doctest.h>
#include <memory>
#include <string>
#include <vector>

namespace {
using Told = std::vector<std::string>;
// The model started by hand further down is given this same path, so it reads the entry the tests
// placed or checked in f.store.files.
const std::string Path = "/x/Dvojstopa.ini";

// Bytes of channel 1 as a square wave of period 100 (10 low, 110 high),
// rising at 50, 150, ... of channel 1's samples counted from from.
std::vector<uint8_t> square(int64_t from, int64_t count)
{
    // The level depends on the absolute sample number, so blocks sent one after another join into
    // one unbroken wave as long as each starts where the last ended. square(100, 60) gives 50 low
    // bytes for samples 100 to 149, then 10 high ones from the rising edge at 150.
    std::vector<uint8_t> bytes;
    for (int64_t i = from; i < from + count; ++i)
        bytes.push_back(uint8_t(i % 100 < 50 ? 10 : 110));
    return bytes;
}
}

TEST_SUITE("window model: the trigger")
{
    TEST_CASE("the trigger's settings go to the settings file under a key of their own, only once changed")
    {
        const std::string userFile = "; mine\n[Serial]\nCom=COM7\nBaudRate=9600\n";
        // doctest runs the whole test case again for each subcase, so each one starts with its own
        // fixture and an untouched store.
        SUBCASE("defaults chosen again: nothing written")
        {
            WindowModelFixture f;
            f.store.files[Path] = userFile;
            CHECK(f.model->setTriggerSettings(Trigger::Settings{}));
            CHECK(f.store.files[Path] == userFile);
        }
        SUBCASE("changed: its key, the rest as it was; read back by the next start")
        {
            WindowModelFixture f;
            f.store.files[Path] = userFile;
            Trigger::Settings s;
            s.mode = Trigger::Mode::Normal;
            s.channel = 2;
            s.crossing = {TriggerSearch::Edge::Falling, 30, 5};
            s.position = 25;
            s.holdoff = 1000;
            CHECK(f.model->setTriggerSettings(s));
            // The fields stand in the order mode, channel, edge, level, hysteresis, position,
            // holdoff, and the new section goes after the user's own text, comment included.
            CHECK(f.store.files[Path] == userFile + "[Chart]\nTrigger=normal,2,falling,30,5,25,1000\n");
            // The next start reads them.
            f.model.reset();
            // The old model was reset first because the right side of this assignment is built
            // before the old value is destroyed; otherwise two models would share the device, the
            // store and the listener for a moment.
            f.model = std::make_unique<WindowModel>(
                Session::Environment{f.device, f.store, Path, {}, [&f] { return f.clock; }}, f.platform, f);
            CHECK(f.model->trigger().settings() == s);
            CHECK(f.model->trigger().state() == Trigger::State::Waiting);
            // Back to the defaults: kept as such, since the file holds the key.
            CHECK(f.model->setTriggerSettings(Trigger::Settings{}));
            CHECK(f.store.files[Path] == userFile + "[Chart]\nTrigger=off,1,rising,64,2,50,0\n");
        }
        SUBCASE("a file that cannot be written: false, and the settings hold")
        {
            WindowModelFixture f;
            f.store.writable = false;
            Trigger::Settings s;
            s.mode = Trigger::Mode::Auto;
            // The result tells only whether the settings were kept in the file; they take effect
            // in the running model either way.
            CHECK_FALSE(f.model->setTriggerSettings(s));
            CHECK_FALSE(f.session().errorString().empty());
            CHECK(f.model->trigger().settings() == s);
            // Back to the defaults before any was kept: still nothing to write.
            f.store.writable = true;
            CHECK(f.model->setTriggerSettings(Trigger::Settings{}));
            // count is used since operator[] would itself create the entry and hide the difference
            // between no file and an empty one.
            CHECK(f.store.files.count(Path) == 0);
        }
    }

    TEST_CASE("the trigger's settings as text: read back as written, a field not understood takes its default")
    {
        Trigger::Settings s;
        s.mode = Trigger::Mode::Single;
        s.channel = 2;
        s.crossing = {TriggerSearch::Edge::Falling, 127, 64};
        s.position = 100;
        s.holdoff = Trigger::MaxHoldoff;
        CHECK(Trigger::fromText(Trigger::toText(s)) == s);
        CHECK(Trigger::fromText("") == Trigger::Settings{});
        // Each field is judged alone, so a bad one does not spoil those after it. Spaces and case
        // do not matter. Channel 3, "sideways" and "x" fall back to defaults, while level and
        // hysteresis are brought to the nearest limit: 999 becomes 127, not the default 64, and -4
        // becomes 1, not the default 2.
        const Trigger::Settings odd = Trigger::fromText(" AUTO , 3 ,sideways,999,-4,x,12");
        CHECK(odd.mode == Trigger::Mode::Auto);
        CHECK(odd.channel == 1);
        CHECK(odd.crossing.edge == TriggerSearch::Edge::Rising);
        CHECK(odd.crossing.level == 127);
        CHECK(odd.crossing.hysteresis == 1);
        CHECK(odd.position == Trigger::DefaultPosition);
        CHECK(odd.holdoff == 12);
    }

    TEST_CASE("in a stream, the bytes that complete a crossing's picture are drawn at once, others at the stream's redraw")
    {
        WindowModelFixture f;
        REQUIRE(f.session().toggleLink());
        f.receive(square(0, 100)); // drawn; the stream goes on
        Trigger::Settings s;
        s.mode = Trigger::Mode::Normal;
        REQUIRE(f.model->setTriggerSettings(s));
        const HistoryView &view = f.model->historyView();
        // Samples from the crossing to the right edge of the picture: position is the percentage
        // of the width left of it. A width of 800 at 50 gives 400.
        const int64_t after = view.width() - view.width() * s.position / 100;
        f.passTime(Session::ReceivedRedrawMs);
        // Bytes of a stream, a crossing among them but not yet the samples
        // after it that fill its picture: drawn at the stream's rhythm.
        int64_t n = 100;
        f.device.deliver(square(n, 60));
        n += 60;
        CHECK(f.session().timeToDeadline() == Session::ReceivedRedrawMs);
        // The samples that complete its picture: at once.
        const int64_t crossing = 150;
        // Sends exactly up to sample crossing + after - 1, the last one the picture needs.
        f.device.deliver(square(n, crossing + after - n));
        n = crossing + after;
        CHECK(f.session().timeToDeadline() == 0);
        (void)f.model->advance();
        // Edges after 150 may have arrived too, but 150 is the latest whose picture is full.
        CHECK(f.model->trigger().shown() == crossing);
        CHECK(view.last(1) - after == crossing);
        // With the trigger off, the stream keeps its rhythm.
        s.mode = Trigger::Mode::Off;
        REQUIRE(f.model->setTriggerSettings(s));
        f.clock += 10;
        // These 500 samples hold five rising edges, yet none brings the redraw forward.
        f.device.deliver(square(n, 500));
        CHECK(f.session().timeToDeadline() == Session::ReceivedRedrawMs);
    }

    TEST_CASE("normal holds the picture on a crossing as bytes arrive; single stops it there; stepping moves through them")
    {
        WindowModelFixture f;
        REQUIRE(f.session().toggleLink());
        Trigger::Settings s;
        s.mode = Trigger::Mode::Normal;
        REQUIRE(f.model->setTriggerSettings(s));
        const HistoryView &view = f.model->historyView();
        const int64_t after = view.width() - view.width() * s.position / 100;
        int64_t n = 0;
        // Blocks of 130 do not match the period of 100, so they end at changing points of the wave
        // and the picture must find the edge by itself.
        for (int r = 0; r < 10; ++r) {
            f.receive(square(n, 130));
            n += 130;
        }
        REQUIRE(f.model->trigger().state() == Trigger::State::Holding);
        CHECK(view.isRunning());
        CHECK_FALSE(f.model->isFrozen());
        CHECK(view.last(1) - after == f.model->trigger().shown());
        CHECK(f.model->trigger().shown() % 100 == 50);

        // Stepping stops the picture and moves it a crossing at a time.
        const int64_t shown = f.model->trigger().shown();
        // Empties the list, so that the check below sees only what the step itself told.
        f.takeTold();
        CHECK(f.model->stepTrigger(false));
        CHECK(f.model->isFrozen());
        CHECK(f.takeTold() == Told{"frozen", "menu", "points"});
        // One step back is one period, 100 samples; the step forward then returns to the same
        // crossing.
        CHECK(view.last(1) - after == shown - 100);
        CHECK(f.model->stepTrigger(true));
        CHECK(view.last(1) - after == shown);
        f.model->setFrozen(false);

        // Single: the next crossing stops the picture on it.
        s.mode = Trigger::Mode::Single;
        REQUIRE(f.model->setTriggerSettings(s));
        f.takeTold();
        f.receive(square(n, 400));
        n += 400;
        CHECK(f.model->isFrozen());
        CHECK(f.model->trigger().state() == Trigger::State::Done);
        const Told told = f.takeTold();
        // Only the presence of "frozen" matters here, since arriving bytes may tell other things
        // as well.
        CHECK(std::find(told.begin(), told.end(), "frozen") != told.end());
        CHECK(view.last(1) - after == f.model->trigger().shown());

        // Off: the rolling picture at the newest samples.
        f.model->setFrozen(false);
        s.mode = Trigger::Mode::Off;
        REQUIRE(f.model->setTriggerSettings(s));
        // By now n is 1700, so these 50 samples are all low and bring no new crossing; the view
        // must follow the newest samples without one.
        f.receive(square(n, 50));
        CHECK(view.isLive());
    }
}
