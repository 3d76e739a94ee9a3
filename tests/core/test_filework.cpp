// SPDX-License-Identifier: GPL-3.0-or-later
// The window's work with files as both front-ends run it: the commands'
// rules, the threads behind them (real ones), the progress, and the close.
// Files are in memory, posted tasks run when the test says, time is the
// test's clock.
#include "WindowModelFixture.h"
#include "TimesFile.h"
#include "WindowTexts.h"

#include <algorithm>
#include <cstdlib>
#include <doctest/doctest.h>
#include <string>
#include <vector>

namespace {

using Command = WindowModel::Command;

// Compares whole entries; where in the list the entry stands, and how often, makes no difference.
bool toldOf(const std::vector<std::string> &told, const std::string &what)
{
    return std::find(told.begin(), told.end(), what) != told.end();
}

// Adds to the common fixture what the file tests share: recordings in memory, a CSV save that can
// be held, and waits that run the window's thread until a load or save is over.
struct Fixture : WindowModelFixture
{
    // A recording of size bytes, mixed across the channels, to open at path.
    std::vector<uint8_t> addRecording(const std::string &path, size_t size)
    {
        // Bytes at multiples of three have the high bit clear and go to channel 1, the other two
        // thirds go to channel 2. The value is i * 7 % 128: byte 1 is 0x87, a 7 on channel 2.
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t((i % 3 ? 0x80 : 0) | (i * 7 % 128));
        platform.recordings[path] = bytes;
        return bytes;
    }
    // Starts a CSV save whose appends each wait for a read's permit (gated).
    bool startHeldCsvSave(const std::string &path)
    {
        // The hook waits at the same gate as the reads, so gateReads() has to come before the save
        // for it to be held, and releaseReads() lets it go on. Returning true lets the append
        // happen; false with an error text makes it fail.
        platform.csvBeforeAppend = [this](std::string &) {
            platform.waitForRead();
            return true;
        };
        return model->fileWork().saveCsv(path);
    }
    bool enabled(Command command) const { return model->menuEntry(command).enabled; }
    int64_t samples() const { return session().history().ring(1).count() + session().history().ring(2).count(); }
    const Session &session() const { return model->session(); }
    Session &session() { return model->session(); }
    // Runs the window's thread until the load ended.
    bool loaded()
    {
        // A cancelled or failed load counts as ended too, so callers check the outcome themselves.
        // With reads gated, permits have to be released first.
        return platform.runUntil([this] { return !model->isLoading(); });
    }
    // Whether the progress stood when each box of a recording came.
    std::vector<bool> progressAtBox;
    void recordingStopped(const std::string &message) override
    {
        // Noted before the base class handles the message, so that it is the state the box met.
        progressAtBox.push_back(platform.progressShown);
        WindowModelFixture::recordingStopped(message);
    }
    bool csvSaved()
    {
        // Tells only that the save is over, be it committed, failed or cancelled.
        return platform.runUntil([this] { return !model->fileWork().isSavingCsv(); });
    }
};

}

TEST_SUITE("window files")
{
    TEST_CASE("one load or save at a time: the entries greyed, a second request refused, a recording going on")
    {
        Fixture f;
        f.addRecording("/r/a.bin", 3 << 20);
        // This recording runs through both rounds below: a load or a save must neither stop it nor
        // grey its entry.
        REQUIRE(f.model->fileWork().startRecording("/r/live.bin"));
        f.platform.gateReads(); // the load stays under way

        struct State
        {
            const char *what;
            bool loading;
        };
        // Each state has to refuse both commands, not just its own kind. The round ends with
        // nothing under way, so the next can start on the same fixture.
        for (const State state : {State{"loading", true}, State{"saving CSV", false}}) {
            INFO(state.what);
            if (state.loading) {
                REQUIRE(f.model->fileWork().openRecording("/r/a.bin"));
                CHECK(f.model->isLoading());
            } else {
                REQUIRE(f.startHeldCsvSave("/r/a.csv")); // the save stays under way
                CHECK(f.model->fileWork().isSavingCsv());
            }
            CHECK_FALSE(f.enabled(Command::OpenRecording));
            CHECK_FALSE(f.enabled(Command::SaveCsv));
            CHECK(f.enabled(Command::Record));
            CHECK_FALSE(f.model->acceptsDrop());
            // A second request of either, by its shortcut or a drop: no
            // dialog, no file, nothing changes.
            f.platform.answers = {"/r/b.csv", "/r/a.bin"};
            // The answers are laid ready so that a dialog opened by mistake would get a path and
            // go on to a file; the refusal has to come before the dialog.
            CHECK_FALSE(f.model->runCommand(Command::SaveCsv));
            CHECK_FALSE(f.model->runCommand(Command::OpenRecording));
            CHECK_FALSE(f.model->openDroppedFile("/r/a.bin"));
            // Called directly, past the menu's greying: the file work itself has to refuse as
            // well.
            CHECK_FALSE(f.model->fileWork().saveCsv("/r/b.csv"));
            CHECK(f.platform.dialogs.empty());
            CHECK(f.platform.csvFiles.count("/r/b.csv") == 0);
            CHECK(f.model->isRecording());

            // Cancel first, then the permits: a thread held at the gate can only come to its end
            // once it is let through, and by then it has been told to stop.
            f.model->fileWork().cancel();
            f.platform.releaseReads(1000);
            REQUIRE(f.platform.runUntil([&f] { return !f.model->fileWork().isBusy(); }));
            CHECK(f.enabled(Command::OpenRecording));
            CHECK(f.enabled(Command::SaveCsv));
            // The refused commands took no answer, so the two paths would otherwise still be there
            // in the next round.
            f.platform.answers.clear();
        }
        // A refusal and a cancel are both silent: neither puts up a box.
        CHECK(f.platform.boxes.empty());
    }

    TEST_CASE("a recording opened is read on another thread: the window's thread goes on while a read waits")
    {
        Fixture f;
        const std::vector<uint8_t> bytes = f.addRecording("/r/a.bin", 5 << 20);
        f.platform.gateReads();
        f.platform.answers = {"/r/a.bin"};
        REQUIRE(f.model->runCommand(Command::OpenRecording));
        // Waits until the reading thread really stands at the gate; without this the checks below
        // could run before the first read.
        REQUIRE(f.platform.runUntil([&f] { return f.platform.waitingReads() == 1; }));

        // A read hangs: the window's thread returns at once from all it does.
        f.passTime(FileWork::ProgressDelayMs - 1);
        CHECK_FALSE(f.platform.progressShown);
        f.passTime(1);
        CHECK(f.platform.progressShown);
        CHECK(f.platform.progressTitle == WindowTexts::LoadingProgress);
        // With the read hanging, the load has nothing to hand to the window's thread.
        CHECK(f.platform.runPosted() == 0);
        CHECK(f.session().feedTestSample()); // a test sample is live input: it cancels the load
        CHECK_FALSE(f.model->isLoading());
        CHECK_FALSE(f.platform.progressShown);
        // The load was given up while its read still hung; this permit lets that read return, and
        // its late result must not disturb the load that follows.
        f.platform.releaseReads(1);

        // Read through: the history as receiving the bytes leaves it.
        REQUIRE(f.session().setTestSignalRunning(false));
        // Permits enough for the whole file given in advance, as the gate is still in force.
        f.platform.releaseReads(1000);
        REQUIRE(f.model->fileWork().openRecording("/r/a.bin"));
        // Lets the delay run out before the load's end is waited for, so that the check below also
        // covers a progress that had come up.
        f.passTime(FileWork::ProgressDelayMs);
        REQUIRE(f.loaded());
        CHECK_FALSE(f.platform.progressShown);
        // The measure: the same bytes put straight into a history, without file, thread or blocks.
        SampleHistory received;
        received.addSamples(bytes.data(), bytes.size());
        for (int channel : {1, 2}) {
            CHECK(f.session().history().ring(channel).count() == received.ring(channel).count());
            // count() - 1 is the index of the newest sample. Equal counts and equal last samples
            // in both channels show that no byte was lost or doubled on the way.
            CHECK(f.session().history().ring(channel).at(f.session().history().ring(channel).count() - 1)
                  == received.ring(channel).at(received.ring(channel).count() - 1));
        }
        CHECK(f.platform.boxes.empty());
        CHECK(toldOf(f.takeTold(), "load ended"));
    }

    // Each subcase runs the test from its top with a new fixture, and the check at the end applies
    // to all of them.
    TEST_CASE("what a file that fails says, once, with no progress left behind it")
    {
        Fixture f;
        f.addRecording("/r/a.bin", 64);

        SUBCASE("a recording into a folder that is not there")
        {
            CHECK_FALSE(f.model->fileWork().startRecording("/missing/z.bin"));
            CHECK(f.platform.boxes == std::vector<std::string>{
                      WindowTexts::recordingStartFailedText("/missing/z.bin", "no such folder")});
            CHECK_FALSE(f.model->isRecording());
        }
        SUBCASE("a recording that is not there")
        {
            CHECK_FALSE(f.model->fileWork().openRecording("/r/b.bin"));
            CHECK(f.platform.boxes == std::vector<std::string>{
                      WindowTexts::openRecordingFailedText("/r/b.bin", "no such file")});
            CHECK_FALSE(f.model->isLoading());
        }
        SUBCASE("no thread to be had")
        {
            // Without a thread each of the three starts has to fail at once, with one box of its
            // own, and leave no state of being under way behind.
            f.platform.failThreads = true;
            CHECK_FALSE(f.model->fileWork().startRecording("/r/z.bin"));
            CHECK_FALSE(f.model->fileWork().openRecording("/r/a.bin"));
            CHECK_FALSE(f.model->fileWork().saveCsv("/r/a.csv"));
            CHECK(f.platform.boxes.size() == 3);
            CHECK_FALSE(f.model->isRecording());
            CHECK_FALSE(f.model->isLoading());
            CHECK_FALSE(f.model->fileWork().isBusy());
        }
        SUBCASE("a recording that fails while a load's progress shows")
        {
            f.addRecording("/r/big.bin", 5 << 20);
            REQUIRE(f.model->fileWork().startRecording("/r/z.bin"));
            // The file object exists only once startRecording() has made it, so the failure is set
            // here, and before the test signal brings any bytes to write.
            f.platform.recordingFiles["/r/z.bin"]->failAt = 1; // before the writer sees a batch
            REQUIRE(f.session().setTestSignalRunning(true));
            f.passTime(1000);
            f.passTime(1000); // a batch on its way to the writer
            // Gated only now, to keep the load under way while the recording fails beside it.
            f.platform.gateReads();
            REQUIRE(f.model->fileWork().openRecording("/r/big.bin"));
            f.passTime(FileWork::ProgressDelayMs);
            CHECK(f.platform.progressShown);
            // The writer fails on its own thread; the window learns of it only when its posted
            // tasks are run.
            REQUIRE(f.platform.runUntil([&f] { return !f.model->isRecording(); }));
            // One box, and no progress standing when it came, although the load was still going
            // on.
            CHECK(f.progressAtBox == std::vector<bool>{false});
            f.platform.releaseReads(1000);
            REQUIRE(f.loaded());
        }
        SUBCASE("a CSV save that fails while its progress shows")
        {
            f.platform.gateReads();
            // Waits at the gate first, so that the failure cannot come before the progress has
            // shown, and then reports the error in place of the append.
            f.platform.csvBeforeAppend = [&f](std::string &error) {
                f.platform.waitForRead();
                error = "disk full";
                return false;
            };
            REQUIRE(f.model->fileWork().saveCsv("/r/a.csv"));
            f.passTime(FileWork::ProgressDelayMs);
            CHECK(f.platform.progressShown);
            f.platform.releaseReads(1);
            REQUIRE(f.csvSaved());
            CHECK(f.platform.boxes == std::vector<std::string>{WindowTexts::saveCsvFailedText("/r/a.csv", "disk full")});
            CHECK(f.platform.boxOverProgress == std::vector<bool>{false});
            // A failed save discards its new file instead of putting it in place.
            CHECK(f.platform.csvFiles["/r/a.csv"]->discarded);
        }
        // One false for each box, however many the subcase brought: no box came up over a
        // progress.
        CHECK(f.platform.boxOverProgress == std::vector<bool>(f.platform.boxes.size(), false));
    }

    TEST_CASE("the close: a load stops, a recording and a CSV save finish first, shown; cancel gives up")
    {
        Fixture f;
        f.addRecording("/r/a.bin", 3 << 20);
        // Gives the session samples before the subcases part, so that there is something to save
        // and to record.
        REQUIRE(f.session().setTestSignalRunning(true));
        f.passTime(1000);

        SUBCASE("nothing under way: the window closes at once, the settings saved")
        {
            CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Close);
            CHECK(f.store.files.count("/x/Dvojstopa.ini") == 1);
        }
        SUBCASE("a load is cancelled, not waited for")
        {
            f.platform.gateReads();
            REQUIRE(f.model->fileWork().openRecording("/r/a.bin"));
            // The read is still held at the gate here, so an answer of Close shows that the close
            // does not wait for it.
            CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Close);
            CHECK_FALSE(f.model->isLoading());
            // Lets the abandoned read return, so that its thread can end.
            f.platform.releaseReads(1000);
        }
        SUBCASE("a recording: its last bytes are written before the window goes")
        {
            REQUIRE(f.model->fileWork().startRecording("/r/z.bin"));
            f.passTime(1000);
            // Either answer is right: it depends on whether the writer's thread has finished by
            // the time the window asks. What has to hold in both cases is checked after the
            // branch.
            const WindowModel::CloseAnswer answer = f.model->requestClose();
            if (answer == WindowModel::CloseAnswer::Wait) {
                // No new recording may start while the close waits for the last one.
                CHECK_FALSE(f.enabled(Command::Record));
                REQUIRE(f.platform.runUntil([&f] { return toldOf(f.takeTold(), "close ready"); }));
                // The window has to ask again after "close ready"; only the second request gets
                // Close.
                CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Close);
            } else {
                CHECK(answer == WindowModel::CloseAnswer::Close);
            }
            CHECK_FALSE(f.platform.recordingFiles["/r/z.bin"]->bytes().empty());
            // Finished once, even where the close was asked for twice.
            CHECK(f.platform.recordingFiles["/r/z.bin"]->finishes == 1);
        }
        SUBCASE("a CSV save finishes, its progress shown, then the window goes")
        {
            f.platform.gateReads();
            REQUIRE(f.startHeldCsvSave("/r/a.csv")); // the save stays under way
            CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Wait);
            // A repeated request neither starts the close anew nor breaks it off.
            CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Wait); // asked again: still waiting
            f.passTime(FileWork::ProgressDelayMs);
            CHECK(f.platform.progressShown);
            CHECK(f.platform.progressTitle == WindowTexts::SavingCsvProgress);
            // The settings are not written while the close waits; they are there once the answer
            // is Close.
            CHECK(f.store.files.count("/x/Dvojstopa.ini") == 0);
            f.platform.releaseReads(1000);
            REQUIRE(f.platform.runUntil([&f] { return toldOf(f.takeTold(), "close ready"); }));
            CHECK_FALSE(f.platform.progressShown);
            // The save ran to its end and put its file in place, as the close did not cancel it.
            CHECK(f.platform.csvFiles["/r/a.csv"]->committed);
            CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Close);
            CHECK(f.store.files.count("/x/Dvojstopa.ini") == 1);
        }
        SUBCASE("the progress's cancel during the close: the old file stays, the window goes")
        {
            f.platform.gateReads();
            REQUIRE(f.startHeldCsvSave("/r/a.csv")); // the save stays under way
            CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Wait);
            f.passTime(FileWork::ProgressDelayMs);
            // The writer has to be held at the gate before the cancel, or this would not be the
            // case of a hanging disk.
            REQUIRE(f.platform.runUntil([&f] { return f.platform.waitingReads() == 1; }));
            // The disk hangs: the window does not wait for it.
            f.model->fileWork().cancel();
            CHECK(toldOf(f.takeTold(), "close ready"));
            CHECK_FALSE(f.platform.progressShown);
            CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Close);
            // When it answers, the writer left alone discards the new file.
            const std::shared_ptr<TestPlatform::CsvOutcome> csv = f.platform.csvFiles["/r/a.csv"];
            // The writer's thread outlives the close; only now can it see the cancel. The outcome
            // is held by a shared pointer, so it can still be looked at.
            f.platform.releaseReads(1000);
            // Waits for either outcome, so that a file wrongly committed shows in the checks below
            // and not as a wait that runs out.
            REQUIRE(f.platform.runUntil([&] { return csv->discarded || csv->committed; }));
            CHECK(csv->discarded);
            CHECK_FALSE(csv->committed);
        }
        CHECK(f.platform.boxes.empty());
    }

    TEST_CASE("the close gives up on a writer that hangs: the window goes, the file keeps what was written")
    {
        Fixture f;
        REQUIRE(f.model->fileWork().startRecording("/r/z.bin"));
        REQUIRE(f.session().setTestSignalRunning(true));
        f.passTime(1000);
        f.passTime(Session::RecordingHandOverMs); // a batch written
        // The first batch has to be on the disk before the gate goes up; it is the part the file
        // must keep in any case.
        REQUIRE(f.platform.runUntil([&f] { return f.model->session().recorder().writtenBytes() > 0; }));
        f.platform.gateReads();
        // Makes the recording's writes wait at the gate of the reads, which is why waitingReads()
        // below counts a hanging write.
        f.platform.gateWrites = true;
        f.passTime(Session::RecordingHandOverMs); // a sample, due a second later
        f.passTime(Session::RecordingHandOverMs); // the next batch, which hangs at the disk
        REQUIRE(f.platform.runUntil([&f] { return f.platform.waitingReads() == 1; }));
        f.passTime(Session::RecordingHandOverMs);
        f.passTime(Session::RecordingHandOverMs); // and another batch waits behind it
        // At least two bytes short: a gap of one could be the hanging batch alone, and the test
        // needs another one queued behind it.
        REQUIRE(f.model->session().recorder().recordedBytes() > f.model->session().recorder().writtenBytes() + 1);

        CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Wait);
        f.passTime(FileWork::ProgressDelayMs);
        CHECK(f.platform.progressShown);
        CHECK(f.platform.progressTitle == WindowTexts::ClosingProgress);
        // Cancel here gives up the waiting, not the write: the close is ready at once while the
        // writer still hangs.
        f.model->fileWork().cancel();
        CHECK(toldOf(f.takeTold(), "close ready"));
        CHECK_FALSE(f.platform.progressShown);
        CHECK(f.model->requestClose() == WindowModel::CloseAnswer::Close);
        // The settings are saved all the same, though the recording has not finished.
        CHECK(f.store.files.count("/x/Dvojstopa.ini") == 1);

        // The disk answers at last: the writer, on its own, finishes the file
        // with what it was writing.
        const std::shared_ptr<TestPlatform::RecordingFileInMemory> file = f.platform.recordingFiles["/r/z.bin"];
        // Counted before the release, so that a higher count can only come from something posted
        // after the disk answered.
        const int posts = f.platform.posts;
        f.platform.releaseReads(1000);
        // Asks for the post as well as the finished file: the writer reports its end even when the
        // window no longer waits for it.
        REQUIRE(f.platform.runUntil([&] { return file->finished == 1 && f.platform.posts > posts; }));
        // The two are the batch written before the gate went up and the one that hung at it.
        CHECK(file->batches.size() == 2); // the batch waiting behind it was dropped
    }
}

TEST_SUITE("window files: times")
{
    TEST_CASE("a recording leaves its times beside it, and opening it gives its samples those times")
    {
        Fixture f;
        // The bytes below come in by the link, so it has to be open before they are received.
        REQUIRE(f.session().toggleLink());
        REQUIRE(f.model->fileWork().startRecording("/r/z.bin"));
        // The times file is made at the start together with the recording, under the recording's
        // path with .times added.
        REQUIRE(f.platform.recordingFiles.count("/r/z.bin.times") == 1);
        // Twenty reads of ten bytes, 200 in all. Even reads send 0x05, a 5 on channel 1; odd ones
        // 0x85, a 5 on channel 2.
        for (int read = 0; read < 20; ++read) {
            f.receive(std::vector<uint8_t>(10, uint8_t(read % 2 ? 0x85 : 0x05)));
            f.passTime(read == 10 ? 2000 : 100);
        }
        f.model->stopRecording();
        // stopRecording() does not wait for the writer, so the file is read only once it is
        // finished.
        REQUIRE(f.platform.runUntil([&f] { return f.platform.recordingFiles["/r/z.bin.times"]->finished == 1; }));
        const std::vector<uint8_t> text = f.platform.recordingFiles["/r/z.bin.times"]->bytes();
        TimesFile::Contents contents;
        std::string error;
        REQUIRE(TimesFile::parse(std::string(text.begin(), text.end()), contents, error));
        // Marks are pairs of byte offset and time, counted from the start of the recording; the
        // last one stands at the end of the 200 bytes.
        CHECK(contents.marks.front() == TimesFile::Mark{0, 0});
        CHECK(contents.marks.back().offset == 200);

        // What was written has to be handed over by hand: files recorded and files that can be
        // opened are kept in separate maps.
        f.platform.recordings["/r/z.bin"] = f.platform.recordingFiles["/r/z.bin"]->bytes();
        f.platform.recordings["/r/z.bin.times"] = text;
        REQUIRE(f.model->fileWork().openRecording("/r/z.bin"));
        REQUIRE(f.loaded());
        CHECK(f.platform.boxes.empty());
        // The reads came 200 ms apart but for one 2100 ms after the tenth,
        // each on one channel (the even ones on channel 1): each read's last
        // sample at its time, within the file's millisecond.
        const SampleTimes &loaded = f.session().history().times();
        // Index 9 on channel 1 is the last sample of the first read. Later times are compared by
        // their distance from it, so where the file's times begin does not matter.
        const std::optional<int64_t> first = loaded.timeOf(1, 9);
        REQUIRE(first);
        int64_t readMs = 0;
        for (int read = 0; read < 20; ++read) {
            CAPTURE(read);
            // Each channel gets every other read, so read / 2 is the read's number within its
            // channel. Read 5 is channel 2's third, and its last sample has index 2 * 10 + 9 = 29.
            const std::optional<int64_t> time = loaded.timeOf(1 + read % 2, read / 2 * 10 + 9);
            REQUIRE(time);
            // readMs is in milliseconds, the times in microseconds. Read 11 is due 10 * 200 + 2100
            // = 4100 ms after the first, or 4100000.
            CHECK(std::abs(*time - *first - readMs * 1000) <= MarkCoalescer::DefaultToleranceMicros);
            // Each step is 100 ms more than the passTime() after the read, and the long one counts
            // from read 11 on.
            readMs += read == 10 ? 2100 : 200;
        }
    }

    TEST_CASE("a times file that cannot be used leaves the recording opened without times, told once")
    {
        Fixture f;
        f.addRecording("/r/a.bin", 64);
        SUBCASE("a bad line")
        {
            const std::string text = "dvojstopa-times 1\n0 0\n10 x\n";
            f.platform.recordings["/r/a.bin.times"] = std::vector<uint8_t>(text.begin(), text.end());
            REQUIRE(f.model->fileWork().openRecording("/r/a.bin"));
            REQUIRE(f.loaded());
            // Exactly one box, and the load has still gone through to its end.
            CHECK(f.platform.boxes == std::vector<std::string>{WindowTexts::timesRefusedText(
                      "/r/a.bin.times", WindowTexts::timesLineText(3, WindowTexts::TimesLineUnreadable))});
        }
        SUBCASE("none: opens as ever")
        {
            REQUIRE(f.model->fileWork().openRecording("/r/a.bin"));
            REQUIRE(f.loaded());
            CHECK(f.platform.boxes.empty());
        }
        // Each of the 64 bytes became one sample in one of the channels, with or without a usable
        // times file.
        CHECK(f.session().history().ring(1).count() + f.session().history().ring(2).count() == 64);
        // The good mark ahead of the bad line is not used either: a times file counts as a whole
        // or not at all.
        CHECK(f.session().history().times().empty());
    }
}
