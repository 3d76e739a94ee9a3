// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocations.h"
#include "HistoryTexts.h"
#include "SampleHistory.h"

#include <doctest/doctest.h>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// Channel names passed to the read-out and the copy: index 0 labels channel 1 and index 1 channel
// 2, so swapping them would change the expected texts.
const std::array<std::string, 2> Labels{"Vstup 1", "Vstup 2"};

// Channel 1 takes samples 0, 1 ... 127, 0 ... (sample i is i mod 128),
// channel 2 all 5; small rings of 4096.
struct Rings
{
    SampleRing channel1{12};
    SampleRing channel2{12};
    // Members are built in the order they are declared, so the rings must stand above the view
    // that is made from them.
    HistoryView view{channel1, channel2};

    Rings(int64_t count1, int64_t count2) { add(count1, count2); }
    // Ends with samplesAdded, so the view has taken in the new samples when this returns.
    void add(int64_t count1, int64_t count2)
    {
        // The value comes from the ring's running count, not from i, so a second call carries the
        // sequence on: after 3000 samples the next value is 3000 mod 128 = 56.
        for (int64_t i = 0; i < count1; ++i)
            channel1.add(uint8_t(channel1.count() & 0x7F));
        for (int64_t i = 0; i < count2; ++i)
            channel2.add(5);
        view.samplesAdded();
    }
};
}

TEST_CASE("the default view keeps the range labels it always had, and no mark")
{
    struct Case
    {
        int channel1Samples;
        const char *left;
        const char *right;
    };
    // The left label is the right one less 512, plus 9999 when that is negative: 0 gives 9487 and
    // 511 gives 9998, while 512 gives 0. After 10003 samples the right label is 3, and 3 - 512 +
    // 9999 = 9490.
    const Case cases[] = {{0, "9487", "0"}, {511, "9998", "511"}, {512, "0", "512"}, {9999, "9487", "9999"}, {10003, "9490", "3"}};
    for (const Case &c : cases) {
        CAPTURE(c.channel1Samples);
        SampleHistory history;
        // i % 128 keeps channel 1's values below 128, clear of the 200 that stands for channel 2.
        for (int i = 0; i < c.channel1Samples; ++i) {
            history.addSample(i % 128);
            history.addSample(200); // channel 2 is not counted
        }
        HistoryView view(history.ring(1), history.ring(2));
        view.samplesAdded();
        REQUIRE(view.isDefault());
        const HistoryTexts::RangeTexts texts = HistoryTexts::rangeTexts(view, history.sampleNumber());
        CHECK(texts.left == c.left);
        CHECK(texts.right == c.right);
        CHECK(texts.mark.empty());
    }
}

TEST_CASE("outside the default view the labels give the positions of its ends and the mark whether it is live")
{
    struct Case
    {
        const char *name;
        int64_t count1, count2;
        bool (*move)(HistoryView &);
        int64_t arriving1; // channel 1 samples after the move
        const char *left, *right, *mark;
    };
    // Positions count back from the newest sample, which is 0. A view of 512 whose right end is
    // -1000 starts at -1000 - 511 = -1511. With 4000 samples in channel 2 the whole history starts
    // at -3999, though channel 1 reaches back just to -2999.
    const Case cases[] = {
        {"scrolled back", 3000, 3000, [](HistoryView &v) { return v.panBy(-1000); }, 0, "-1511", "-1000", "Historie"},
        {"scrolled back, samples arrive: the same samples are further back", 3000, 3000,
         [](HistoryView &v) { return v.panBy(-1000); }, 10, "-1521", "-1010", "Historie"},
        {"zoomed in at the newest end", 3000, 3000, [](HistoryView &v) { return v.zoomAround(1.0, 1); }, 10, "-409", "0", "Zive"},
        {"the whole history: the longer channel's, beyond channel 1's oldest", 3000, 4000, [](HistoryView &v) { return v.zoomAround(0.5, -100); }, 0, "-3999", "0", "Zive"},
        {"only channel 2 has samples: its positions", 0, 3000, [](HistoryView &v) { return v.pageBack(); }, 0, "-1023", "-512",
         "Historie"},
        {"at the oldest samples", 3000, 0, [](HistoryView &v) { return v.home(); }, 0, "-2999", "-2488", "Historie"},
    };
    for (const Case &c : cases) {
        CAPTURE(std::string(c.name));
        Rings rings(c.count1, c.count2);
        // Each move must report a change; otherwise the case would test the default view's labels
        // instead.
        REQUIRE(c.move(rings.view));
        rings.add(c.arriving1, 0);
        // 1234 appears in none of the expected labels: outside the default view they come from the
        // view's position, not from the sample number.
        const HistoryTexts::RangeTexts texts = HistoryTexts::rangeTexts(rings.view, 1234);
        CHECK(texts.left == c.left);
        CHECK(texts.right == c.right);
        CHECK(texts.mark == c.mark);
    }
}

TEST_CASE("the read-out gives the position and values under the pointer, or a column's first and last, least and greatest")
{
    struct Case
    {
        const char *name;
        int64_t count2;
        int columnCount, column;
        std::vector<std::string> lines;
    };
    // The default view of 3000 samples: channel 1's samples 2488 .. 2999.
    const Case cases[] = {
        {"four samples a column", 3000, 128, 0, {"x: -511 az -508", "Vstup 1: 56 az 59", "Vstup 2: 5"}},
        {"the newest column", 3000, 128, 127, {"x: -3 az 0", "Vstup 1: 52 az 55", "Vstup 2: 5"}},
        {"a column of five samples across the wrap of the values", 3000, 100, 14, {"x: -440 az -436", "Vstup 1: 0 az 127", "Vstup 2: 5"}},
        {"a sample a column or fewer: the nearest", 3000, 1024, 1023, {"x: 0", "Vstup 1: 55", "Vstup 2: 5"}},
        {"the nearest at the left edge", 3000, 1024, 0, {"x: -511", "Vstup 1: 56", "Vstup 2: 5"}},
        {"a channel without samples there", 100, 128, 0, {"x: -511 az -508", "Vstup 1: 56 az 59", "Vstup 2: bez vzorku"}},
        {"a column beyond the plot: the last", 3000, 1024, 5000, {"x: 0", "Vstup 1: 55", "Vstup 2: 5"}},
    };
    for (const Case &c : cases) {
        CAPTURE(std::string(c.name));
        Rings rings(3000, c.count2);
        CHECK(HistoryTexts::readoutLines(rings.view, c.columnCount, c.column, Labels) == c.lines);
    }
}

TEST_CASE("a copy gives the samples in view, and says what it left out above its limit")
{
    Rings rings(130, 3);
    // A hundred notches are far more than needed; the zoom stops at the narrowest width.
    REQUIRE(rings.view.zoomAround(1.0, 100)); // the newest 8
    // Channel 1's newest sample is number 129, value 1. Channel 2 has three samples, so its field
    // stays empty before position -2 but keeps its tab.
    CHECK(HistoryTexts::copyText(rings.view, Labels) ==
          "x\tVstup 1\tVstup 2\n"
          "-7\t122\t\n"
          "-6\t123\t\n"
          "-5\t124\t\n"
          "-4\t125\t\n"
          "-3\t126\t\n"
          "-2\t127\t5\n"
          "-1\t0\t5\n"
          "0\t1\t5\n");
    // A limit of 3 keeps the newest three rows; the closing line about the five left out comes on
    // top of the limit.
    CHECK(HistoryTexts::copyText(rings.view, Labels, 3) ==
          "x\tVstup 1\tVstup 2\n"
          "-2\t127\t5\n"
          "-1\t0\t5\n"
          "0\t1\t5\n"
          "Vynechano 5 starsich radku (x od -7 do -3)\n");

    // Without the memory of its text the copy keeps half as many lines,
    // and says what it left out; nothing when even that cannot be had.
    {
        // The limit of 8 would cover all eight rows, so the four missing ones come from the failed
        // allocation. The block ends the object's life before the next check.
        FailingAllocations once(Allocation::Site::CopyText, 1, FailingAllocations::OnlyThat);
        CHECK(HistoryTexts::copyText(rings.view, Labels, 8) ==
              "x\tVstup 1\tVstup 2\n"
              "-3\t126\t\n"
              "-2\t127\t5\n"
              "-1\t0\t5\n"
              "0\t1\t5\n"
              "Vynechano 4 starsich radku (x od -7 do -4)\n");
    }
    {
        // Without OnlyThat the smaller second attempt fails as well, and the result is an empty
        // text.
        FailingAllocations always(Allocation::Site::CopyText, 1);
        CHECK(HistoryTexts::copyText(rings.view, Labels).empty());
    }

    // Positions that hold no sample of either channel are left out.
    Rings few(3, 0);
    // The view is still wider than the three samples, yet the copy has three rows and no empty
    // ones.
    REQUIRE(few.view.zoomAround(1.0, 2));
    CHECK(HistoryTexts::copyText(few.view, Labels) == "x\tVstup 1\tVstup 2\n-2\t0\t\n-1\t1\t\n0\t2\t\n");
}
