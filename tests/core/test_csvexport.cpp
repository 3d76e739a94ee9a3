// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvExport.h"
#include "SampleHistory.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {
// Column titles of channels 1 and 2, given to each export here, so each header expected below
// starts with x;Vstup_1;Vstup_2.
const std::array<std::string, 2> Names = {"Vstup_1", "Vstup_2"};

// Drains csv from where it stands. This relies on next() adding to text rather than replacing it,
// and on false meaning the end. The export is used up afterwards, so the callers can check its
// final progress.
std::string wholeText(CsvExport &csv)
{
    std::string text;
    while (csv.next(text)) {
    }
    return text;
}

// Feeds the bytes one at a time, as they would come in. A byte below 128 is a sample of channel 1;
// from 128 on it is one of channel 2, less 128, so 200 becomes channel 2's 72. Each ring keeps
// 2^keptBits samples.
SampleHistory historyOf(const std::vector<int32_t> &bytes, int keptBits = SampleRing::DefaultCapacityBits)
{
    SampleHistory history(keptBits);
    for (int32_t byte : bytes)
        history.addSample(byte);
    return history;
}
}

TEST_SUITE("csv export")
{
    TEST_CASE("the text of a small history: header, a line a position, empty where a channel has none")
    {
        // Channel 1: 10, 20; channel 2: 72.
        const SampleHistory history = historyOf({10, 200, 20});
        // References into history, which therefore has to outlive each export made from them.
        const SampleRing &one = history.ring(1);
        const SampleRing &two = history.ring(2);
        struct Case
        {
            const char *name;
            CsvExport::Span span;
            const char *lineEnd;
            std::string text;
        };
        // newest() lines the channels up at their last samples: 20 and 72 share position 2, though
        // 72 is channel 2's first. Three positions reach back past the first sample, and the
        // position with no sample in either channel gets no line. A span written out by hand gives
        // the first index in each ring, the number of positions and the number of the first line;
        // {{0, 0}, 2, 0} thus pairs 10 with 72.
        const Case cases[] = {
            {"the newest three", CsvExport::newest(one, two, 3), "\n", "x;Vstup_1;Vstup_2\n1;10;\n2;20;72\n"},
            {"lines end as the system's", CsvExport::newest(one, two, 2), "\r\n", "x;Vstup_1;Vstup_2\r\n1;10;\r\n2;20;72\r\n"},
            {"the newest one", CsvExport::newest(one, two, 1), "\n", "x;Vstup_1;Vstup_2\n2;20;72\n"},
            {"positions numbered from the caller's first", {{0, 0}, 2, 0}, "\n", "x;Vstup_1;Vstup_2\n0;10;72\n1;20;\n"},
            {"nothing kept there", {{5, 5}, 4, 0}, "\n", "x;Vstup_1;Vstup_2\n"},
            {"no positions", CsvExport::newest(one, two, 0), "\n", "x;Vstup_1;Vstup_2\n"},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            CsvExport csv(one, two, c.span, Names, c.lineEnd);
            CHECK(wholeText(csv) == c.text);
            // A finished export stands at exactly 1, also when the span held no positions or no
            // samples.
            CHECK(csv.progress() == 1.0);
        }
    }

    TEST_CASE("with the samples' times, each line ends with the time of each channel's sample")
    {
        // Channel 1's 10 came at 1 s; its 20 and channel 2's 72 in the read
        // at 3.5 s; channel 1's 30 at 4.25 s, channel 2 none. Times from the
        // history's first sample.
        SampleHistory history;
        history.addSample(10);
        // A mark gives its time, in microseconds, to the samples added since the mark before, so
        // it has to follow them. The one at 3500000 covers both 72 and 20: 3.5 s less the first
        // sample's 1 s is written 2,500000.
        history.markArrival(1000000);
        history.addSample(200);
        history.addSample(20);
        history.markArrival(3500000);
        history.addSample(30);
        history.markArrival(4250000);
        const std::array<std::string, 2> timeNames = {"cas_1 [s]", "cas_2 [s]"};
        const SampleRing &one = history.ring(1);
        const SampleRing &two = history.ring(2);
        CsvExport timed(one, two, CsvExport::newest(one, two, 3), Names, "\n", history.times(), timeNames);
        CHECK(timed.hasTimes());
        CHECK(wholeText(timed) == "x;Vstup_1;Vstup_2;cas_1 [s];cas_2 [s]\n"
                                  "1;10;;0,000000;\n"
                                  "2;20;;2,500000;\n"
                                  "3;30;72;3,250000;2,500000\n");

        // No time known for any sample in the span: the text as ever.
        const SampleHistory untimed = historyOf({10, 200, 20});
        CsvExport plain(untimed.ring(1), untimed.ring(2), CsvExport::newest(untimed.ring(1), untimed.ring(2), 3), Names,
                        "\n", untimed.times(), timeNames);
        CHECK_FALSE(plain.hasTimes());
        CHECK(wholeText(plain) == "x;Vstup_1;Vstup_2\n1;10;\n2;20;72\n");
        // Nor for the samples of the span, though later ones have times.
        SampleHistory partly;
        partly.addSample(10);
        partly.addSample(20);
        // The break parts 10 and 20 from the mark that follows 30, so they stay without a time.
        partly.markBreak();
        partly.addSample(30);
        partly.markArrival(1000000);
        // Indices 0 and 1 of each ring, numbered from 1. This leaves out 30 at index 2, the one
        // sample with a time, so the time columns go too.
        CsvExport early(partly.ring(1), partly.ring(2), {{0, 0}, 2, 1}, Names, "\n", partly.times(), timeNames);
        CHECK_FALSE(early.hasTimes());
        CHECK(wholeText(early) == "x;Vstup_1;Vstup_2\n1;10;\n2;20;\n");
    }

    TEST_CASE("blocks give the same text as the lines written one by one, across wrapped rings")
    {
        // Rings of 2^17 samples, wrapped, the two channels of different
        // lengths; a span wider than a block and than either ring.
        std::vector<int32_t> bytes;
        // Every third byte goes to channel 2: 233334 samples there and 466666 in channel 1, both
        // more than the 131072 a ring keeps.
        for (int32_t i = 0; i < 700000; ++i)
            bytes.push_back(i % 3 == 0 ? 128 + (i * 7) % 128 : (i * 5) % 128);
        const SampleHistory history = historyOf(bytes, 17);
        const SampleRing &one = history.ring(1);
        const SampleRing &two = history.ring(2);
        // Three full blocks and a rest of 123 positions, so the last block is a short one.
        const int64_t width = 3 * CsvExport::BlockPositions + 123;
        const CsvExport::Span span = CsvExport::newest(one, two, width);

        std::string expected = "x;Vstup_1;Vstup_2\n";
        for (int64_t offset = 0; offset < width; ++offset) {
            // Reads sample by sample, apart from the export's own way through the rings. at()
            // answers NoSample for an index outside what is kept, which the wide span does reach.
            const int a = one.at(span.first[0] + offset);
            const int b = two.at(span.first[1] + offset);
            if (a == SampleRing::NoSample && b == SampleRing::NoSample)
                continue;
            expected += std::to_string(span.firstPosition + offset) + ";" + (a == SampleRing::NoSample ? "" : std::to_string(a)) +
                        ";" + (b == SampleRing::NoSample ? "" : std::to_string(b)) + "\n";
        }

        CsvExport csv(one, two, span, Names, "\n");
        std::string text;
        int blocks = 0;
        double before = 0;
        while (csv.next(text)) {
            ++blocks;
            CHECK(csv.progress() >= before);
            before = csv.progress();
        }
        // The header comes as a piece of its own, then the four blocks.
        CHECK(blocks == 1 + 4);
        CHECK(text == expected);
        // Asking again after the end goes on giving false.
        CHECK_FALSE(csv.next(text));
    }
}
