// SPDX-License-Identifier: GPL-3.0-or-later
// The session as the front-end drives it: the link on a fake device, the
// settings in a store in memory, time on a clock the test sets.
#include "FakeDevice.h"
#include "HistoryTail.h"
#include "LinkSettings.h"
#include "MemoryFileStore.h"
#include "Session.h"

#include <doctest/doctest.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// Drives a Session as a front-end would, with its surroundings held by Fixture: the device, the
// file store, the port list and the clock. start() builds a session from what the store holds;
// presses, choices and received bytes then go in, and Fixture records the notices that come back.
// Time moves only when a test writes clock or calls advanceTo(), so deadlines can be checked to
// the millisecond. nextDeadline() gives a point on that clock, while advance() and
// timeToDeadline() give the time left until it.
const std::string Path = "/home/user/Dvojstopa.ini";

std::string message(const char *step, int code)
{
    return std::string(step) + " (win error code: " + std::to_string(code) + ")";
}

// A session with what it told its front-end, on a fake device, a store in
// memory and a clock that moves only when the test moves it.
struct Fixture : SessionObserver
{
    FakeDevice device;
    MemoryFileStore store;
    int64_t clock = 1000;
    std::vector<ListedPort> listed;
    // Declared after the device, store, clock and port list it works with, so it is destroyed
    // before them. The records below are gone even earlier, so a session must send no notice while
    // it is being destroyed.
    std::unique_ptr<Session> session;

    std::vector<bool> states; // each change of the link
    int redraws = 0;
    std::vector<std::string> failures;
    int deadlineChanges = 0;
    int rateChanges = 0;
    // Empty unless a test sets it. It runs inside the notice itself, which lets a test look at the
    // surroundings at the very moment the change is shown.
    std::function<void(bool)> onLinkState;

    // A session on the settings as they are.
    void start()
    {
        // Destroys the old session before the new one is built. The assignment below would
        // otherwise construct the new session first, and both would share the one device for a
        // while.
        session.reset();
        // Only the link states start afresh; redraws, failures and deadlineChanges go on counting
        // across a restart.
        states.clear();
        // Both lambdas read the fixture at each call, so a change of listed or clock takes effect
        // without a restart. They hold this, so the fixture must stay where it is while the
        // session lives.
        session = std::make_unique<Session>(
            Session::Environment{device, store, Path, [this] { return listed; }, [this] { return clock; }}, *this);
    }

    // Goes through the store just as saved settings would. REQUIRE ends the case if the write
    // fails, as the session would otherwise start on other settings than the test believes.
    void startOn(const std::string &port, BaudRate rate)
    {
        REQUIRE(LinkSettings{port, rate}.write(store, Path));
        start();
    }

    // Reads the store afresh instead of asking the session, so a choice that was kept but not
    // saved shows up as a difference between the two.
    LinkSettings saved() { return LinkSettings::read(store, Path); }

    // The front-end's timer fires at ms, and is set again for what the
    // session returns.
    std::optional<int64_t> timer;
    // The timer fires at each deadline until ms.
    void runUntil(int64_t ms)
    {
        for (std::optional<int64_t> due = session->timeToDeadline(); due && clock + *due <= ms;
             due = session->timeToDeadline()) {
            clock += *due;
            static_cast<void>(session->advance());
        }
        clock = ms;
    }
    void advanceTo(int64_t ms)
    {
        clock = ms;
        timer = session->advance();
    }

    void linkStateChanged(bool open) override
    {
        states.push_back(open);
        if (onLinkState)
            onLinkState(open);
    }
    void redrawDue() override { ++redraws; }
    void linkFailed(const std::string &text) override { failures.push_back(text); }
    void deadlineChanged() override { ++deadlineChanges; }
    void rateChanged() override { ++rateChanges; }
};

using States = std::vector<bool>;
using Samples = std::vector<int32_t>;
using Deadline = std::optional<int64_t>;
}

TEST_SUITE("session")
{
    TEST_CASE("starts on the saved port and speed, closed, with nothing due")
    {
        Fixture f;
        f.start();
        CHECK(f.session->port() == "COM1");
        CHECK(f.session->baudRate() == BaudRate::Baud19200);
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK_FALSE(f.session->isTestSignalRunning());
        CHECK(f.session->history().sampleNumber() == 0);
        CHECK(f.session->nextDeadline() == Deadline());
        CHECK(f.store.writes == 0); // reading makes no file

        f.startOn("/dev/ttyUSB0", BaudRate::Baud38400);
        CHECK(f.session->port() == "/dev/ttyUSB0");
        CHECK(f.session->baudRate() == BaudRate::Baud38400);
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK(f.states.empty());
        CHECK(f.device.calls.empty());
    }

    TEST_CASE("the ports are the environment's, as it listed them at the start and at each change")
    {
        Fixture f;
        f.start();
        CHECK(f.session->ports().empty());
        f.listed = {{"COM2", ""}, {"/dev/ttyUSB0", "FT232R USB UART"}};
        CHECK(f.session->ports().empty());
        f.session->portsChanged();
        const std::vector<ListedPort> ports = f.session->ports();
        REQUIRE(ports.size() == 2);
        CHECK(ports[0].name == "COM2");
        CHECK(ports[0].description.empty());
        CHECK(ports[1].name == "/dev/ttyUSB0");
        CHECK(ports[1].description == "FT232R USB UART");
    }

    TEST_CASE("toggle opens with the modem lines set, and closes")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        CHECK(f.session->toggleLink());
        CHECK(f.session->isLinkOpen());
        CHECK(f.device.dtr == true);
        CHECK(f.device.rts == false);
        CHECK(f.session->toggleLink());
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK(f.states == States{true, false});
    }

    TEST_CASE("a missing device fails and nothing changes")
    {
        Fixture f;
        f.start();
        f.device.openError = ENOENT;
        CHECK_FALSE(f.session->toggleLink());
        CHECK(f.session->errorString() == message("Unable to open com port", ENOENT));
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK(f.states.empty());
    }

    TEST_CASE("a link whose DTR fails is closed again and never shown open")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        f.device.dtrError = EIO;
        CHECK_FALSE(f.session->toggleLink());
        CHECK(f.session->errorString() == message("EscapeCommFunction function failed", EIO));
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK_FALSE(f.device.isOpen);
        CHECK(f.states.empty());
        f.device.dtrError = 0;
        CHECK(f.session->toggleLink()); // the next press opens it
        CHECK(f.states == States{true});
    }

    TEST_CASE("received bytes enter the history in order")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        CHECK(f.session->toggleLink());
        f.device.deliver({0x0a, 0xc8, 0x14, 0x00});
        CHECK(f.session->history().sampleNumber() == 3);
        CHECK(tail(f.session->history(), 1, 3) == Samples{10, 20, 0}); // a zero byte is a channel 1 sample
        CHECK(tail(f.session->history(), 2, 1) == Samples{72});
        CHECK(f.redraws == 0); // not drawn at once
    }

    // With the test signal off, the first bytes after a quiet spell (no
    // redraw for QuietSpellMs) are due at once; in a stream, bytes are drawn
    // ReceivedRedrawMs after the first of them, as ever.
    TEST_CASE("received bytes are drawn at once after a quiet spell, and ReceivedRedrawMs after the first in a stream")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        CHECK(f.session->toggleLink());
        f.device.deliver({1});
        CHECK(f.session->nextDeadline() == Deadline(1000)); // now
        CHECK(f.deadlineChanges == 1);
        f.advanceTo(1000);
        CHECK(f.redraws == 1);
        CHECK(f.session->nextDeadline() == Deadline());

        f.clock = 1050;
        f.device.deliver({2, 3});
        CHECK(f.session->nextDeadline() == Deadline(1050 + Session::ReceivedRedrawMs));
        f.clock = 1070;
        f.device.deliver({4});
        CHECK(f.session->nextDeadline() == Deadline(1150)); // not put off by later bytes
        f.advanceTo(1149);
        CHECK(f.redraws == 1);
        f.advanceTo(1150);
        CHECK(f.redraws == 2);
        CHECK(f.session->nextDeadline() == Deadline());
        CHECK(f.timer == Deadline()); // advance() says so itself, not through the observer
        f.advanceTo(1199);
        CHECK(f.redraws == 2); // once only

        // a stream: one redraw ReceivedRedrawMs after the first byte since
        // the last, the bytes of each interval drawn at its end
        for (int64_t at = 1200; at < 1800; at += 10) {
            f.clock = at;
            f.device.deliver({5});
            (void)f.session->advance();
        }
        CHECK(f.redraws == 2 + 5); // at 1300, 1410, 1520, 1630, 1740
        CHECK(f.session->nextDeadline() == Deadline(1850)); // the last interval's
        f.advanceTo(1850);
        CHECK(f.redraws == 8);

        // Chunks a redraw's interval apart are a stream too: every other
        // one shares its redraw, as before.
        f.clock = 1950;
        f.device.deliver({6});
        CHECK(f.session->nextDeadline() == Deadline(2050));

        f.advanceTo(2050);
        f.clock = 2050 + Session::QuietSpellMs; // quiet again
        f.device.deliver({4});
        CHECK(f.session->nextDeadline() == Deadline(f.clock));
        f.session->feedTestSample(); // a redraw in between takes them along
        CHECK(f.redraws == 10);
        CHECK(f.session->nextDeadline() == Deadline());
    }

    TEST_CASE("while the test signal runs its ticks draw the received bytes")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        CHECK(f.session->toggleLink());
        f.device.deliver({1});
        CHECK(f.session->setTestSignalRunning(true));
        CHECK(f.session->nextDeadline() == Deadline(1000 + TestSignal::IntervalMs));
        f.clock = 1020;
        f.device.deliver({0x7f});
        CHECK(f.session->nextDeadline() == Deadline(1100));
        f.advanceTo(1100);
        CHECK(f.redraws == 1);
        CHECK(tail(f.session->history(), 1, 3) == Samples{1, 127, 0}); // the tick's own byte after the received ones

        f.device.deliver({5});
        CHECK(f.session->setTestSignalRunning(false)); // bytes since the last tick are drawn soon
        CHECK(f.session->nextDeadline() == Deadline(1100 + Session::ReceivedRedrawMs));
        f.advanceTo(1200);
        CHECK(f.redraws == 2);
        CHECK(f.session->nextDeadline() == Deadline());
    }

    TEST_CASE("the test signal follows its sequence")
    {
        Fixture f;
        f.start();
        for (int i = 0; i < 5; ++i)
            CHECK(f.session->feedTestSample()); // bytes 0, 8, 219, 51, 69
        CHECK(tail(f.session->history(), 1, 4) == Samples{0, 8, 51, 69});
        CHECK(tail(f.session->history(), 2, 1) == Samples{91});
        CHECK(f.session->history().sampleNumber() == 4);
        CHECK(f.redraws == 5);
        CHECK(f.session->nextDeadline() == Deadline());
    }

    TEST_CASE("the test signal ticks in its rhythm until stopped, and continues its sequence")
    {
        Fixture f;
        f.start();
        CHECK(f.session->setTestSignalRunning(true));
        CHECK(f.session->isTestSignalRunning());
        CHECK(f.deadlineChanges == 1);
        CHECK(f.session->setTestSignalRunning(true)); // running already: nothing changes
        CHECK(f.session->nextDeadline() == Deadline(1100));
        CHECK(f.deadlineChanges == 1);

        f.advanceTo(1099); // early: nothing, and the timer is set again
        CHECK(f.redraws == 0);
        CHECK(f.session->nextDeadline() == Deadline(1100));
        CHECK(f.timer == Deadline(1));
        f.advanceTo(1100); // byte 0
        CHECK(f.session->nextDeadline() == Deadline(1200));
        CHECK(f.timer == Deadline(100));
        f.advanceTo(1230); // late: byte 8, and the rhythm holds
        CHECK(f.session->nextDeadline() == Deadline(1300));
        CHECK(f.timer == Deadline(70));
        CHECK(f.session->timeToDeadline() == Deadline(70));
        CHECK(f.redraws == 2);
        f.clock = 1350; // a timer that came late: due at once
        CHECK(f.session->timeToDeadline() == Deadline(0));
        f.clock = 1230;
        CHECK(f.session->setTestSignalRunning(false));
        CHECK_FALSE(f.session->isTestSignalRunning());
        CHECK(f.session->nextDeadline() == Deadline());
        f.advanceTo(1500);
        CHECK(f.timer == Deadline()); // the timer stops
        CHECK(f.redraws == 2);
        CHECK(tail(f.session->history(), 1, 2) == Samples{0, 8});

        CHECK(f.session->setTestSignalRunning(true)); // continues: 219 to channel 2, then 51
        CHECK(f.session->nextDeadline() == Deadline(1600));
        f.advanceTo(1600);
        f.advanceTo(2050); // far behind: one tick, no burst
        CHECK(f.redraws == 4);
        CHECK(f.session->nextDeadline() == Deadline(2150));
        CHECK(tail(f.session->history(), 1, 3) == Samples{0, 8, 51});
        CHECK(tail(f.session->history(), 2, 1) == Samples{219 - 128});
    }

    TEST_CASE("a device that fails closes the link and says so once")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        CHECK(f.session->toggleLink());
        f.device.breakDown(EIO);
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK(f.states == States{true, false});
        CHECK(f.failures == std::vector<std::string>{message("ReadFile function failed", EIO)});
        // Nothing more comes: not while the link takes bytes on another port either.
        CHECK(f.session->choosePort("B"));
        CHECK(f.session->toggleLink());
        f.device.deliver({1});
        CHECK(f.session->history().sampleNumber() == 1);
        CHECK(f.failures.size() == 1);
    }

    TEST_CASE("closing writes the settings after the link is shown closed")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud57600);
        f.store.files.clear();
        CHECK(f.session->toggleLink());
        bool writtenWhenShownClosed = true;
        f.onLinkState = [&](bool open) {
            if (!open)
                writtenWhenShownClosed = f.store.files.count(Path) != 0;
        };
        CHECK(f.session->closeLinkAndSaveSettings());
        CHECK_FALSE(writtenWhenShownClosed);
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK(f.saved().port == "A");
        CHECK(f.saved().baudRate == BaudRate::Baud57600);
    }

    TEST_CASE("a close that cannot save fails with the link closed")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        CHECK(f.session->toggleLink());
        f.store.files.clear();
        f.store.writable = false;
        CHECK_FALSE(f.session->closeLinkAndSaveSettings());
        CHECK(f.session->errorString() == "Unable to write to " + Path);
        CHECK_FALSE(f.session->isLinkOpen());
        f.store.writable = true;
        CHECK(f.session->closeLinkAndSaveSettings()); // the next one succeeds
        CHECK(f.saved().port == "A");
    }

    TEST_CASE("a close whose purge fails closes the link and writes nothing")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud9600);
        CHECK(f.session->toggleLink());
        f.store.files.clear();
        f.device.purgeError = EIO;
        CHECK_FALSE(f.session->closeLinkAndSaveSettings());
        CHECK(f.session->errorString() == message("PurgeComm function failed", EIO));
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK(f.states == States{true, false});
        CHECK(f.store.files.empty());
        CHECK(f.session->closeLinkAndSaveSettings()); // the next one has no link to close, and saves
        CHECK(f.saved().port == "A");
    }

    TEST_CASE("a choice on an open link is applied, then the link is closed and both are saved")
    {
        struct Case
        {
            const char *name;
            bool port;
            std::string choice; // a port name, or a speed's text
            States shown;
            std::string savedPort;
            BaudRate savedRate;
            int32_t lineSpeed; // the open line's last speed
        };
        const States closedOnce{true, false};
        const Case cases[] = {
            {"the current port: no reopening", true, "A", closedOnce, "A", BaudRate::Baud4800, 4800},
            {"a speed: set on the open line", false, "115200", closedOnce, "A", BaudRate::Baud115200, 115200},
            {"Custom: at 9600 on the open line", false, "Custom", closedOnce, "A", BaudRate::Custom, 9600},
            {"another port: reopened there", true, "B", {true, false, true, false}, "B", BaudRate::Baud4800, 4800},
        };
        for (const Case &c : cases) {
            CAPTURE(c.name);
            Fixture f;
            f.startOn("A", BaudRate::Baud2400);
            CHECK(f.session->chooseBaudRate(BaudRate::Baud4800)); // on a closed link: only kept, and saved
            CHECK(f.device.lineCalls == 0);
            CHECK(f.saved().baudRate == BaudRate::Baud4800);
            CHECK(f.session->toggleLink());
            CHECK((c.port ? f.session->choosePort(c.choice) : f.session->chooseBaudRate(baudRateFromText(c.choice))));

            CHECK(f.states == c.shown);
            CHECK_FALSE(f.session->isLinkOpen());
            CHECK(f.device.lineSpeed == c.lineSpeed);
            CHECK(f.session->baudRate() == c.savedRate);
            CHECK(f.saved().port == c.savedPort);
            CHECK(f.saved().baudRate == c.savedRate);
        }
    }

    TEST_CASE("a port that cannot be reopened is kept but not saved")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud19200);
        CHECK(f.session->toggleLink());
        f.device.openError = ENOENT;
        CHECK_FALSE(f.session->choosePort("COM1"));
        CHECK(f.session->errorString() == message("Unable to open com port", ENOENT));
        CHECK(f.states == States{true, false});
        CHECK(f.session->port() == "COM1");
        CHECK(f.saved().port == "A"); // reaches the file at the next save
    }

    TEST_CASE("a speed the open port refuses is kept, the link stays open, nothing is saved")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud19200);
        CHECK(f.session->toggleLink());
        f.device.lineError = EINVAL;
        CHECK_FALSE(f.session->chooseBaudRate(BaudRate::Baud256000));
        CHECK(f.session->errorString() == message("SetCommState function failed", EINVAL));
        CHECK(f.session->isLinkOpen());
        CHECK(f.session->baudRate() == BaudRate::Baud256000);
        CHECK(f.saved().baudRate == BaudRate::Baud19200);
    }

    TEST_CASE("a choice that cannot be saved is kept")
    {
        Fixture f;
        f.start();
        f.store.writable = false;
        CHECK_FALSE(f.session->chooseBaudRate(BaudRate::Baud600));
        CHECK(f.session->errorString() == "Unable to write to " + Path);
        CHECK(f.session->baudRate() == BaudRate::Baud600);
    }

    TEST_CASE("choices survive a restart, the history does not")
    {
        Fixture f;
        f.start();
        CHECK(f.session->choosePort("B"));
        CHECK(f.session->chooseBaudRate(BaudRate::Baud57600));
        CHECK(f.session->toggleLink());
        f.device.deliver({0x05, 0x85});
        CHECK(f.session->history().at(2, SampleHistory::Length - 1) == 5);
        CHECK(f.session->closeLinkAndSaveSettings());

        f.start();
        CHECK(f.session->port() == "B");
        CHECK(f.session->baudRate() == BaudRate::Baud57600);
        CHECK_FALSE(f.session->isLinkOpen());
        CHECK(f.session->history().sampleNumber() == 0);
    }
}

TEST_SUITE("session")
{
    TEST_CASE("each read and test sample marks when it came; a new opening of the link is a break")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud115200); // 87 us a byte
        CHECK(f.session->byteMicros() == 87);
        CHECK(f.session->toggleLink());
        f.device.deliver({1, 2});
        const SampleTimes &times = f.session->history().times();
        // The first read after the opening lies within its bytes' line time.
        CHECK(times.timeOf(1, 0) == 1000000 - 87);
        CHECK(times.timeOf(1, 1) == 1000000);
        f.clock = 2000;
        f.device.deliver(std::vector<uint8_t>(10, 3)); // after an idle second: at the end of it
        CHECK(times.timeOf(1, 2) == 2000000 - 9 * 87);
        CHECK(times.timeOf(1, 11) == 2000000);

        CHECK(f.session->toggleLink());
        f.clock = 3000;
        f.session->feedTestSample(); // byte 0: channel 1, at once
        CHECK(times.timeOf(1, 12) == 3000000);
        CHECK(f.session->toggleLink());
        f.clock = 3010;
        f.device.deliver({4, 5});
        CHECK(times.timeOf(1, 13) == 3010000 - 87); // not spread back to the test sample
        CHECK(times.origin() == 1000000 - 87);

        // The custom speed's byte time is not known: a read after a break
        // comes at once. A clock of the environment's own is used when
        // given.
        int64_t micros = 5000123;
        f.session.reset();
        f.session = std::make_unique<Session>(Session::Environment{f.device, f.store, Path, [&f] { return f.listed; },
                                                                   [&f] { return f.clock; }, [&micros] { return micros; }},
                                              f);
        CHECK(f.session->chooseBaudRate(BaudRate::Custom));
        CHECK(f.session->byteMicros() == 0);
        CHECK(f.session->toggleLink());
        f.device.deliver({1, 2});
        CHECK(f.session->history().times().timeOf(1, 0) == 5000123);
        CHECK(f.session->microseconds() == 5000123);
    }

    TEST_CASE("the rate of a steady feed, refreshed once a second while it flows, once more after")
    {
        Fixture f;
        f.startOn("A", BaudRate::Baud115200);
        CHECK(f.session->toggleLink());
        // Without a rate shown, nothing is due for it.
        f.device.deliver({1});
        f.advanceTo(1000);
        CHECK(f.session->nextDeadline() == Deadline());

        f.session->setRatesShown(true);
        // 11520 bytes a second, a read every 20 ms: 160 for channel 1,
        // 70 for channel 2.
        std::vector<uint8_t> read(160, 1);
        read.insert(read.end(), 70, 200);
        int64_t at = 1000;
        for (; at <= 3500; at += 20) {
            f.runUntil(at);
            f.device.deliver(read);
        }
        CHECK(f.session->rate(1) == doctest::Approx(8000));
        CHECK(f.session->rate(2) == doctest::Approx(3500));
        CHECK(f.rateChanges == 3); // at 1500, 2500 and 3500
        f.runUntil(at + 5000);
        CHECK(f.rateChanges == 4); // at 4500, a second after the last read: none
        CHECK(f.session->rate(1) == 0);
        CHECK(f.session->nextDeadline() == Deadline());

        // A burst counts whole, half a second after it came.
        f.device.deliver(read);
        f.runUntil(f.clock + Session::RateRefreshMs / 2 - 1);
        CHECK(f.rateChanges == 4);
        f.runUntil(f.clock + 1);
        CHECK(f.rateChanges == 5);
        CHECK(f.session->rate(1) == doctest::Approx(160));
        CHECK(f.session->rate(2) == doctest::Approx(70));
    }
}
