// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the model has it, whatever front-end paints it: on a
// fake device, the settings in memory, time on a clock the test sets.
#include "FailingAllocations.h"
#include "RecordingCheck.h"
#include "WindowModelFixture.h"
#include "WindowTexts.h"

#include <algorithm>
#include <doctest/doctest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fixture = WindowModelFixture;

using Told = std::vector<std::string>;

// Compares whole lines, wherever they stand and however often; tests that care about order or
// repeats compare the whole list instead.
bool toldOf(const Told &told, const std::string &what)
{
    return std::find(told.begin(), told.end(), what) != told.end();
}

// The index in Traces of the trace of a channel.
size_t traceOf(int channel)
{
    for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace)
        if (WindowModel::Traces[trace].channel == channel)
            return trace;
    // FAIL leaves the test by throwing, so the return below is there for the compiler.
    FAIL("no trace shows channel " << channel);
    return 0;
}

}

TEST_SUITE("window model")
{
    TEST_CASE("two traces: channel 1 in red drawn over channel 2 in green, each with its name and label")
    {
        const auto &traces = WindowModel::Traces;
        // Stops the test here if it fails, as the checks below index both traces.
        REQUIRE(traces.size() == 2);
        // In drawing order: the last lies on top.
        CHECK(traces[0].channel == 2);
        CHECK(std::string(traces[0].name) == "Vstup_2");
        CHECK(traces[0].color == 0x008000);
        CHECK(std::string(traces[0].label) == "Kanal 2");
        CHECK(traces[1].channel == 1);
        CHECK(std::string(traces[1].name) == "Vstup_1");
        CHECK(traces[1].color == 0xFF0000);
        CHECK(std::string(traces[1].label) == "Kanal 1");

        // Each trace shows its own channel's history.
        Fixture f;
        REQUIRE(f.session().feedTestSample()); // 0 to channel 1
        f.session().feedTestSample(); // 8
        // 219 is 0x80 + 91: the high bit names channel 2, the lower seven bits are the value.
        f.session().feedTestSample(); // 219: channel 2, 91
        CHECK(f.newestShown(traceOf(1)) == 8);
        CHECK(f.newestShown(traceOf(2)) == 91);
    }

    TEST_CASE("range labels: the sample numbers at the chart's ends from the first moment, with their names")
    {
        struct Case
        {
            int channel1Samples;
            const char *oldest;
            const char *newest;
        };
        // The oldest number is the newest less the 512 entries shown, and a negative result gets
        // 9999 added: 0 - 512 + 9999 = 9487, and 511 gives 9998. From 512 on nothing wraps: 600 -
        // 512 = 88.
        const Case cases[] = {
            {0, "9487", "0"},
            {1, "9488", "1"},
            {511, "9998", "511"},
            {512, "0", "512"},
            {600, "88", "600"},
        };
        for (const Case &c : cases) {
            INFO(c.channel1Samples);
            Fixture f;
            // The test signal would add samples of its own and shift the numbers.
            f.session().setTestSignalRunning(false);
            // 5 has its high bit clear, so all these bytes go to channel 1.
            std::vector<uint8_t> bytes(size_t(c.channel1Samples), 5);
            f.session().toggleLink();
            f.device.deliver(bytes);
            // Received samples are drawn with a delay, so the clock has to move on before
            // advance() brings the labels up to date.
            f.clock += Session::ReceivedRedrawMs;
            static_cast<void>(f.session().advance());
            CHECK(f.model->oldestSampleText() == c.oldest);
            CHECK(f.model->newestSampleText() == c.newest);
            CHECK(f.model->oldestSampleName() == std::string("Vzorek vlevo: ") + c.oldest);
            CHECK(f.model->newestSampleName() == std::string("Vzorek vpravo: ") + c.newest);
        }
        // The labels are made wide enough for the widest number, for the
        // text before any, and for the oldest position a full history keeps.
        CHECK(WindowModel::widestSampleTexts() == std::vector<std::string>{"9999", "N/A", "9999999999"});
    }

    TEST_CASE("the link indicator and the connect button follow the link")
    {
        Fixture f;
        CHECK_FALSE(f.model->isLinkOpen());
        CHECK(f.model->linkColor() == WindowModel::LinkClosedColor);
        CHECK(f.model->linkColor() == 0xFF0000);
        CHECK(std::string(f.model->linkName()) == "Odpojeno");
        CHECK(std::string(f.model->connectText()) == "Pripojit");
        // Taking the list empties it, so the next comparison sees just what the following step
        // tells.
        f.takeTold();

        REQUIRE(f.session().toggleLink());
        CHECK(f.takeTold() == Told{"link"});
        CHECK(f.model->linkColor() == 0x00FF00);
        CHECK(std::string(f.model->linkName()) == "Pripojeno");
        CHECK(std::string(f.model->connectText()) == "Odpojit");

        // The breakdown closes the link by itself. The comparison is also one of order: the link's
        // change is told before the failure, so the indicator is already right when the message
        // appears.
        f.device.breakDown(5);
        CHECK(f.takeTold() == Told{"link", "failed: ReadFile function failed (win error code: 5)"});
        CHECK(std::string(f.model->linkName()) == "Odpojeno");
        CHECK(std::string(f.model->connectText()) == "Pripojit");
    }

    TEST_CASE("a frozen picture holds while the session goes on; the release shows the history at once")
    {
        Fixture f;
        f.session().feedTestSample(); // 0
        f.session().feedTestSample(); // 8
        const size_t red = traceOf(1);
        REQUIRE(f.newestShown(red) == 8);
        CHECK(std::string(f.model->chartName()) == "Graf");
        // Started before the freeze, so that a tick of the signal itself runs against the held
        // picture.
        REQUIRE(f.session().setTestSignalRunning(true));
        f.takeTold();

        f.model->setFrozen(true);
        CHECK(f.model->isFrozen());
        // The menu is told too, since the text of its freeze entry changes.
        CHECK(f.takeTold() == Told{"frozen", "menu"});
        CHECK(std::string(f.model->chartName()) == "Graf, zmrazeno");
        f.model->setFrozen(true); // frozen already: nothing
        CHECK(f.takeTold().empty());

        f.clock += 100;
        // One interval has passed, so one sample is fed, and the time returned is that until the
        // next tick.
        const std::optional<int64_t> timer = f.session().advance(); // a tick: the history goes on
        CHECK(timer == std::optional<int64_t>(100));
        f.session().feedTestSample();
        // Four samples were fed by now, but the third, 219, went to channel 2; the number is that
        // of channel 1's samples.
        CHECK(f.session().history().sampleNumber() == 3);
        CHECK(f.takeTold() == Told{"history", "history"}); // no points while frozen
        CHECK(f.newestShown(red) == 8);
        // The label is held with the picture: 2 samples when it was frozen, though the history is
        // at 3.
        CHECK(f.model->newestSampleText() == "2");

        // True means that the model ran the command itself; for a command left to the front-end it
        // returns false.
        CHECK(f.model->runCommand(WindowModel::Command::Freeze)); // released
        CHECK_FALSE(f.model->isFrozen());
        // The points come with the release itself, with no advance() and no move of the clock in
        // between.
        CHECK(f.takeTold() == Told{"frozen", "menu", "points"});
        // The entries run from oldest to newest, so the newest is at Length - 1.
        CHECK(f.newestShown(red) == f.session().history().at(1, SampleHistory::Length - 1));
        CHECK(f.model->newestSampleText() == "3");
        CHECK(std::string(f.model->chartName()) == "Graf");
    }

    TEST_CASE("the chart's menu: its texts, shortcuts, and the original scale only while zoomed")
    {
        using Command = WindowModel::Command;
        struct Case
        {
            bool frozen;
            bool zoomed;
            const char *freezeText;
        };
        // All four combinations, to show that the two states do not mix: the freeze entry's text
        // depends on frozen alone, and whether the original scale is enabled on zoomed alone.
        for (const Case &c : {Case{false, false, "Zmrazit"}, Case{true, false, "Rozmrazit"}, Case{false, true, "Zmrazit"},
                              Case{true, true, "Rozmrazit"}}) {
            INFO("frozen " << c.frozen << ", zoomed " << c.zoomed);
            Fixture f;
            f.model->setFrozen(c.frozen);
            f.model->setChartZoomed(c.zoomed);
            const std::vector<WindowModel::MenuEntry> menu = f.model->menu();
            REQUIRE(menu.size() == 6); // the recording's entries follow
            CHECK(menu[0].command == Command::Freeze);
            CHECK(menu[0].text == c.freezeText);
            CHECK(menu[0].shortcut.text() == "Ctrl+P");
            CHECK(menu[0].enabled);
            CHECK(menu[1].command == Command::Copy);
            CHECK(menu[1].text == "Kopirovat");
            CHECK(menu[1].shortcut.text() == "Ctrl+C");
            CHECK(menu[1].enabled);
            CHECK(menu[2].command == Command::OriginalScale);
            CHECK(menu[2].text == "Puvodni meritko");
            CHECK(menu[2].shortcut.text() == "Esc");
            CHECK(menu[2].shortcut.key == WindowModel::Shortcut::Escape);
            CHECK_FALSE(menu[2].shortcut.control);
            CHECK(menu[2].enabled == c.zoomed);
        }

        Fixture f;
        f.takeTold();
        // The front-end reports its zoom here. A change tells the menu, because an entry becomes
        // enabled; the same state again tells nothing.
        f.model->setChartZoomed(true);
        CHECK(f.takeTold() == Told{"menu"});
        f.model->setChartZoomed(true);
        CHECK(f.takeTold().empty());
        // Copy and the original scale are the front-end's to run.
        CHECK_FALSE(f.model->runCommand(Command::Copy));
        CHECK_FALSE(f.model->runCommand(Command::OriginalScale));
        CHECK(f.takeTold().empty());
    }

    TEST_CASE("the window's texts")
    {
        CHECK(WindowTexts::unlistedPortTip("/dev/ttyV0") == "Pripojit otevre port /dev/ttyV0, ktery system nenabizi.");
        CHECK(WindowTexts::chartDescription(512) == "Poslednich 512 vzorku: kanal 1 cervene, kanal 2 zelene");
        CHECK(WindowTexts::recordingStoppedText("C:\\data\\zaznam.bin", "disk full") ==
              "Zaznam do souboru \"C:\\data\\zaznam.bin\" byl zastaven: disk full");
    }

    TEST_CASE("the rates between the range labels: shown while the link is open or samples came within a second")
    {
        // Digits are grouped in threes by spaces, from 1000 on: 999 stays as it is, 1234567
        // becomes 1 234 567.
        const struct
        {
            long long one, two;
            const char *text;
        } cases[] = {
            {0, 0, "Kanal 1: 0 vz/s   Kanal 2: 0 vz/s"},
            {999, 1000, "Kanal 1: 999 vz/s   Kanal 2: 1 000 vz/s"},
            {11520, 1234567, "Kanal 1: 11 520 vz/s   Kanal 2: 1 234 567 vz/s"},
        };
        for (const auto &c : cases)
            CHECK(WindowTexts::rateText(c.one, c.two) == c.text);

        WindowModelFixture f;
        // Neither an open link nor a sample yet, so there is no text at all rather than zeros.
        CHECK(f.model->rateText().empty());
        // The custom speed: the byte time unknown, the first read at once.
        REQUIRE(f.session().chooseBaudRate(BaudRate::Custom));
        REQUIRE(f.session().toggleLink());
        // An open link is enough for the text, with rates of 0 until something arrives.
        CHECK(f.model->rateText() == "Kanal 1: 0 vz/s   Kanal 2: 0 vz/s");
        CHECK(f.rateChanges == 1);
        // 11520 bytes a second, all of channel 1, a read every 100 ms.
        for (int i = 0; i < 25; ++i)
            f.receive(std::vector<uint8_t>(1152, 7));
        // 1152 bytes every 100 ms are 11520 a second. The value 7 has its high bit clear, so
        // channel 2 stays at 0. The 25 reads cover 2.5 seconds, longer than the second the rate
        // speaks of.
        CHECK(f.model->rateText() == "Kanal 1: 11 520 vz/s   Kanal 2: 0 vz/s");
        CHECK(f.rateChanges == 3); // the link opened; half a second of samples; all of them
        REQUIRE(f.session().toggleLink());
        CHECK(f.model->rateText() == "Kanal 1: 11 520 vz/s   Kanal 2: 0 vz/s"); // came within a second
        // With the link closed the text lasts until the samples are more than a second old.
        f.passTime(1000);
        f.passTime(1000);
        CHECK(f.model->rateText().empty());
        // With no rate to take back and nothing running, no deadline is left to wake the window
        // for.
        CHECK_FALSE(f.model->timeToDeadline());
        // The test signal alone shows a rate too.
        CHECK(f.session().setTestSignalRunning(true));
        // Three seconds of the signal at one sample every 100 ms, with the link closed all the
        // while.
        for (int i = 0; i < 30; ++i)
            f.passTime(100);
        CHECK_FALSE(f.model->rateText().empty());
    }

    TEST_CASE("a port's tip: its name, then a line for each thing the system knows of it")
    {
        ListedPort full("/dev/ttyUSB0", "FT232R USB UART");
        full.manufacturer = "FTDI";
        full.serialNumber = "A50285BI";
        full.usbId = ListedPort::UsbId{0x0403, 0x6001};
        // Things the system does not know leave out their whole line, label included; this port
        // has no description and no manufacturer.
        ListedPort sparse("/dev/ttyACM0");
        sparse.serialNumber = "0001";
        sparse.usbId = ListedPort::UsbId{0x2341, 0xA0};
        ListedPort manufacturerOnly("COM3");
        manufacturerOnly.manufacturer = "Microsoft";
        const struct
        {
            ListedPort port;
            const char *tip;
        } cases[] = {
            {ListedPort("COM1"), "COM1"},
            {ListedPort("COM2", "USB-SERIAL CH340 (COM2)"), "COM2\nPopis: USB-SERIAL CH340 (COM2)"},
            {full, "/dev/ttyUSB0\nPopis: FT232R USB UART\nVyrobce: FTDI\nSeriove cislo: A50285BI\nUSB id: 0403:6001"},
            // Leading zeros, small hexadecimal letters.
            {sparse, "/dev/ttyACM0\nSeriove cislo: 0001\nUSB id: 2341:00a0"},
            {manufacturerOnly, "COM3\nVyrobce: Microsoft"},
        };
        for (const auto &c : cases) {
            CAPTURE(c.port.name);
            CHECK(WindowTexts::portTip(c.port) == c.tip);
        }
    }

    TEST_CASE("a history short of memory says so once, keeps its newest samples, and the link and the view go on")
    {
        // Bytes of both channels in turn: channel 1 counts up, channel 2
        // down.
        const auto bytes = [](size_t count, size_t start) {
            std::vector<uint8_t> made(count);
            for (size_t i = 0; i < count; ++i) {
                // Two bytes make a pair, one for each channel, and n numbers the pairs from the
                // start of the whole stream. A second call with start 300000 therefore goes on at
                // pair 150000 without a break in the ramps.
                const size_t n = (start + i) / 2;
                made[i] = (start + i) % 2 ? uint8_t(0x80 | (127 - n % 128)) : uint8_t(n % 128);
            }
            return made;
        };
        const auto memoryTold = [](const Told &told) {
            // rfind with position 0 can match at the start of the line alone, so this tests for
            // the prefix.
            return std::count_if(told.begin(), told.end(), [](const std::string &line) { return line.rfind("memory: ", 0) == 0; });
        };
        Fixture f;
        REQUIRE(f.session().toggleLink());
        // Each ring has its first chunk of samples (65536); channel 1's
        // second fails, and the history takes no more, channel 2's neither.
        auto failing = std::make_unique<FailingAllocations>(Allocation::Site::HistorySamples, 3, FailingAllocations::OnlyThat);
        // 150000 samples a channel, well past the first chunk of 65536.
        f.receive(bytes(300000, 0));
        Told told = f.takeTold();
        CHECK(memoryTold(told) == 1);
        CHECK(toldOf(told, "memory: Nedostatek pameti: historie uz neroste a uchovava jen poslednich 65536 vzorku kanalu 1 a "
                           "65536 vzorku kanalu 2"));
        // Brings each channel to 200000 samples. The shortage was told already and must not be
        // told again.
        f.receive(bytes(100000, 300000));
        CHECK(memoryTold(f.takeTold()) == 0);
        CHECK(f.session().isLinkOpen());

        // The 512 entries show the newest samples; the rings keep their last
        // 65536 of each channel.
        const SampleRing &one = f.session().history().ring(1);
        // The last pair is number 199999, and 199999 % 128 is 63: channel 1 shows 63, channel 2
        // shows 127 - 63 = 64.
        CHECK(f.newestShown(traceOf(1)) == 199999 % 128);
        CHECK(f.newestShown(traceOf(2)) == 127 - 199999 % 128);
        CHECK(one.count() == 200000);
        CHECK(one.kept() == 65536);
        // The oldest sample kept is number 134464, whose value is 64. The ring has moved on over
        // its one chunk instead of holding the first samples.
        CHECK(one.at(one.oldest()) == int((200000 - 65536) % 128));
        CHECK(one.at(one.newest()) == int(199999 % 128));
        f.session().feedTestSample();
        CHECK(memoryTold(f.takeTold()) == 0);
        // A view of the whole history is as wide as what is kept.
        while (f.model->historyView().zoomAround(0.5, -1)) {
        }
        // The loop above zooms out until zoomAround says there is no further to go, which is at
        // the samples kept, not at the 200000 counted.
        CHECK(f.model->historyView().width() == 65536);

        // A load starts a new history: it grows again, and tells again when
        // it runs short (here at once: it has no chunk).
        failing.reset();
        failing = std::make_unique<FailingAllocations>(Allocation::Site::HistorySamples, 1);
        MemoryRecordingSource source(bytes(5000, 0));
        REQUIRE(f.model->openRecording(source, 5000));
        while (f.model->loadStep()) {
        }
        told = f.takeTold();
        CHECK(memoryTold(told) == 1);
        CHECK(toldOf(told, "memory: Nedostatek pameti: historie uz neroste a uchovava jen poslednich 0 vzorku kanalu 1 a 0 "
                           "vzorku kanalu 2"));
        // 5000 bytes are 2500 samples a channel. The rings keep none of them, yet the picture's
        // entries and the sample number still follow the load.
        CHECK(f.newestShown(traceOf(1)) == 2499 % 128);
        CHECK(f.model->newestSampleText() == "2500");
    }
}
