// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocations.h"
#include "RecordingCheck.h"
#include "RecordingLoader.h"
#include "WindowTexts.h"

#include "FakeDevice.h"
#include "MemoryFileStore.h"
#include "Session.h"
#include "WindowTexts.h"

#include <doctest/doctest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {
// Kept samples a channel in these tests: 1024, twice the entries.
constexpr int KeptBits = 10;
// Taken from the loader, so that the sizes below stay on, just over or several times its chunk if
// that changes.
constexpr size_t Chunk = RecordingLoader::ChunkBytes;

// count bytes, channel 1 ones where channel1Every says (every n-th; 0:
// none, 1: all), values walking so that spans differ.
std::vector<uint8_t> recording(size_t count, size_t channel1Every, uint8_t seed = 0)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        // 37 and 128 share no factor, so the values run through all 128 before they repeat.
        const uint8_t value = uint8_t((i * 37 + seed) % 128);
        // The top bit tells the channels apart: clear is channel 1, set is channel 2. Byte 1 with
        // seed 0 is 37 on channel 1 and 165 on channel 2.
        const bool channel1 = channel1Every != 0 && i % channel1Every == 0;
        bytes[i] = channel1 ? value : uint8_t(value | 0x80);
    }
    return bytes;
}

// Takes a by value, so the bytes are added to a copy and the caller's vector stays as it was.
std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Loads the whole source in one go and checks that the load succeeds. The history holds a sample
// beforehand, so a loader that only added to it would differ from the expected history.
SampleHistory loaded(MemoryRecordingSource &source, int keptBits = KeptBits)
{
    SampleHistory history(keptBits);
    history.addSample(5); // what was there before goes
    RecordingLoader loader(history, source, int64_t(source.bytes.size()));
    CHECK(loader.loadAll());
    CHECK(loader.progress() == 1.0);
    return history;
}

// A session needs an observer, but the test below asks the session for its state directly, so no
// notice has to be kept.
struct Quiet : SessionObserver
{
    void linkStateChanged(bool) override {}
    void redrawDue() override {}
    void linkFailed(const std::string &) override {}
    void deadlineChanged() override {}
};
}

TEST_SUITE("opening a recording")
{
    TEST_CASE("a recording gives the history that receiving its bytes gives")
    {
        struct Case
        {
            const char *name;
            std::vector<uint8_t> bytes;
        };
        const Case cases[] = {
            {"empty", {}},
            {"a few bytes", {10, 200, 20, 0, 255, 128, 127}},
            {"less than kept", recording(700, 2)},
            {"exactly what is kept", recording(1024, 3)},
            {"just over", recording(1025, 1)},
            {"larger: both channels wrap", recording(50000, 2)},
            {"larger: channel 2 only", recording(5000, 0)},
            {"larger: channel 1 only, not a round number", recording(10007, 1)},
            {"larger: a rare channel 2", recording(20000, 1000)},
            {"the rare channel's few samples at the very start", joined(recording(3, 0), recording(3 * Chunk + 11, 1))},
            {"chunks passed over, both channels", recording(3 * Chunk + 999, 3, 9)},
            {"a channel's kept samples start in the first chunk, the other's in the last",
             joined(recording(1000, 0), recording(2 * Chunk + 5, 1))},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryRecordingSource source(c.bytes);
            CHECK(historyDifference(loaded(source), received(c.bytes, KeptBits)) == "");
        }
    }

    TEST_CASE("the entries of a history keeping fewer than them are whole too")
    {
        // A ring of 64 samples a channel: the 512 entries are what is kept.
        const std::vector<uint8_t> bytes = recording(5000, 2, 3);
        MemoryRecordingSource source(bytes);
        CHECK(historyDifference(loaded(source, 6), received(bytes, 6)) == "");
    }

    TEST_CASE("what is passed over still counts channel 1 for the sample number")
    {
        // Bytes, channel 1 among them, so that the skipped ones make the
        // number: a file far over what is kept.
        struct Case
        {
            size_t size;
            size_t channel1Every;
            int64_t channel1Count;
            int32_t sampleNumber;
        };
        const Case cases[] = {
            {2 * Chunk, 1, 2 * int64_t(Chunk), int32_t(2 * Chunk % 10000)},
            {2 * Chunk + 1, 2, int64_t(Chunk) + 1, int32_t((Chunk + 1) % 10000)},
            {3 * Chunk, 3, int64_t(Chunk), int32_t(Chunk % 10000)},
            {2 * Chunk, 0, 0, 0},
            {20000, 1, 20000, 0},
            {19999, 1, 19999, 9999},
        };
        for (const Case &c : cases) {
            INFO(c.size << " bytes, channel 1 every " << c.channel1Every);
            MemoryRecordingSource source(recording(c.size, c.channel1Every));
            const SampleHistory history = loaded(source);
            CHECK(history.sampleNumber() == c.sampleNumber);
            CHECK(history.ring(1).count() == c.channel1Count);
            CHECK(history.ring(2).count() == int64_t(c.size) - c.channel1Count);
        }
    }

    TEST_CASE("a file far larger than the history is counted once and only its end is fed")
    {
        MemoryRecordingSource source(recording(8 * Chunk + 77, 2));
        SampleHistory history(KeptBits);
        RecordingLoader loader(history, source, int64_t(source.bytes.size()));
        double before = 0;
        int steps = 0;
        while (loader.step()) {
            ++steps;
            CHECK(loader.progress() >= before);
            CHECK(loader.progress() < 1.0);
            before = loader.progress();
        }
        CHECK(loader.isDone());
        CHECK(loader.progress() == 1.0);
        // The count reads the file, the feed its last two chunks (the last
        // one holds 77 bytes: fewer than the 1024 samples kept a channel).
        CHECK(source.bytesRead == int64_t(source.bytes.size()) + int64_t(Chunk) + 77);
        CHECK(steps == 10);
    }

    TEST_CASE("a load that fails or is cancelled leaves the history empty")
    {
        // One pass where the file is no longer than a ring (22 bits), two
        // where it is longer (10 and 20 bits).
        struct Case
        {
            const char *name;
            size_t size;
            int keptBits;
            int64_t failFrom;
            int cancelAfterSteps;
        };
        const Case cases[] = {
            {"cannot read the start", 3000, KeptBits, 0, -1},
            {"a read fails in the count", 3 * Chunk, 20, int64_t(Chunk) + 1, -1},
            {"a read fails in the single pass", 3 * Chunk, 22, int64_t(Chunk) + 1, -1},
            {"a read fails in the feed after passing over", 3 * Chunk + 5, KeptBits, -2, -1},
            {"cancelled in the count", 3 * Chunk, 20, -1, 1},
            {"cancelled in the feed after passing over", 3 * Chunk, 20, -1, 4},
            {"cancelled in the single pass", 3 * Chunk, 22, -1, 1},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryRecordingSource source(recording(c.size, 2));
            SampleHistory history(c.keptBits);
            history.addSample(5);
            RecordingLoader loader(history, source, int64_t(source.bytes.size()));
            for (int step = 0; step < c.cancelAfterSteps; ++step)
                CHECK(loader.step());
            if (c.failFrom == -2) { // once the count is done
                while (source.bytesRead < int64_t(source.bytes.size()))
                    CHECK(loader.step());
                source.failFrom = int64_t(source.bytes.size()) - 1;
            } else {
                source.failFrom = c.failFrom;
            }
            if (c.cancelAfterSteps >= 0) {
                loader.cancel();
                CHECK_FALSE(loader.step());
            } else {
                CHECK_FALSE(loader.loadAll());
                CHECK(loader.errorString() == "cannot read");
            }
            CHECK(loader.isFailed());
            CHECK(historyDifference(history, SampleHistory(KeptBits)) == "");
        }
    }

    TEST_CASE("a load without the memory of its chunk fails with the reason and leaves the history empty")
    {
        // A file no longer than a ring (22 bits) is read in one pass; a
        // longer one is counted first, the counts of its chunks held.
        struct Case
        {
            const char *name;
            int keptBits;
            int nth;
        };
        const Case cases[] = {
            {"the chunk of a single pass", 22, 1},
            {"the chunk of the count", KeptBits, 1},
            {"the counts of the chunks", KeptBits, 2},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryRecordingSource source(recording(3 * Chunk, 2));
            SampleHistory history(c.keptBits);
            history.addSample(5);
            FailingAllocations failing(Allocation::Site::Loading, c.nth);
            RecordingLoader loader(history, source, int64_t(source.bytes.size()));
            CHECK_FALSE(loader.loadAll());
            CHECK(loader.isFailed());
            CHECK(loader.errorString() == WindowTexts::OutOfMemory);
            CHECK(failing.failed() == 1);
            CHECK(historyDifference(history, SampleHistory(KeptBits)) == "");
        }
    }

    TEST_CASE("a history short of memory while it loads keeps the newest samples of each channel it holds")
    {
        // Rings of 2^20 samples in chunks of 2^16 (65536); their fourth
        // chunk of samples fails, and the history takes no more.
        struct Case
        {
            const char *name;
            size_t size;
            size_t channel1Every;
            int64_t kept1, kept2;
        };
        const Case cases[] = {
            // Runs of a few thousand of each channel in turn: channel 2's
            // second chunk fails.
            {"one pass, both channels growing", Chunk, 2, 2 * 65536, 65536},
            // Channel 2 passes over its first 2^20 samples while channel 1
            // fills three chunks and fails its fourth.
            {"counted, channel 2 passed over at first", 3 * Chunk, 3, 3 * 65536, 0},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            const std::vector<uint8_t> bytes = recording(c.size, c.channel1Every);
            MemoryRecordingSource source(bytes);
            SampleHistory history(20);
            FailingAllocations failing(Allocation::Site::HistorySamples, 4);
            RecordingLoader loader(history, source, int64_t(bytes.size()));
            CHECK(loader.loadAll());
            CHECK(history.isShort());
            std::vector<uint8_t> channels[2];
            for (uint8_t byte : bytes)
                channels[byte < SampleHistory::Channel2Flag ? 0 : 1].push_back(byte & 0x7f);
            const int64_t kept[2] = {c.kept1, c.kept2};
            for (int channel = 1; channel <= 2; ++channel) {
                CAPTURE(channel);
                const SampleRing &ring = history.ring(channel);
                const std::vector<uint8_t> &all = channels[channel - 1];
                CHECK(ring.count() == int64_t(all.size()));
                CHECK(ring.capacity() == kept[channel - 1]);
                std::vector<uint8_t> held;
                ring.read(ring.oldest(), ring.count(), held);
                CHECK(held == std::vector<uint8_t>(all.end() - ring.kept(), all.end()));
            }
        }
    }

    TEST_CASE("a file that changes between the count and the feed fails and leaves the history empty")
    {
        MemoryRecordingSource source(recording(2 * Chunk, 2));
        SampleHistory history(KeptBits);
        RecordingLoader loader(history, source, int64_t(source.bytes.size()));
        CHECK(loader.step());
        CHECK(loader.step());
        // Every byte of the end now channel 2: channel 1 gets fewer than it
        // passed over for.
        for (size_t i = source.bytes.size() - 5000; i < source.bytes.size(); ++i)
            source.bytes[i] |= 0x80;
        CHECK_FALSE(loader.loadAll());
        CHECK(loader.errorString() == WindowTexts::RecordingChanged);
        CHECK(historyDifference(history, SampleHistory(KeptBits)) == "");
    }

    TEST_CASE("opening a recording closes the link and stops the test signal first")
    {
        FakeDevice device;
        MemoryFileStore store;
        Quiet quiet;
        Session session({device, store, "Dvojstopa.ini", {}, [] { return int64_t(0); }}, quiet);
        REQUIRE(session.toggleLink());
        session.setTestSignalRunning(true);
        CHECK(session.stopLiveInput());
        CHECK_FALSE(session.isLinkOpen());
        CHECK_FALSE(session.isTestSignalRunning());
        CHECK(session.stopLiveInput()); // nothing live: nothing to do
    }
}

namespace {
constexpr int64_t ByteMicros = 391; // 25600 baud

// Reads of a stream as the line brings them, size bytes at micros: as many
// as the line takes in the read's interval, a quiet spell of three seconds
// once.
struct Read
{
    size_t size;
    int64_t micros;
};

std::vector<Read> streamWithQuietSpell()
{
    std::vector<Read> reads;
    int64_t micros = 5000000;
    for (int i = 0; i < 300; ++i) {
        const int64_t interval = 20000 + (i % 7) * 300; // paced reads that jitter
        micros += interval;
        reads.push_back({size_t(interval / ByteMicros), micros});
        if (i == 150)
            micros += 3000000;
    }
    return reads;
}
}

TEST_SUITE("opening a recording with its times")
{
    TEST_CASE("a recording opened with its times file has the times the samples had when recorded")
    {
        // Recorded as the session records: the history marks each read, the
        // recorder writes its times; then opened into a new history. Kept
        // whole, and longer than the history keeps; the channels taking
        // turns a byte at a time, or a read at a time (the file's line
        // through many reads, each channel's samples a read's run).
        for (const auto &[keptBits, perRead] : {std::pair{13, false}, {KeptBits, false}, {7, false}, {13, true}, {7, true}}) {
            CAPTURE(keptBits);
            CAPTURE(perRead);
            const std::vector<Read> reads = streamWithQuietSpell();
            SampleHistory live(keptBits);
            Recorder recorder;
            auto queue = std::make_shared<RecordingQueue>();
            MemoryRecordingFile file;
            MemoryRecordingFile timesFile;
            const int64_t start = 4000000;
            recorder.start("zaznam.bin", queue, start);
            std::vector<uint8_t> bytes;
            for (const Read &read : reads) {
                const std::vector<uint8_t> data =
                    recording(read.size, perRead ? (live.ring(1).count() > live.ring(2).count() ? 0 : 1) : 2,
                              uint8_t(bytes.size()));
                live.addSamples(data.data(), data.size());
                live.markArrival(read.micros, ByteMicros);
                recorder.append(data.data(), data.size(), read.micros, ByteMicros);
                bytes.insert(bytes.end(), data.begin(), data.end());
            }
            recorder.stop();
            CHECK_FALSE(queue->writeQueued(file, &timesFile));
            REQUIRE(file.bytes() == bytes);
            const std::vector<uint8_t> timesBytes = timesFile.bytes();
            TimesFile::Contents contents;
            std::string error;
            REQUIRE(TimesFile::parse(std::string(timesBytes.begin(), timesBytes.end()), contents, error));
            // A line where the jitter of the reads' times passes the
            // tolerance, and two at the quiet spell.
            CHECK(contents.marks.size() < reads.size() / 2);

            MemoryRecordingSource source(bytes);
            SampleHistory loaded(keptBits);
            RecordingLoader loader(loaded, source, int64_t(bytes.size()), 100);
            REQUIRE(loader.setTimes(contents, error));
            REQUIRE(loader.loadAll());
            for (int channel = 1; channel <= 2; ++channel) {
                const SampleRing &ring = loaded.ring(channel);
                REQUIRE(ring.oldest() == live.ring(channel).oldest());
                for (int64_t index = ring.oldest(); index < ring.count(); ++index) {
                    const std::optional<int64_t> was = live.times().timeOf(channel, index);
                    const std::optional<int64_t> is = loaded.times().timeOf(channel, index);
                    REQUIRE(was);
                    REQUIRE(is);
                    // Each side within a millisecond of the reads' own line.
                    if (std::abs(*was - start - *is) > 2000) {
                        CAPTURE(channel);
                        CAPTURE(index);
                        CHECK(*was - start == *is);
                    }
                }
            }
        }
    }

    TEST_CASE("a rate gives every byte its time, the kept ones of a longer file too")
    {
        // Alternating channels: channel 1's sample i is byte 2i + 1, at 2i
        // milliseconds at 1000 bytes a second; within a byte's time, as the
        // history interpolates each channel between its marks.
        for (const size_t size : {size_t(700), size_t(5001)}) {
            CAPTURE(size);
            MemoryRecordingSource source(recording(size, 2));
            SampleHistory history(KeptBits);
            RecordingLoader loader(history, source, int64_t(size), 64);
            TimesFile::Contents rate;
            rate.rate = 1000;
            std::string error;
            REQUIRE(loader.setTimes(rate, error));
            REQUIRE(loader.loadAll());
            for (int channel = 1; channel <= 2; ++channel) {
                const SampleRing &ring = history.ring(channel);
                for (int64_t index = ring.oldest(); index < ring.count(); ++index) {
                    const std::optional<int64_t> time = history.times().timeOf(channel, index);
                    REQUIRE(time);
                    const int64_t byte = 2 * index + (channel - 1); // from 0
                    if (std::abs(*time - byte * 1000) > 1000)
                        CHECK(*time == byte * 1000);
                }
            }
        }
    }

    TEST_CASE("times that cannot be used leave the load without them")
    {
        MemoryRecordingSource source(recording(5000, 2));
        SampleHistory history(KeptBits);
        RecordingLoader loader(history, source, 5000);
        TimesFile::Contents slow;
        slow.rate = 0.001;
        std::string error;
        CHECK(loader.setTimes(slow, error)); // 5000 bytes at 0.001 a second fit
        TimesFile::Contents none;
        CHECK(loader.setTimes(none, error));
        CHECK(loader.loadAll());
        CHECK(history.times().empty());
        RecordingLoader huge(history, int64_t(1) << 50);
        CHECK_FALSE(huge.setTimes(slow, error));
        CHECK(error == WindowTexts::TimesRateTooSlow);
    }
}
