// SPDX-License-Identifier: GPL-3.0-or-later
// Recording, opening a recording and saving as CSV, as the window's model
// runs them: on a fake device, files in memory, time on a clock the test
// sets. The threads and files of the front-ends are tested with them.
#include "FailingAllocations.h"
#include "RecordingCheck.h"
#include "WindowModelFixture.h"
#include "WindowTexts.h"

#include <algorithm>
#include <doctest/doctest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Fixture = WindowModelFixture;

using Told = std::vector<std::string>;

// Compares whole lines, regardless of order and repeats; where a line has to come just once, the
// test counts it.
bool toldOf(const Told &told, const std::string &what)
{
    for (const std::string &line : told)
        if (line == what)
            return true;
    return false;
}

// A CSV file in memory: what was appended, and whether it was committed or
// discarded; it can fail an append or the commit.
struct MemoryCsvFile : CsvFile
{
    // What remains to be checked once the file itself has been given away.
    struct Outcome
    {
        std::string text;
        bool committed = false;
        bool discarded = false;
    };
    // Shared, because the file is handed over to the saving and may be gone when a test looks at
    // the result.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    int failAppendAt = 0; // counting from 1; 0: never
    bool failCommit = false;
    int appends = 0;

    bool append(const char *data, size_t size, std::string &error) override
    {
        // Counted before the comparison, so 1 fails the first append, and 0 is never reached. A
        // failed append adds nothing to the text, but it is counted.
        if (++appends == failAppendAt) {
            error = "disk full";
            return false;
        }
        outcome->text.append(data, size);
        return true;
    }
    bool commit(std::string &error) override
    {
        // The refusal leaves committed false, so a test can tell a commit tried from a commit
        // done.
        if (failCommit) {
            error = "rename refused";
            return false;
        }
        outcome->committed = true;
        return true;
    }
    void discard() override { outcome->discarded = true; }
};

// Saves the CSV of what the model shows into memory, on this thread.
// The CSV's samples (without the times, unless asked for).
std::string csvOf(const WindowModel &model, bool *saved = nullptr, bool withTimes = false)
{
    auto file = std::make_unique<MemoryCsvFile>();
    // Taken before the move, after which file is null.
    const std::shared_ptr<MemoryCsvFile::Outcome> outcome = file->outcome;
    std::unique_ptr<CsvSaving> saving = model.saveCsv(std::move(file));
    // Runs to its end on this thread, so the result and the text can be read right after it.
    saving->run();
    // Both are asked for: the saving's own result, and that the file was really committed.
    if (saved)
        *saved = saving->result() == CsvSaving::Result::Saved && outcome->committed;
    return withTimes ? outcome->text : csvSamples(outcome->text);
}

// Bytes at even places go to channel 1, those at odd places have the high bit set and go to
// channel 2, so each channel gets half. The lower seven bits rise by 3 a byte and wrap at 128: the
// bytes start 0, 0x83, 6, 0x89, which are the values 0 and 6 for channel 1 and 3 and 9 for channel
// 2.
std::vector<uint8_t> rampBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i % 2 ? 0x80 : 0) | (i * 3 % 128));
    return bytes;
}

}

TEST_SUITE("window recording")
{
    TEST_CASE("the menu's recording entries: texts, shortcuts, and what they become")
    {
        using Command = WindowModel::Command;
        Fixture f;
        std::vector<WindowModel::MenuEntry> menu = f.model->menu();
        REQUIRE(menu.size() == 8);
        struct Expected
        {
            Command command;
            const char *text;
            const char *shortcut;
            bool separatorBefore;
        };
        const Expected expected[] = {
            {Command::Record, "Zaznamenat...", "Ctrl+R", true},
            {Command::OpenRecording, "Otevrit zaznam...", "Ctrl+O", false},
            {Command::SaveCsv, "Ulozit CSV...", "Ctrl+S", false},
        };
        for (size_t i = 0; i < 3; ++i) {
            // The recording's entries come after the three of the chart: freeze, copy and the
            // original scale.
            const WindowModel::MenuEntry &entry = menu[3 + i];
            INFO(entry.text);
            CHECK(entry.command == expected[i].command);
            CHECK(entry.text == expected[i].text);
            CHECK(entry.shortcut.text() == expected[i].shortcut);
            CHECK(entry.enabled);
            CHECK(entry.separatorBefore == expected[i].separatorBefore);
        }
        // Each asks for its file; a dialog cancelled does nothing.
        CHECK_FALSE(f.model->runCommand(Command::Record));
        CHECK_FALSE(f.model->runCommand(Command::OpenRecording));
        CHECK_FALSE(f.model->runCommand(Command::SaveCsv));
        // The fake platform notes the dialogs in the order they were asked for; the checks below
        // go by that order.
        REQUIRE(f.platform.dialogs.size() == 3);
        CHECK(f.platform.dialogs[0].saving);
        CHECK(f.platform.dialogs[0].suggestedName == "zaznam-2026-03-05-070809.bin");
        CHECK_FALSE(f.platform.dialogs[1].saving);
        CHECK(f.platform.dialogs[2].suggestedName == "vzorky-2026-03-05-070809.csv");
        CHECK_FALSE(f.model->isRecording());

        f.takeTold();
        // Called directly, as the cancelled dialog gave no file to record to.
        f.model->startRecording("/home/u/zaznam.bin", std::make_shared<RecordingQueue>());
        CHECK(f.takeTold() == Told{"recording", "menu"});
        CHECK(f.model->menuEntry(Command::Record).text == "Zastavit zaznam");
        // Ctrl+R again stops.
        CHECK(f.model->runCommand(Command::Record));
        CHECK_FALSE(f.model->isRecording());
        CHECK(f.takeTold() == Told{"recording", "menu"});
        CHECK(f.model->menuEntry(Command::Record).text == "Zaznamenat...");
    }

    TEST_CASE("the names offered and the texts of the recording")
    {
        // Single digits on purpose: the names pad them with zeros, so 7:08:09 becomes 070809.
        const WindowModel::CalendarTime t{2026, 3, 5, 7, 8, 9};
        CHECK(WindowModel::suggestedRecordingName(t) == "zaznam-2026-03-05-070809.bin");
        CHECK(WindowModel::suggestedCsvName(t) == "vzorky-2026-03-05-070809.csv");

        struct Case
        {
            long long bytes;
            const char *text;
        };
        // Units go up by 1024, and the one decimal is cut, not rounded: 1048575 bytes are 1023.999
        // kB and give 1023,9, and 3355443 bytes, just under 3.2 MB, give 3,1. TB is the largest
        // unit, so 2^50 bytes three times over are 3072,0 TB.
        for (const Case &c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1,0 kB"}, Case{1536, "1,5 kB"},
                              Case{1048575, "1023,9 kB"}, Case{1048576, "1,0 MB"}, Case{3355443, "3,1 MB"},
                              Case{5LL << 30, "5,0 GB"}, Case{3LL << 50, "3072,0 TB"}}) {
            CHECK(WindowTexts::sizeText(c.bytes) == c.text);
        }
        CHECK(WindowTexts::recordingStartFailedText("/a b.bin", "Permission denied") ==
              "Nelze zaznamenavat do souboru \"/a b.bin\": Permission denied");
        CHECK(WindowTexts::openRecordingFailedText("/d", "neni to obycejny soubor") ==
              "Nelze otevrit zaznam \"/d\": neni to obycejny soubor");
        CHECK(WindowTexts::saveCsvFailedText("/v.csv", "No space left on device") ==
              "Nelze ulozit CSV do souboru \"/v.csv\": No space left on device");
    }

    TEST_CASE("every byte received or from the test signal is recorded, in order, with the indicator following")
    {
        Fixture f;
        MemoryRecordingFile file;
        // Shared by the model, which puts batches in, and the writer, which takes them out. In
        // this test the test itself plays the writer.
        auto queue = std::make_shared<RecordingQueue>();
        f.model->startRecording("C:\\data\\zaznam.bin", queue);
        // The short text is what follows the last separator, a backslash here; the name below has
        // the full path.
        CHECK(f.model->recordingFileText() == "zaznam.bin");
        CHECK(f.model->recordingSizeText() == "0 B");
        CHECK(f.model->recordingName() == "Zaznam do souboru C:\\data\\zaznam.bin, 0 B");

        REQUIRE(f.session().toggleLink());
        const std::vector<uint8_t> received = rampBytes(3000);
        f.takeTold();
        f.receive(received);
        // The size follows the hand-overs to the writer, once a second.
        CHECK_FALSE(toldOf(f.takeTold(), "recording"));
        CHECK(f.model->recordingSizeText() == "0 B");
        // The hand-over is due once this time has passed, and the next receive finds it due.
        f.clock += Session::RecordingHandOverMs;
        const std::vector<uint8_t> more{0x21};
        f.receive(more);
        CHECK(toldOf(f.takeTold(), "recording"));
        // 3001 bytes are 2.93 kB, cut to one decimal.
        CHECK(f.model->recordingSizeText() == "2,9 kB");
        // Handed over a second after they came: the writer sees them
        // without more input.
        queue->writeQueued(file);
        std::vector<uint8_t> handed = received;
        handed.insert(handed.end(), more.begin(), more.end());
        CHECK(file.bytes() == handed);

        f.session().feedTestSample();
        f.session().feedTestSample();
        // The link closes and opens again: the recording goes on.
        REQUIRE(f.session().toggleLink());
        REQUIRE(f.session().toggleLink());
        // One byte for each channel; the recording takes them as they came, high bit included.
        f.receive({0x11, 0x92});
        f.model->stopRecording();
        // Stopped: nothing more is recorded.
        f.receive({0x55});
        // Writes what is left in the queue until there is nothing more to come, which also
        // finishes the file.
        while (queue->writeQueued(file)) {
        }
        CHECK(file.finishes == 1);
        std::vector<uint8_t> all = file.bytes();
        // Two test bytes and two received ones; the 0x55 that came after the stop is not among
        // them. The size is required first, as the checks below index past the batch already
        // compared.
        REQUIRE(all.size() == handed.size() + 4);
        CHECK(std::vector<uint8_t>(all.begin(), all.begin() + long(handed.size())) == handed);
        // the two test bytes, as a fresh test signal makes them
        TestSignal signal;
        // The session's signal had not been used before in this fixture, so a new one gives the
        // same first two bytes. The two calls have to stay in this order, since each moves the
        // signal on.
        CHECK(all[handed.size()] == uint8_t(signal.nextByte()));
        CHECK(all[handed.size() + 1] == uint8_t(signal.nextByte()));
        CHECK(all[handed.size() + 2] == 0x11);
        CHECK(all[handed.size() + 3] == 0x92);
        // With no recording there is no file to name, and both texts become empty.
        CHECK(f.model->recordingFileText().empty());
        CHECK(f.model->recordingName().empty());
    }

    TEST_CASE("a failed write stops the recording once, says which file and why, and the history goes on")
    {
        Fixture f;
        MemoryRecordingFile file;
        // The first write succeeds and the second fails, so the file has a part to keep.
        file.failAt = 2;
        auto queue = std::make_shared<RecordingQueue>();
        f.model->startRecording("/media/stick/zaznam.bin", queue);
        REQUIRE(f.session().toggleLink());
        f.receive({1, 2, 3});
        // Handing over after each receive makes two batches; without it the bytes would go into
        // one, and no second write would happen.
        f.handOver();
        f.receive({4, 5});
        f.handOver();
        queue->writeQueued(file); // the second batch fails
        f.takeTold();
        // The failure happened on the writer's side. The model learns of it when it polls, and
        // then stops the recording and tells.
        f.model->pollRecording();
        const Told told = f.takeTold();
        CHECK(toldOf(told, "stopped: Zaznam do souboru \"/media/stick/zaznam.bin\" byl zastaven: disk full"));
        CHECK(toldOf(told, "recording"));
        CHECK_FALSE(f.model->isRecording());
        CHECK(f.model->menuEntry(WindowModel::Command::Record).text == "Zaznamenat...");
        CHECK(file.bytes() == std::vector<uint8_t>{1, 2, 3});
        // The file is finished after a failure as well, and just once.
        CHECK(file.finishes == 1);
        // Told once; the link and the history go on.
        f.model->pollRecording();
        f.receive({6});
        CHECK_FALSE(toldOf(f.takeTold(), "stopped: Zaznam do souboru \"/media/stick/zaznam.bin\" byl zastaven: disk full"));
        CHECK(f.session().isLinkOpen());
        // All six bytes have the high bit clear, so all went to channel 1: three, two and the one
        // after the stop.
        CHECK(f.session().history().ring(1).count() == 6);
    }

    TEST_CASE("a batch without memory stops the recording once with its box; the link and the history go on")
    {
        Fixture f;
        MemoryRecordingFile file;
        auto queue = std::make_shared<RecordingQueue>();
        f.model->startRecording("/home/u/zaznam.bin", queue);
        REQUIRE(f.session().toggleLink());
        f.receive({1, 2, 3});
        f.handOver();
        // Written before memory runs out, so the first batch is in the file whatever follows.
        queue->writeQueued(file);
        // From now on no memory for a batch.
        FailingAllocations failing(Allocation::Site::Recording, 1);
        f.receive({4, 5});
        // Emptied right before the hand-over, so what is told below comes from the hand-over.
        f.takeTold();
        f.handOver();
        const std::string box = "stopped: Zaznam do souboru \"/home/u/zaznam.bin\" byl zastaven: nedostatek pameti";
        // No poll is needed here: the batch fails on the model's own side, in the hand-over, and
        // not at the writer.
        Told told = f.takeTold();
        CHECK(std::count(told.begin(), told.end(), box) == 1);
        CHECK(toldOf(told, "recording"));
        CHECK_FALSE(f.model->isRecording());
        CHECK(f.model->recordingFileText().empty());
        // False tells the writer that there is nothing more to come; the refused batch did not
        // leave the queue waiting.
        CHECK_FALSE(queue->writeQueued(file));
        // The bytes of the batch handed over before, and none lost silently:
        // the last batch had no place in the queue, and the box said so.
        CHECK(file.bytes() == std::vector<uint8_t>{1, 2, 3});
        CHECK(file.finishes == 1);
        // Polling, receiving and handing over again must not bring the box a second time.
        f.model->pollRecording();
        f.receive({6});
        f.handOver();
        CHECK_FALSE(toldOf(f.takeTold(), box));
        CHECK(f.session().isLinkOpen());
        CHECK(f.session().history().ring(1).count() == 6);
    }

    TEST_CASE("the window's close waits until the writer finished the file")
    {
        Fixture f;
        MemoryRecordingFile file;
        auto queue = std::make_shared<RecordingQueue>();
        f.model->startRecording("/tmp/z.bin", queue);
        // The thread holds its own share of the queue but refers to the file, so the file has to
        // live until the join at the end.
        std::thread writer([queue, &file] { queue->run(file); });
        REQUIRE(f.session().toggleLink());
        f.device.deliver(rampBytes(100000)); // not yet drawn: still in the batch
        // Has two things to do: hand over the bytes still gathered in the batch, and then wait for
        // the writer. Without the first the file would lack all 100000 bytes; without the second
        // the window could go before they are written.
        f.model->finishRecordings();
        // No join before the checks: finishRecordings waited for the finish.
        CHECK(file.finishes == 1);
        CHECK(file.bytes() == rampBytes(100000));
        CHECK(queue->state().done);
        // Needed even though the writer is done, as destroying a thread that was not joined ends
        // the program.
        writer.join();
    }

    TEST_CASE("opening a recording: live input stops, a freeze ends, and the window shows what receiving it shows")
    {
        const std::vector<uint8_t> bytes = rampBytes(5000);
        // The yardstick: the same bytes received over the link, against which the loaded window is
        // compared below.
        Fixture received;
        REQUIRE(received.session().toggleLink());
        received.receive(bytes);

        Fixture f;
        REQUIRE(f.session().toggleLink());
        f.session().setTestSignalRunning(true);
        // Bytes of both channels that must be gone after the load; if they stayed, the histories
        // compared below would differ.
        f.receive({0x7f, 0xff, 0x7f});
        f.model->setFrozen(true);
        // Zoomed in, so that the check for the default view below has something to show.
        f.model->historyView().zoomAround(0.5, -3);
        MemoryRecordingSource source(bytes);
        // This starts the load and reads the state changes out at once; the bytes come in with the
        // calls of loadStep, which returns false when there are no more.
        REQUIRE(f.model->openRecording(source, int64_t(bytes.size())));
        CHECK_FALSE(f.session().isLinkOpen());
        CHECK_FALSE(f.session().isTestSignalRunning());
        CHECK_FALSE(f.model->isFrozen());
        CHECK(f.model->isLoading());
        CHECK_FALSE(f.model->menuEntry(WindowModel::Command::OpenRecording).enabled);
        // Emptied so that the points told below are those of the load.
        f.takeTold();
        while (f.model->loadStep()) {
        }
        CHECK_FALSE(f.model->isLoading());
        CHECK(f.model->loadError().empty());
        CHECK(f.model->loadProgress() == 1.0);
        CHECK(toldOf(f.takeTold(), "points"));
        CHECK(f.model->menuEntry(WindowModel::Command::OpenRecording).enabled);
        CHECK(f.model->historyView().isDefault());
        // An empty text means that no difference was found between the two histories.
        CHECK(historyDifference(f.session().history(), received.session().history()).empty());
        CHECK(f.model->oldestSampleText() == received.model->oldestSampleText());
        CHECK(f.model->newestSampleText() == received.model->newestSampleText());
        // Compares what is drawn, entry by entry, in addition to the history behind it.
        for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace)
            CHECK(std::equal(f.model->points(trace), f.model->points(trace) + SampleHistory::Length,
                             received.model->points(trace)));
    }

    TEST_CASE("a load that fails or is cancelled leaves the history empty, and a recording being made goes on")
    {
        // 3 MiB, more than one step loads, so the load is still under way when it is cancelled.
        const std::vector<uint8_t> bytes = rampBytes(3u << 20);
        for (bool cancel : {false, true}) {
            INFO(std::string(cancel ? "cancelled" : "failed"));
            Fixture f;
            auto queue = std::make_shared<RecordingQueue>();
            f.model->startRecording("/tmp/z.bin", queue);
            REQUIRE(f.session().toggleLink());
            f.receive({1, 2, 3});
            MemoryRecordingSource source(bytes);
            // Fails from 2 MiB on, after a part has been read; -1 never fails.
            source.failFrom = cancel ? -1 : int64_t(2u << 20);
            REQUIRE(f.model->openRecording(source, int64_t(bytes.size())));
            // True says that there is more to load, so what follows meets a load half done.
            CHECK(f.model->loadStep());
            if (cancel)
                f.model->cancelLoading();
            else
                while (f.model->loadStep()) {
                }
            CHECK_FALSE(f.model->isLoading());
            // A cancel is no error and leaves the text empty.
            CHECK(f.model->loadError() == (cancel ? "" : "cannot read"));
            // The part already loaded is dropped, and the three bytes received before it do not
            // come back.
            CHECK(f.session().history().ring(1).count() == 0);
            CHECK(f.session().history().ring(2).count() == 0);
            CHECK(f.model->isRecording());
            CHECK(f.session().recorder().recordedBytes() == 3); // loaded bytes are not recorded
        }
    }

    TEST_CASE("live input started while a recording loads cancels the load: nothing mixes")
    {
        const std::vector<uint8_t> bytes = rampBytes(3u << 20);
        // The two sources of live input, which take different ways to the same end.
        for (bool link : {true, false}) {
            INFO(std::string(link ? "the link opens" : "the test signal starts"));
            Fixture f;
            MemoryRecordingSource source(bytes);
            REQUIRE(f.model->openRecording(source, int64_t(bytes.size())));
            CHECK(f.model->loadStep());
            if (link) {
                // Opening the link is enough to end the load; no byte has to arrive first.
                REQUIRE(f.session().toggleLink());
                CHECK_FALSE(f.model->isLoading());
                // One byte for each channel, the two counted below.
                f.receive({0x05, 0x86});
            } else {
                f.session().setTestSignalRunning(true);
                // The signal works by the clock, so its samples need advance(). The load is over
                // after the first interval, and two intervals leave one sample in the history.
                f.clock += TestSignal::IntervalMs;
                (void)f.session().advance();
                CHECK_FALSE(f.model->isLoading());
                f.clock += TestSignal::IntervalMs;
                (void)f.session().advance();
            }
            // A step asked for after the cancel, as a front-end may still have one pending, adds
            // nothing and says that there is no more.
            CHECK_FALSE(f.model->loadStep());
            CHECK(f.model->menuEntry(WindowModel::Command::OpenRecording).enabled);
            // Only what came live is in the history.
            const int64_t live = f.session().history().ring(1).count() + f.session().history().ring(2).count();
            CHECK(live == (link ? 2 : 1));
        }
    }

    TEST_CASE("the CSV holds the samples in view: the default view, a frozen one, the whole history")
    {
        Fixture f;
        REQUIRE(f.session().toggleLink());
        const std::vector<uint8_t> bytes = rampBytes(2000); // 1000 a channel
        f.receive(bytes);
        const SampleRing &one = f.session().history().ring(1);
        const SampleRing &two = f.session().history().ring(2);

        bool saved = false;
        std::string text = csvOf(*f.model, &saved);
        CHECK(saved);
        const std::string header = "x;Vstup_1;Vstup_2\n";
        std::string expected = header;
        // The default view has the newest 512 of 1000 samples. The x column counts from 1 while
        // the ring counts from 0, so sample 488 is written as 489 in the first row, and sample 999
        // as 1000 in the last.
        for (int64_t back = 511; back >= 0; --back)
            expected += std::to_string(1000 - back) + ";" + std::to_string(one.at(999 - back)) + ";" +
                        std::to_string(two.at(999 - back)) + "\n";
        CHECK(text == expected);

        // Frozen, the picture held is written, whatever came since.
        f.model->setFrozen(true);
        // 100 more samples a channel arrive behind the held picture; the text must stay the same
        // to the byte.
        f.receive(rampBytes(200));
        CHECK(csvOf(*f.model) == expected);
        f.model->setFrozen(false);

        // Zoomed out to all of it: every sample.
        while (f.model->historyView().zoomAround(0.5, -1)) {
        }
        text = csvOf(*f.model);
        INFO(text.substr(0, 60));
        // The first row is 6 characters with its line break. Its values are those of the first two
        // bytes, 0 and 0x83, so the whole view does start at the very first sample.
        CHECK(text.compare(0, header.size() + 6, header + "1;0;3\n") == 0);
        // The header's line and 1100 rows: 1000 samples a channel and the 100 that came during the
        // freeze.
        CHECK(std::count(text.begin(), text.end(), '\n') == 1 + 1100);
    }

    TEST_CASE("the CSV's samples are taken when it starts; a failure or a cancel discards the new file")
    {
        Fixture f;
        REQUIRE(f.session().toggleLink());
        f.receive(rampBytes(1024));
        // With the times this time, so that the comparison below covers the whole text.
        const std::string before = csvOf(*f.model, nullptr, true);

        auto file = std::make_unique<MemoryCsvFile>();
        auto outcome = file->outcome;
        // The samples are copied in this call, before the writing starts. What is received between
        // here and run() must not show in the file.
        std::unique_ptr<CsvSaving> saving = f.model->saveCsv(std::move(file));
        f.receive(rampBytes(300)); // arrives while the file is written
        std::thread writer([&saving] { saving->run(); });
        // Joined before anything is read, so the result and the text are complete and no longer
        // shared with the thread.
        writer.join();
        CHECK(saving->result() == CsvSaving::Result::Saved);
        CHECK(saving->progress() == 1.0);
        CHECK(outcome->text == before);

        struct Case
        {
            const char *name;
            int failAppendAt;
            bool failCommit;
            bool cancel;
            CsvSaving::Result result;
            const char *error;
            // The CSV allocation that fails, from 1 (0: none): the copy of
            // channel 1 and of channel 2, the header, then each block.
            int noMemoryAt = 0;
        };
        const CsvSaving::Result failed = CsvSaving::Result::Failed;
        // The second append fails, so that something was written already and has to be discarded.
        // In the last case the allocations before the failing one are the two copies and the
        // header, which makes the fourth the first block of text.
        for (const Case &c : {Case{"a failed write", 2, false, false, failed, "disk full"},
                              Case{"a failed commit", 0, true, false, failed, "rename refused"},
                              Case{"a cancel", 0, false, true, CsvSaving::Result::Cancelled, ""},
                              Case{"no memory to copy channel 1", 0, false, false, failed, "nedostatek pameti", 1},
                              Case{"no memory to copy channel 2", 0, false, false, failed, "nedostatek pameti", 2},
                              Case{"no memory for a block of text", 0, false, false, failed, "nedostatek pameti", 4}}) {
            INFO(c.name);
            // Has to exist before saveCsv is called, since the copies of the channels are made
            // there. Even then saveCsv returns an object, and the failure is read from it after
            // run().
            std::unique_ptr<FailingAllocations> noMemory;
            if (c.noMemoryAt > 0)
                noMemory = std::make_unique<FailingAllocations>(Allocation::Site::Csv, c.noMemoryAt);
            auto failing = std::make_unique<MemoryCsvFile>();
            failing->failAppendAt = c.failAppendAt;
            failing->failCommit = c.failCommit;
            auto told = failing->outcome;
            int wakes = 0;
            std::unique_ptr<CsvSaving> s = f.model->saveCsv(std::move(failing), [&wakes] { ++wakes; });
            // Cancelled before it runs: run() must still be called, and it is what discards the
            // file and wakes the window.
            if (c.cancel)
                s->cancel();
            s->run();
            CHECK(s->result() == c.result);
            CHECK(s->error() == c.error);
            CHECK(told->discarded);
            CHECK_FALSE(told->committed);
            // The window waits for this call to learn of the end, so it has to come once whether
            // the saving failed or was cancelled.
            CHECK(wakes == 1);
            // One refusal is enough to end the saving; no further memory is asked for after it.
            if (noMemory)
                CHECK(noMemory->failed() == 1);
        }
    }

    TEST_CASE("a recording opened has no times; live bytes after it are timed alone, not spread over it")
    {
        Fixture f;
        // At 11520 bytes a second a byte takes 86.8 us, rounded to 87; the times below count on
        // it.
        REQUIRE(f.session().chooseBaudRate(BaudRate::Baud115200)); // 87 us a byte
        REQUIRE(f.session().toggleLink());
        f.receive({1, 2, 3});
        // A reference into the session's history, which stays the same object through the load, so
        // the checks below see its current times.
        const SampleTimes &times = f.session().history().times();
        CHECK_FALSE(times.empty());
        const std::vector<uint8_t> bytes = rampBytes(5000);
        MemoryRecordingSource source(bytes);
        REQUIRE(f.model->openRecording(source, int64_t(bytes.size())));
        while (f.model->loadStep()) {
        }
        CHECK(times.empty());
        // Samples loaded from a recording did not come live and make no rate, though thousands
        // were just added.
        CHECK(f.model->rateText().empty());

        // A test sample, then bytes from the link opened again.
        const SampleRing &ring = f.session().history().ring(1);
        f.session().feedTestSample(); // byte 0: channel 1
        // The clock is in milliseconds, the times in microseconds.
        CHECK(times.timeOf(1, ring.newest()) == f.clock * 1000);
        // The sample before it is the recording's last and has no time, rather than one worked out
        // backwards from the live sample.
        CHECK_FALSE(times.timeOf(1, ring.newest() - 1));
        REQUIRE(f.session().toggleLink());
        // A gap of five seconds, so a time spread from the new bytes back over older samples would
        // be plain to see.
        f.clock += 5000;
        f.device.deliver({7, 8});
        CHECK(times.timeOf(1, ring.newest()) == f.clock * 1000);
        // The last byte of a read gets the time of its arrival, and the one before it lies one
        // byte time earlier.
        CHECK(times.timeOf(1, ring.newest() - 1) == f.clock * 1000 - 87);
        CHECK(times.timeOf(1, ring.newest() - 2) == (f.clock - 5000) * 1000); // the test sample
        CHECK_FALSE(times.timeOf(1, ring.newest() - 3)); // the recording's last
        // The times start at the test sample, the first one after the recording that has a time.
        CHECK(times.origin() == (f.clock - 5000) * 1000);
    }
}
