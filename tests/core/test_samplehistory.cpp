// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleHistory.h"
#include "HistoryTail.h"
#include "RecordingCheck.h"

#include <doctest/doctest.h>
#include <vector>

namespace {
// Checks how a history of two channels files incoming bytes: values below 128 belong to channel 1,
// the rest to channel 2 with 128 taken off. The cases build a fresh history, feed it bytes and
// read entries back, index 0 being the oldest of Length entries and the last index the newest.
// Entries not yet filled read as 0, and channel 1 alone moves the sample number, which stays
// within 0 to 9999. The last case compares feeding in bulk with feeding byte by byte.
constexpr int Newest = SampleHistory::Length - 1;

// The range stops before end, so an end of 0 checks nothing and gives true. Callers pass Length
// less the size of the tail they compare, so both checks together cover a channel's whole view.
bool allZeroBelow(const SampleHistory &history, int channel, int end)
{
    for (int i = 0; i < end; ++i)
        if (history.at(channel, i) != 0)
            return false;
    return true;
}
}

TEST_SUITE("sample history")
{
    TEST_CASE("bytes go to their channel")
    {
        struct Case
        {
            const char *name;
            std::vector<int32_t> bytes, channel1Tail, channel2Tail;
            int sampleNumber;
        };
        // In 10, 200, 20 the middle byte goes to channel 2 as 200 - 128 = 72, and the sample
        // number ends at 2 because two bytes went to channel 1.
        const Case cases[] = {
            {"0 is channel 1 value 0", {0}, {0}, {0}, 1},
            {"127 is channel 1 value 127", {127}, {127}, {0}, 1},
            {"128 is channel 2 value 0", {128}, {0}, {0}, 0},
            {"255 is channel 2 value 127", {255}, {0}, {127}, 0},
            {"first sample lands newest", {5}, {0, 5}, {0}, 1},
            {"10, 200, 20", {10, 200, 20}, {0, 10, 20}, {0, 72}, 2},
        };
        for (const Case &c : cases) {
            INFO(c.name);
            SampleHistory history;
            for (int32_t b : c.bytes)
                history.addSample(b);

            CHECK(tail(history, 1, int(c.channel1Tail.size())) == c.channel1Tail);
            CHECK(tail(history, 2, int(c.channel2Tail.size())) == c.channel2Tail);
            CHECK(allZeroBelow(history, 1, SampleHistory::Length - int(c.channel1Tail.size())));
            CHECK(allZeroBelow(history, 2, SampleHistory::Length - int(c.channel2Tail.size())));
            CHECK(history.sampleNumber() == c.sampleNumber);
        }
    }

    TEST_CASE("the sample number wraps after 9999")
    {
        SampleHistory history;
        for (int i = 0; i < 9999; ++i)
            history.addSample(i % 128);
        CHECK(history.sampleNumber() == 9999);

        history.addSample(200); // channel 2 does not count
        CHECK(history.sampleNumber() == 9999);
        history.addSample(1);
        CHECK(history.sampleNumber() == 0);
        history.addSample(1);
        CHECK(history.sampleNumber() == 1);
    }

    TEST_CASE("the sample number counts channel 1 only")
    {
        SampleHistory history;
        for (int i = 0; i < 25000; ++i) {
            history.addSample(i % 128);
            history.addSample(128 + i % 128);
            history.addSample(255);
        }
        CHECK(history.sampleNumber() == 25000 % 10000);
    }

    TEST_CASE("a channel 2 run leaves channel 1 alone")
    {
        SampleHistory history;
        for (int v = 1; v <= 100; ++v)
            history.addSample(v);
        const std::vector<int32_t> channel1Before = tail(history, 1, SampleHistory::Length);

        // Longer than the 512 entries, so channel 2 is replaced completely while channel 1 must
        // keep its 100 values and the zeros before them.
        const int run = 700;
        for (int i = 0; i < run; ++i)
            history.addSample(128 + i % 128);

        CHECK(tail(history, 1, SampleHistory::Length) == channel1Before);
        CHECK(history.sampleNumber() == 100);
        for (int index = 0; index <= Newest; ++index) {
            // The view holds the last 512 samples of the run: index 0 is sample 700 - 512 = 188
            // with value 60, and index 511 is sample 699 with value 59.
            const int i = run - SampleHistory::Length + index; // which sample of the run
            REQUIRE(history.at(2, index) == i % 128);
        }
    }

    TEST_CASE("the oldest sample is dropped after a full history")
    {
        SampleHistory history;
        // Neighbouring values differ, so a shift by one entry shows at index 0. The last of the
        // 512 is 1 + 511 % 100 = 12.
        for (int i = 0; i < SampleHistory::Length; ++i)
            history.addSample(1 + i % 100);
        CHECK(history.at(1, 0) == 1); // the first sample is now the oldest
        CHECK(history.at(1, Newest) == 1 + (SampleHistory::Length - 1) % 100);

        history.addSample(127);
        CHECK(history.at(1, 0) == 2); // the 513th sample dropped the first
        CHECK(history.at(1, Newest) == 127);
    }

    TEST_CASE("a channel is contiguous from its oldest sample")
    {
        SampleHistory history;
        for (int i = 0; i < 1500; ++i)
            history.addSample(i % 97);
        const int32_t *channel = history.samples(1);
        for (int i = 0; i <= Newest; ++i)
            REQUIRE(channel[i] == history.at(1, i));
        // The newest is 1499 % 97 = 44; the oldest still held is sample 1499 - 511 = 988, which
        // gives 18.
        CHECK(channel[Newest] == 1499 % 97);
        CHECK(channel[0] == (1499 - Newest) % 97);
    }

    TEST_CASE("bytes taken at once leave the history as taking them one by one would")
    {
        // before bytes one by one, then size at once, into rings of 64
        // samples; the reference takes them all one by one. Either all on
        // one channel or mixed (a byte's channel from a pseudo-random
        // sequence), so that a channel's run is shorter or longer than the
        // entries, and the bytes split into one piece or several.
        struct Case
        {
            size_t before, size;
            int channel; // 1, 2 or 0: mixed
        };
        const Case cases[] = {
            {0, 0, 0},       {3, 1, 1},        {3, 1, 2},        {10, 511, 1},   {10, 512, 2}, {10, 513, 1},
            {700, 1000, 0},  {0, 8191, 0},     {5, 8192, 0},     {5, 8193, 2},   {1, 30000, 0}, {2, 25000, 1}, // the sample number wraps
        };
        for (const Case &c : cases) {
            INFO(c.before << " before, " << c.size << " at once, channel " << c.channel);
            std::vector<uint8_t> bytes;
            uint32_t x = 12345;
            for (size_t i = 0; i < c.before + c.size; ++i) {
                // Unsigned arithmetic wraps, and the fixed seed gives the same bytes on each run.
                // The value comes from bits 16 to 22 and the mixed channel from the top two bits,
                // which pick channel 2 for three of their four patterns.
                x = x * 1103515245u + 12345u;
                const uint8_t value = uint8_t((x >> 16) & 0x7F);
                const bool second = c.channel == 2 || (c.channel == 0 && (x >> 30) != 0);
                bytes.push_back(second ? uint8_t(value | SampleHistory::Channel2Flag) : value);
            }
            SampleHistory history(6);
            for (size_t i = 0; i < c.before; ++i)
                history.addSample(bytes[i]);
            // With nothing before and a size of 0 the vector is empty and data() may be null, so
            // the call has to cope with that.
            history.addSamples(bytes.data() + c.before, c.size);
            CHECK(historyDifference(history, received(bytes, 6)) == "");
        }
    }
}
