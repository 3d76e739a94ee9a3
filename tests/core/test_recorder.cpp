// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocations.h"
#include "Recorder.h"
#include "RecordingCheck.h"
#include "TimesFile.h"
#include "WindowTexts.h"

#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// Checks that a Recorder passes the bytes appended to it, unchanged and in order, through a
// RecordingQueue to a file, and that a recording that breaks is reported once. Appended bytes
// gather in a batch, a hand-over or a full batch moves it into the queue, and writeQueued, playing
// the writer, empties the queue into an in-memory file. Most cases run both sides on one thread,
// so a test picks the moment the writer gets its turn; one uses a real writer thread. Failures of
// the writer reach the callback through poll, while those met on the recorder's own side arrive at
// once. The second suite covers the times file written next to the recording.
struct Failure
{
    std::string path, reason;
};

// Byte i is i * 7 + seed, cut to eight bits: with seed 0 it runs 0, 7, 14, and i = 37 gives 259,
// stored as 3. As 7 is odd, the values repeat only after 256 bytes, so a lost or swapped piece
// shows up in a comparison. Different seeds tell batches of equal size apart.
std::vector<uint8_t> pattern(size_t size, uint8_t seed = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + seed);
    return bytes;
}

// A recorder that keeps what it reports, recording into one queue.
struct Recording
{
    // Declared before the recorder, so it exists before the callback can run and outlives the
    // recorder. The callback already fires inside the constructor when the first batch gets no
    // memory.
    std::vector<Failure> failures;
    // The callback holds this, so a Recording must stay where it was built; a copy or a move would
    // report into the old object.
    Recorder recorder{[this](const std::string &path, const std::string &reason) { failures.push_back({path, reason}); }};
    std::shared_ptr<RecordingQueue> queue;
    MemoryRecordingFile file;

    explicit Recording(int64_t limit = RecordingQueue::DefaultLimitBytes)
        : queue(std::make_shared<RecordingQueue>(limit))
    {
        // Recording is on from construction, so whatever should affect the start, such as failing
        // allocations, has to be set up before the Recording.
        recorder.start("/tmp/zaznam.bin", queue);
    }
    // The time is 0 for each append, which suits tests that don't look at times.
    void feed(const std::vector<uint8_t> &bytes) { recorder.append(bytes.data(), bytes.size(), 0); }
};
}

TEST_SUITE("recorder")
{
    TEST_CASE("batches arrive in order and make up exactly the bytes fed")
    {
        // Bytes come as the line delivers them, appends of appendSize, and
        // the window hands them over at every redraw, every redrawEvery
        // appends.
        struct Case
        {
            const char *name;
            size_t appendSize;
            int redrawEvery;
            size_t total;
            size_t largestBatch;
        };
        // The largest batch follows from the hand-overs: 100 appends of 26 bytes make 2600. In the
        // last two rows the appends, 1 and 8 of them, never reach the 1000th, so there the
        // recorder itself must cut batches at BatchBytes and stop must hand over the rest.
        const Case cases[] = {
            {"single bytes between redraws", 1, 100, 1000, 100},
            {"line reads between redraws", 26, 100, 26000, 2600},
            {"one read larger than a batch", 200000, 1000, 200000, Recorder::BatchBytes},
            {"reads that straddle a batch", 50000, 1000, 400000, Recorder::BatchBytes},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            Recording recording;
            const std::vector<uint8_t> fed = pattern(c.total);
            int appends = 0;
            for (size_t at = 0; at < fed.size(); at += c.appendSize) {
                // The min keeps the last append inside fed should a total not be a multiple of
                // appendSize.
                recording.recorder.append(fed.data() + at, std::min(c.appendSize, fed.size() - at), 0);
                if (++appends % c.redrawEvery == 0)
                    recording.recorder.handOver();
            }
            CHECK(recording.recorder.recordedBytes() == int64_t(c.total));
            recording.recorder.stop();
            // False means the writer has nothing more to do, because the recording has ended or
            // failed; while it goes on, writeQueued gives true. The stop above has queued the end,
            // so one call drains the queue and finishes the file.
            CHECK_FALSE(recording.queue->writeQueued(recording.file));
            CHECK(recording.file.bytes() == fed);
            CHECK(recording.file.finishes == 1);
            size_t largest = 0;
            for (size_t i = 0; i < recording.file.batches.size(); ++i) {
                largest = std::max(largest, recording.file.batches[i].size());
                // The last batch may be of any size, as it is what the stop found left over. A
                // single byte in an earlier one would mean that appends are queued one by one.
                if (i + 1 < recording.file.batches.size())
                    CHECK(recording.file.batches[i].size() > 1);
            }
            CHECK(largest == c.largestBatch);
            CHECK(recording.queue->state().done);
            CHECK(recording.failures.empty());
        }
    }

    TEST_CASE("state while recording: the file, the bytes recorded and written")
    {
        Recording recording;
        CHECK(recording.recorder.isRecording());
        CHECK(recording.recorder.path() == "/tmp/zaznam.bin");
        recording.feed(pattern(300));
        recording.recorder.handOver();
        recording.feed(pattern(200));
        // Recorded bytes count from the append on: 300 handed over plus 200 still in the open
        // batch. The queue's waitingBytes sees just the 300.
        CHECK(recording.recorder.recordedBytes() == 500);
        CHECK(recording.recorder.writtenBytes() == 0);
        CHECK(recording.queue->state().waitingBytes == 300);
        CHECK(recording.queue->writeQueued(recording.file));
        CHECK(recording.recorder.writtenBytes() == 300);
        CHECK(recording.queue->state().waitingBytes == 0);
        recording.recorder.stop();
        CHECK_FALSE(recording.recorder.isRecording());
        CHECK(recording.recorder.path() == "/tmp/zaznam.bin");
    }

    TEST_CASE("a write that fails midway keeps every byte before it and is reported once")
    {
        Recording recording;
        // The third write fails. Five batches of 1000 are queued before the writer runs, so two
        // get through, 2000 bytes, and the other three are given up.
        recording.file.failAt = 3;
        std::vector<uint8_t> fed;
        for (uint8_t batch = 0; batch < 5; ++batch) {
            const std::vector<uint8_t> bytes = pattern(1000, batch);
            fed.insert(fed.end(), bytes.begin(), bytes.end());
            recording.feed(bytes);
            recording.recorder.handOver();
        }
        CHECK_FALSE(recording.queue->writeQueued(recording.file));
        CHECK(recording.file.bytes() == std::vector<uint8_t>(fed.begin(), fed.begin() + 2000));
        CHECK(recording.file.finishes == 1);
        CHECK(recording.recorder.isRecording()); // until the window hears of it
        // The writer's failure stays in the queue until poll fetches it; this is where the
        // recorder stops and calls the callback.
        recording.recorder.poll();
        CHECK_FALSE(recording.recorder.isRecording());
        REQUIRE(recording.failures.size() == 1);
        CHECK(recording.failures[0].path == "/tmp/zaznam.bin");
        CHECK(recording.failures[0].reason == "disk full");
        // Nothing more is queued, nothing more reported.
        recording.feed(pattern(100));
        recording.recorder.handOver();
        recording.recorder.poll();
        recording.recorder.stop();
        recording.recorder.poll();
        CHECK(recording.failures.size() == 1);
        CHECK(recording.queue->state().writtenBytes == 2000);
        CHECK(recording.recorder.unfinished().empty());
    }

    TEST_CASE("a batch without memory stops the recording once; the file keeps every byte handed over before")
    {
        // Rounds of an append of appendSize bytes, a hand-over, and the
        // writer writing. The recording's allocations: the first batch at
        // the start (1); at each hand-over the next batch (2, 4, ...), then
        // the batch's place in the queue (3, 5, ...). Only the nth fails.
        struct Case
        {
            const char *name;
            int nth;
            size_t appendSize;
            size_t written;
        };
        // Counting gives nth: 1 at the start, 2 and 3 at the first hand-over, 4 and 5 at the
        // second, 6 and 7 at the third. Failing 6 loses just the batch to come, so the third still
        // gets its place and 3000 bytes are written; failing 7 loses the third batch itself and
        // leaves 2000.
        const Case cases[] = {
            {"the first batch, at the start", 1, 1000, 0},
            {"the next batch at the first hand-over: the batch still goes", 2, 1000, 1000},
            {"the queue's place at the first hand-over", 3, 1000, 0},
            {"the next batch at the third hand-over", 6, 1000, 3000},
            {"the queue's place at the third hand-over", 7, 1000, 2000},
            {"the next batch when an append fills one", 2, 3 * Recorder::BatchBytes, Recorder::BatchBytes},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            // Has to come before the Recording, whose constructor makes the first allocation.
            // Since only the nth fails, the allocation after it succeeds, which lets a full batch
            // still be queued when the next one can't be had.
            FailingAllocations failing(Allocation::Site::Recording, c.nth, FailingAllocations::OnlyThat);
            Recording recording;
            std::vector<uint8_t> fed;
            // The failure falls in the third round at the latest, so the fourth shows that nothing
            // is added to the file afterwards.
            for (uint8_t round = 0; round < 4; ++round) {
                const std::vector<uint8_t> bytes = pattern(c.appendSize, round);
                fed.insert(fed.end(), bytes.begin(), bytes.end());
                recording.feed(bytes);
                recording.recorder.handOver();
                recording.queue->writeQueued(recording.file);
            }
            CHECK(failing.failed() == 1);
            CHECK_FALSE(recording.recorder.isRecording());
            // No poll has run yet: the recorder meets this failure itself and reports it straight
            // away.
            REQUIRE(recording.failures.size() == 1);
            CHECK(recording.failures[0].path == "/tmp/zaznam.bin");
            CHECK(recording.failures[0].reason == WindowTexts::OutOfMemory);
            // The writer finished the file, with what was handed over.
            CHECK(recording.queue->state().done);
            CHECK(recording.file.finishes == 1);
            CHECK(recording.file.bytes() == std::vector<uint8_t>(fed.begin(), fed.begin() + long(c.written)));
            recording.recorder.poll();
            recording.recorder.stop();
            CHECK(recording.failures.size() == 1);
            CHECK(recording.recorder.unfinished().empty());
        }
    }

    TEST_CASE("a queue that would overflow stops the recording once; what it held is written")
    {
        // With a limit of 1000 bytes and no writer running, two batches make 800 and fit; the
        // third would make 1200. It is refused whole, not cut to the 200 bytes still free.
        Recording recording(1000);
        recording.feed(pattern(400, 1));
        recording.recorder.handOver();
        recording.feed(pattern(400, 2));
        recording.recorder.handOver();
        CHECK(recording.failures.empty());
        recording.feed(pattern(400, 3));
        recording.recorder.handOver();
        CHECK_FALSE(recording.recorder.isRecording());
        REQUIRE(recording.failures.size() == 1);
        CHECK(recording.failures[0].reason == WindowTexts::RecordingBehind);
        CHECK(recording.failures[0].path == "/tmp/zaznam.bin");
        // The window's close waits for the writer of the stopped recording.
        CHECK(recording.recorder.unfinished().size() == 1);
        CHECK_FALSE(recording.queue->writeQueued(recording.file));
        std::vector<uint8_t> expected = pattern(400, 1);
        const std::vector<uint8_t> second = pattern(400, 2);
        expected.insert(expected.end(), second.begin(), second.end());
        CHECK(recording.file.bytes() == expected);
        CHECK(recording.file.finishes == 1);
        // A failure of the last writes is not told again.
        recording.recorder.poll();
        CHECK(recording.failures.size() == 1);
        // The poll lets go of a stopped recording's queue once its writer is done.
        CHECK(recording.recorder.unfinished().empty());
    }

    TEST_CASE("after a stop nothing more is queued; a failure of the last writes is still told")
    {
        Recording recording;
        // The writes succeed and the finish fails, so the failure comes after the last byte is in
        // the file.
        recording.file.failFinish = true;
        recording.feed(pattern(500));
        recording.recorder.stop();
        recording.feed(pattern(700));
        recording.recorder.handOver();
        CHECK(recording.recorder.recordedBytes() == 500);
        CHECK(recording.queue->state().waitingBytes == 500);
        // The writer has not run yet, so this poll has nothing to tell, and the recorder must keep
        // watching the stopped queue for the later one.
        recording.recorder.poll();
        CHECK(recording.failures.empty());
        CHECK_FALSE(recording.queue->writeQueued(recording.file));
        CHECK(recording.file.bytes() == pattern(500));
        recording.recorder.poll();
        REQUIRE(recording.failures.size() == 1);
        CHECK(recording.failures[0].reason == "stick pulled");
        recording.recorder.poll();
        CHECK(recording.failures.size() == 1);
    }

    TEST_CASE("a restart starts a new recording; the old one is finished")
    {
        Recording recording;
        recording.feed(pattern(300, 1));
        auto second = std::make_shared<RecordingQueue>();
        // Starting while recording ends the first one as a stop would: its open batch of 300 bytes
        // and its end go to the old queue. The counts begin anew, hence 200 and not 500.
        recording.recorder.start("/tmp/druhy.bin", second);
        recording.feed(pattern(200, 2));
        CHECK(recording.recorder.path() == "/tmp/druhy.bin");
        CHECK(recording.recorder.recordedBytes() == 200);
        recording.recorder.stop();
        CHECK_FALSE(recording.queue->writeQueued(recording.file));
        CHECK(recording.file.bytes() == pattern(300, 1));
        MemoryRecordingFile secondFile;
        CHECK_FALSE(second->writeQueued(secondFile));
        CHECK(secondFile.bytes() == pattern(200, 2));
    }

    TEST_CASE("a writer thread writes while the window's thread feeds, and wakes it at the end")
    {
        // Atomic because the queue may call the wake function from the writer's thread.
        std::atomic<int> wakes{0};
        auto queue = std::make_shared<RecordingQueue>(RecordingQueue::DefaultLimitBytes, [&wakes] { ++wakes; });
        MemoryRecordingFile file;
        std::vector<Failure> failures;
        Recorder recorder([&failures](const std::string &path, const std::string &reason) { failures.push_back({path, reason}); });
        recorder.start("/tmp/vlakno.bin", queue);
        // The thread holds its own share of the queue but only a reference to file, so it must be
        // joined before file is read or goes away.
        std::thread writer([queue, &file] { queue->run(file); });
        std::vector<uint8_t> fed;
        for (int i = 0; i < 2000; ++i) {
            const std::vector<uint8_t> bytes = pattern(26, uint8_t(i));
            fed.insert(fed.end(), bytes.begin(), bytes.end());
            recorder.append(bytes.data(), bytes.size(), 0);
            if (i % 10 == 9)
                recorder.handOver();
        }
        recorder.stop();
        // Waits as a closing window would, before the join. The poll after it then finds the
        // writer done and clears the list.
        for (const auto &unfinished : recorder.unfinished())
            unfinished->waitUntilDone();
        writer.join();
        recorder.poll();
        CHECK(file.bytes() == fed);
        CHECK(file.finishes == 1);
        CHECK(wakes == 1);
        CHECK(failures.empty());
        CHECK(recorder.unfinished().empty());
    }

    TEST_CASE("a recorder that ends while recording leaves the writer the last batch and the end")
    {
        auto queue = std::make_shared<RecordingQueue>();
        MemoryRecordingFile file;
        {
            Recorder recorder;
            recorder.start("/tmp/konec.bin", queue);
            // The vector is a temporary that is gone after this statement, so append must copy the
            // bytes.
            recorder.append(pattern(300).data(), 300, 0);
        }
        // The recorder ended without a stop; its destructor has to queue the open batch and the
        // end, or the file would never be finished.
        CHECK_FALSE(queue->writeQueued(file));
        CHECK(file.bytes() == pattern(300));
        CHECK(file.finishes == 1);
    }
}

TEST_SUITE("recording times")
{
    TEST_CASE("a steady stream writes a few lines of times, the start and the stop's among them")
    {
        Recording recording;
        MemoryRecordingFile times;
        const std::vector<uint8_t> read = pattern(26);
        // One read of 26 bytes each millisecond, times in microseconds: 130000 bytes at 5000000.
        // The points lie on one straight line, so its two ends are enough.
        for (int ms = 1; ms <= 5000; ++ms)
            recording.recorder.append(read.data(), read.size(), ms * 1000);
        recording.recorder.stop();
        CHECK_FALSE(recording.queue->writeQueued(recording.file, &times));
        const std::vector<uint8_t> text = times.bytes();
        CHECK(std::string(text.begin(), text.end()) == "dvojstopa-times 1\n0 0\n130000 5000000\n");
    }

    TEST_CASE("a stream slower than its line, read every 20 ms, writes a few lines, whatever a byte takes")
    {
        // 1000 bytes a second, the reads' times jittering by half a
        // millisecond, for a minute; a burst after a quiet spell of a second
        // marks where its bytes began.
        for (const int64_t byteMicros : {int64_t(0), int64_t(86), int64_t(1042)}) {
            CAPTURE(byteMicros);
            Recording recording;
            MemoryRecordingFile times;
            const std::vector<uint8_t> read = pattern(20);
            int64_t micros = 0;
            // The steps are 19500, 20000 and 20500 microseconds in turn, adding up to 60000 per
            // three reads. The times thus stay within 500 of a straight line, and the 3000 reads
            // end at exactly 60000000.
            for (int i = 0; i < 3000; ++i)
                recording.recorder.append(read.data(), read.size(), micros += 20000 + (i % 3 - 1) * 500, byteMicros);
            micros += 1000000;
            recording.recorder.append(read.data(), read.size(), micros, byteMicros);
            recording.recorder.stop();
            CHECK_FALSE(recording.queue->writeQueued(recording.file, &times));
            const std::vector<uint8_t> text = times.bytes();
            TimesFile::Contents contents;
            std::string error;
            REQUIRE(TimesFile::parse(std::string(text.begin(), text.end()), contents, error));
            // With a time per byte, the burst's first byte is dated back by 20 * byteMicros. For
            // 86 the last marks are 60000 at 60000000, 60000 at 60998280 and 60020 at 61000000;
            // two marks at one byte position stand for the quiet spell. With 0 there is nothing to
            // date back by, and the middle mark is left out.
            std::vector<TimesFile::Mark> end(contents.marks.end() - (byteMicros > 0 ? 3 : 2), contents.marks.end());
            const int64_t last = 3000 * 20;
            if (byteMicros > 0)
                CHECK(end == std::vector<TimesFile::Mark>{{last, micros - 1000000}, {last, micros - 20 * byteMicros}, {last + 20, micros}});
            else
                CHECK(end == std::vector<TimesFile::Mark>{{last, micros - 1000000}, {last + 20, micros}});
            // 3001 reads must fold into at most 6 marks, so jitter alone must not add a mark per
            // read.
            CHECK(contents.marks.size() <= 6);
        }
    }

    TEST_CASE("a times file that cannot be written stops the recording with its own path, as the recording's would")
    {
        for (const bool atFinish : {false, true}) {
            CAPTURE(atFinish);
            Recording recording;
            MemoryRecordingFile times;
            // A failAt of 0 makes no write fail, leaving the finish as the sole failure in that
            // round.
            times.failAt = atFinish ? 0 : 1;
            times.failFinish = atFinish;
            recording.feed(pattern(1000));
            recording.recorder.handOver();
            recording.queue->writeQueued(recording.file, &times);
            recording.recorder.poll();
            // The times file is finished only when the recording ends, so this failure needs a
            // stop and another turn of the writer before a poll can report it.
            if (atFinish) {
                recording.recorder.stop();
                CHECK_FALSE(recording.queue->writeQueued(recording.file, &times));
                recording.recorder.poll();
            }
            CHECK_FALSE(recording.recorder.isRecording());
            REQUIRE(recording.failures.size() == 1);
            CHECK(recording.failures[0].path == "/tmp/zaznam.bin.times");
            CHECK(recording.failures[0].reason == (atFinish ? "stick pulled" : "disk full"));
            // The bytes stay, and both files are finished.
            CHECK(recording.file.bytes() == pattern(1000));
            CHECK(recording.file.finishes == 1);
            CHECK(times.finishes == 1);
        }
    }
}
