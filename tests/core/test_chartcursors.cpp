// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's two cursors over a view of the history: placed by the keys
// and the mouse, dragged, drawn, read out and copied, while the picture
// runs and while it stands, and as the rings wrap.
#include "ChartFixture.h"
#include "HistoryView.h"
#include "SampleRing.h"

#include <doctest/doctest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr Rgb CursorColor = 0xA000C0;

// The value of each channel's n-th sample (its absolute index): channel 1
// a ramp, channel 2 another, so that the two differ everywhere.
int valueOf(int channel, int64_t index)
{
    return int(channel == 1 ? index % 128 : (index * 3 + 5) % 128);
}

// Two small rings (4096 samples) with their view, followed by a chart.
struct CursorChart
{
    static constexpr int CapacityBits = 12;
    SampleRing one{CapacityBits};
    SampleRing two{CapacityBits};
    HistoryView view{one, two};
    Chart chart;

    explicit CursorChart(double ratio = 1, int64_t count1 = 4000, int64_t count2 = 3000)
        : chart(ratio)
    {
        add(count1, count2);
        chart.model.followHistory(&view, {2, 1});
    }
    // count1 and count2 more samples, and the redraw that shows them.
    void add(int64_t count1, int64_t count2)
    {
        for (int64_t i = 0; i < count1; ++i)
            one.add(uint8_t(valueOf(1, one.count())));
        for (int64_t i = 0; i < count2; ++i)
            two.add(uint8_t(valueOf(2, two.count())));
        view.samplesAdded();
    }
    PixelPoint at(double fx) const { return chart.plotPoint(fx, 0.5); }
    // A left click with Control (cursor 1) or Shift (cursor 2) held.
    void click(int cursor, PixelPoint where)
    {
        ButtonsHeld held;
        held.left = true;
        held.control = cursor == 1;
        held.shift = cursor == 2;
        chart.pointer.press(PointerButton::Left, where, held);
        held.left = false;
        chart.pointer.release(PointerButton::Left, where, held);
    }
    // The plot's device column (from 0) of cursor.
    std::optional<int> column(int cursor) const
    {
        const std::optional<int> c = chart.model.cursorColumn(cursor);
        if (!c)
            return std::nullopt;
        return *c - chart.model.devicePlotArea().left;
    }
    std::vector<std::string> lines() const { return split(chart.model.cursorText()); }
    static std::vector<std::string> split(const std::string &text)
    {
        std::vector<std::string> out;
        size_t at = 0;
        while (!text.empty() && at <= text.size()) {
            const size_t end = std::min(text.find('\n', at), text.size());
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
};

std::string valueText(int channel, int64_t index, const SampleRing &ring)
{
    if (index < ring.oldest() || index > ring.newest())
        return "bez vzorku";
    return std::to_string(valueOf(channel, index));
}

// What the box says of a cursor on place.
std::vector<std::string> cursorLines(const CursorChart &c, int cursor, const ChartCursors::Place &place)
{
    return {"Kurzor " + std::to_string(cursor) + ": " + std::to_string(place[0] + 1),
            "Kanal 1: " + valueText(1, place[0], c.one), "Kanal 2: " + valueText(2, place[1], c.two)};
}

}

TEST_SUITE("chart cursors")
{
    TEST_CASE("a cursor goes on the sample the read-out shows under the pointer, at every zoom")
    {
        // notches of the wheel from the default view of 512: in, none, out,
        // out to the whole history
        for (double ratio : {1.0, 2.0}) {
            for (int notches : {8, 0, -5, -20}) {
                CAPTURE(ratio);
                CAPTURE(notches);
                CursorChart c(ratio);
                if (notches != 0)
                    REQUIRE(c.chart.model.wheel(c.at(0.5), notches));
                for (double fx : {0.0, 0.1, 0.5, 0.93, 0.999}) {
                    CAPTURE(fx);
                    c.click(1, c.at(fx));
                    const std::optional<ChartCursors::Place> place = c.chart.model.cursors().place(1);
                    REQUIRE(place);
                    // the channels lined up as the view lines them up
                    CHECK((*place)[1] - (*place)[0] == c.view.first(2) - c.view.first(1));
                    c.chart.pointer.move(c.at(fx), {});
                    const int shown = c.chart.model.readoutPoint();
                    REQUIRE(shown >= 0);
                    REQUIRE(c.column(1));
                    const int columns = c.chart.model.devicePlotArea().width;
                    if (c.view.isDefault()) // the read-out's point, where the traces draw it
                        CHECK(*c.chart.model.cursorColumn(1) == c.chart.columnOf(shown));
                    else if (c.view.width() > columns) // the read-out's column
                        CHECK(*c.column(1) == shown);
                    else // the column of the read-out's sample, at most half a sample's room away
                        CHECK(std::abs(*c.column(1) - shown) <= columns / (c.view.width() - 1) / 2 + 1);
                    // within the read-out's positions of that column
                    const std::string x = CursorChart::split(c.chart.model.readoutText())[0];
                    const size_t through = x.find(" az ");
                    const int64_t from = std::stoll(x.substr(3));
                    const int64_t to = through == std::string::npos ? from : std::stoll(x.substr(through + 4));
                    CHECK((*place)[0] + 1 >= from);
                    CHECK((*place)[0] + 1 <= to);
                    CHECK(c.lines() == cursorLines(c, 1, *place));
                }
            }
        }
    }

    TEST_CASE("with both cursors placed the box and the copy end with their differences")
    {
        CursorChart c;
        REQUIRE(c.chart.model.wheel(c.at(0.5), 8));
        const std::string plainCopy = c.chart.model.copyText();
        c.click(2, c.at(0.2)); // cursor 2 left of cursor 1: the differences are negative
        c.click(1, c.at(0.7));
        const ChartCursors::Place one = *c.chart.model.cursors().place(1);
        const ChartCursors::Place two = *c.chart.model.cursors().place(2);
        REQUIRE(two[0] < one[0]);
        std::vector<std::string> expected = cursorLines(c, 1, one);
        for (const std::string &line : cursorLines(c, 2, two))
            expected.push_back(line);
        const int d1 = valueOf(1, two[0]) - valueOf(1, one[0]);
        const int d2 = valueOf(2, two[1]) - valueOf(2, one[1]);
        expected.push_back("dx: " + std::to_string(two[0] - one[0]) + " vz");
        expected.push_back("d Kanal 1: " + std::to_string(d1));
        expected.push_back("d Kanal 2: " + std::to_string(d2));
        CHECK(c.lines() == expected);

        // after the samples' lines, so that a spreadsheet still takes the table
        const std::string copy = c.chart.model.copyText();
        const std::string tail = "Kurzor 1\t" + std::to_string(one[0] + 1) + "\t" + std::to_string(valueOf(1, one[0])) + "\t" +
                                 std::to_string(valueOf(2, one[1])) + "\n" + "Kurzor 2\t" + std::to_string(two[0] + 1) + "\t" +
                                 std::to_string(valueOf(1, two[0])) + "\t" + std::to_string(valueOf(2, two[1])) + "\n" +
                                 "Rozdil\t" + std::to_string(two[0] - one[0]) + "\t" + std::to_string(d1) + "\t" +
                                 std::to_string(d2) + "\n";
        CHECK(copy == plainCopy + tail);

        // Delete takes both away, and with them their lines
        CHECK(c.chart.model.cursorKey(ChartModel::CursorKey::Remove));
        CHECK_FALSE(c.chart.model.cursorKey(ChartModel::CursorKey::Remove));
        CHECK(c.chart.model.cursorText().empty());
        CHECK(c.chart.model.copyText() == plainCopy);
    }

    TEST_CASE("the keys place a cursor under the pointer, or at the view's middle without it")
    {
        CursorChart c;
        CursorChart byClick;
        c.chart.pointer.move(c.at(0.25), {});
        CHECK(c.chart.model.cursorKey(ChartModel::CursorKey::PlaceFirst));
        byClick.click(1, byClick.at(0.25));
        CHECK(c.chart.model.cursors().place(1) == byClick.chart.model.cursors().place(1));
        CHECK_FALSE(c.chart.model.cursorKey(ChartModel::CursorKey::PlaceFirst)); // already there

        c.chart.pointer.leave();
        CHECK(c.chart.model.cursorKey(ChartModel::CursorKey::PlaceSecond));
        const PixelRect plot = c.chart.model.plotArea();
        byClick.click(2, {(plot.left + plot.right()) / 2, plot.top + 1});
        CHECK(c.chart.model.cursors().place(2) == byClick.chart.model.cursors().place(2));
        CHECK(c.chart.model.cursors().place(1) != c.chart.model.cursors().place(2));
    }

    TEST_CASE("a cursor stands still on a stopped picture and moves with its samples on a running one")
    {
        CursorChart c;
        REQUIRE(c.chart.model.wheel(c.at(0.5), 8)); // fewer samples than columns: each sample has its own
        c.click(1, c.at(0.6));
        const ChartCursors::Place place = *c.chart.model.cursors().place(1);
        const std::optional<int> before = c.column(1);
        REQUIRE(before);
        const std::vector<std::string> lines = c.lines();

        c.view.stop();
        c.add(20, 20);
        CHECK(c.column(1) == before);
        CHECK(c.lines() == lines);

        c.view.run();
        c.add(20, 20);
        // the view's left end moved by the samples since it stopped
        REQUIRE(c.column(1));
        CHECK(*c.column(1) < *before);
        CHECK(c.chart.model.cursors().place(1) == place);
        CHECK(c.lines() == lines);

        // scrolled out of view: not drawn, still placed and read out
        c.add(200, 200);
        CHECK_FALSE(c.column(1));
        CHECK(c.chart.model.cursors().isSet(1));
        CHECK(c.lines() == lines);
        const ChartPicture picture = c.chart.paint();
        const PixelRect plot = c.chart.model.devicePlotArea();
        CHECK(picture.columnsOf(plot.top + plot.height / 2, CursorColor).empty());

        // the rings wrap past its samples: their values are gone
        c.add(5000, 5000);
        CHECK(c.lines() == std::vector<std::string>{"Kurzor 1: " + std::to_string(place[0] + 1), "Kanal 1: bez vzorku",
                                                    "Kanal 2: bez vzorku"});

        // a history begun anew (a recording opened) takes the cursors away at its first redraw
        c.one.clear();
        c.two.clear();
        c.add(100, 100);
        const std::vector<int32_t> none(ChartPoints, 0);
        c.chart.model.setPoints(0, none.data());
        CHECK_FALSE(c.chart.model.cursors().any());
    }

    TEST_CASE("a cursor is drawn across the plot area at its column, and a left drag on it moves it")
    {
        for (double ratio : {1.0, 2.0}) {
            CAPTURE(ratio);
            CursorChart c(ratio);
            c.click(1, c.at(0.3));
            REQUIRE(c.chart.model.cursorColumn(1));
            const int column = *c.chart.model.cursorColumn(1);
            c.chart.pointer.leave(); // the read-out's line, over it
            const ChartPicture picture = c.chart.paint();
            const PixelRect plot = c.chart.model.devicePlotArea();
            const int w = c.chart.w;
            CHECK(picture.columnsOf(plot.top + plot.height / 2, CursorColor) == run(column, w));
            CHECK(picture.rowsOf(column, CursorColor).size() >= size_t(plot.height - 2 * w - 20 * ratio));

            // grabbed a pixel beside its line: it follows, and nothing zooms
            const HistoryView before = c.view;
            const PixelPoint grab{int(column / ratio) + 1, c.at(0.3).y};
            ButtonsHeld held;
            held.left = true;
            CHECK(c.chart.model.cursorAt(grab) == 1);
            PointerResponse response = c.chart.pointer.press(PointerButton::Left, grab, held);
            CHECK_FALSE(response.bandChanged);
            c.chart.pointer.move(c.at(0.5), held);
            c.chart.pointer.move(c.at(0.8), held);
            response = c.chart.pointer.release(PointerButton::Left, c.at(0.8), {});
            CHECK_FALSE(response.rangeChanged);
            CHECK(c.view.width() == before.width());
            CursorChart placed(ratio);
            placed.click(1, placed.at(0.8));
            CHECK(c.chart.model.cursors().place(1) == placed.chart.model.cursors().place(1));

            // away from it a left drag is the zoom it always was
            response = c.chart.pointer.press(PointerButton::Left, c.at(0.1), held);
            CHECK(response.bandChanged);
            c.chart.pointer.cancelDrag();
        }
    }
}
