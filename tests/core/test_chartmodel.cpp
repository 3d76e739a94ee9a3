// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartFixture.h"
#include "FailingAllocations.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {
void checkHomeRange(const ChartModel &model)
{
    CHECK(model.range() == ChartRange{0, ChartPoints - 1, ChartModel::AxisMinimum, ChartModel::AxisMaximum});
    CHECK(!model.isZoomed());
}

// The values the left axis labels, from its texts.
std::vector<std::string> leftAxisTexts(ChartModel &model)
{
    std::vector<std::string> texts;
    for (const TextItem &text : model.background().texts)
        texts.push_back(text.text);
    return texts;
}
}

TEST_SUITE("chart scales")
{
    TEST_CASE("a zoom takes the rectangle's range, a pan moves it, an undo goes home")
    {
        Chart c;
        const PixelRect plot = c.model.plotArea();
        const double across = plot.right() - plot.left;
        const double down = plot.bottom() - plot.top;
        REQUIRE(c.model.zoomTo(plot.left + across / 4, plot.top + down / 4, plot.left + 3 * across / 4, plot.top + 3 * down / 4));
        ChartRange range = c.model.range();
        CHECK(range.xMin == doctest::Approx(511.0 / 4));
        CHECK(range.xMax == doctest::Approx(3 * 511.0 / 4));
        CHECK(range.yMin == doctest::Approx(-1 + 129.0 / 4));
        CHECK(range.yMax == doctest::Approx(-1 + 3 * 129.0 / 4));
        CHECK(c.model.isZoomed());

        // the traces follow a pointer that moves right and up: earlier
        // samples and lower values show, at the same scale
        const ChartRange before = c.model.range();
        const PixelRect zoomedPlot = c.model.plotArea(); // its numbers may be wider
        c.model.panBy(30, -20);
        range = c.model.range();
        CHECK(range.xMin == doctest::Approx(before.xMin - 30.0 / (zoomedPlot.right() - zoomedPlot.left) * (before.xMax - before.xMin)));
        CHECK(range.yMin == doctest::Approx(before.yMin - 20.0 / (zoomedPlot.bottom() - zoomedPlot.top) * (before.yMax - before.yMin)));
        CHECK(range.xMax - range.xMin == doctest::Approx(before.xMax - before.xMin));

        // one undo for every zoom and pan since the last
        CHECK(c.model.undoZoom());
        checkHomeRange(c.model);
        CHECK(!c.model.undoZoom());
        c.model.panBy(10, 0);
        CHECK(c.model.isZoomed());
        CHECK(c.model.undoZoom());
        checkHomeRange(c.model);
    }

    // A zoom whose numbers three decimals could not tell apart is refused,
    // as one without width is.
    TEST_CASE("a zoom beyond three decimals is refused")
    {
        Chart c;
        const PixelRect plot = c.model.plotArea();
        const double unitRows = double(plot.bottom() - plot.top) / (ChartModel::AxisMaximum - ChartModel::AxisMinimum);
        // to a hundredth of a unit, then to a hundredth of that
        const double top = plot.bottom() - 6 * unitRows;
        REQUIRE(c.model.zoomTo(plot.left, top, plot.right(), top + 0.01 * unitRows));
        const ChartRange zoomed = c.model.range();
        CHECK(c.model.leftAxisStep() == doctest::Approx(0.001));
        CHECK(!c.model.zoomTo(plot.left, plot.top + 20, plot.right(), plot.top + 20 + 0.01 * (plot.bottom() - plot.top)));
        CHECK(c.model.range() == zoomed);
        CHECK(!c.model.zoomTo(plot.left + 50, plot.top, plot.left + 50, plot.bottom()));
        CHECK(c.model.range() == zoomed);
        // undo still goes back to the start
        CHECK(c.model.undoZoom());
        checkHomeRange(c.model);
    }

    // A number and a major tick at every multiple of the step from -1 to 128.
    TEST_CASE("the left axis step follows the height")
    {
        for (int height : {455, 3200}) {
            CAPTURE(height);
            Chart c(1, 510, height);
            const PixelRect plot = c.model.plotArea();
            const double step = AxisSteps::leftAxisStep(plot.bottom() - plot.top, c.font.lineHeight(), -1, 128).size();
            CHECK(c.model.leftAxisStep() == step);
            if (height > 2000)
                CHECK(step == 1);
            const int lowest = step == 1 ? -1 : 0;
            std::vector<std::string> expected;
            for (int value = lowest; value <= 128; value += int(step))
                expected.push_back(std::to_string(value));
            CHECK(leftAxisTexts(c.model) == expected);
        }
    }

    TEST_CASE("a zoomed scale is labelled for its range")
    {
        struct Case
        {
            double low;
            double high;
            size_t labels;   // at least
            double oneAbove; // the step is no larger than this
        };
        const Case cases[] = {
            {60.0, 66.0, 5, 1.0},
            {4.1, 4.6, 3, 0.1},
            {4.1, 4.11, 3, 0.005},
        };
        for (const Case &z : cases) {
            CAPTURE(z.low);
            CAPTURE(z.high);
            Chart c;
            const PixelRect plot = c.model.plotArea();
            // Zoomed in steps, each a rectangle the mouse could draw.
            while (c.model.range().yMax - c.model.range().yMin > 2 * (z.high - z.low)) {
                const auto yAt = [&](double value) {
                    const ChartRange range = c.model.range();
                    return plot.bottom() - (value - range.yMin) / (range.yMax - range.yMin) * (plot.bottom() - plot.top);
                };
                const double middle = (z.low + z.high) / 2;
                const double half = std::max((z.high - z.low) / 2, (c.model.range().yMax - c.model.range().yMin) / 8);
                REQUIRE(c.model.zoomTo(plot.left + 10, yAt(middle + half), plot.right() - 10, yAt(middle - half)));
            }
            CHECK(c.model.leftAxisStep() <= z.oneAbove);
            const std::vector<std::string> texts = leftAxisTexts(c.model);
            CHECK(texts.size() >= z.labels);
            for (const std::string &text : texts) {
                CAPTURE(text);
                CHECK(std::stod(text) >= c.model.range().yMin);
                CHECK(std::stod(text) <= c.model.range().yMax);
            }
        }
    }
}

TEST_SUITE("chart points and texts")
{
    TEST_CASE("setPoints replaces every point")
    {
        Chart c;
        for (int offset : {0, 7, 50}) {
            const auto values = ramp(offset);
            c.model.setPoints(c.upper, values.data());
            CHECK(std::equal(values.begin(), values.end(), c.model.points(c.upper)));
        }
        CHECK(std::all_of(c.model.points(c.lower), c.model.points(c.lower) + ChartPoints, [](int32_t v) { return v == 0; }));
    }

    // The read-out shows the point nearest to the pointer's column at the
    // scale in force: x, then each trace's value, the one on top first.
    TEST_CASE("the read-out shows the point under the pointer")
    {
        for (bool zoomed : {false, true}) {
            CAPTURE(zoomed);
            Chart c;
            const auto upper = ramp(0);
            std::array<int32_t, ChartPoints> lower{};
            for (int i = 0; i < ChartPoints; ++i)
                lower[size_t(i)] = (3 * i) % 100;
            c.model.setPoints(c.upper, upper.data());
            c.model.setPoints(c.lower, lower.data());
            const PixelRect plot = c.model.plotArea();
            const double across = plot.right() - plot.left;
            if (zoomed) // to the middle half of the samples
                REQUIRE(c.model.zoomTo(plot.left + 0.25 * across, plot.top, plot.left + 0.75 * across, plot.bottom()));
            CHECK(c.model.readoutText().empty());

            const PixelPoint pointer{plot.left + (plot.right() - plot.left) / 4, plot.top + plot.height / 2};
            CHECK(!c.model.showReadout(pointer).isEmpty());
            // a quarter of the way across what is shown: the point nearest
            // to that column, at the scale in force
            const ChartRange range = c.model.range();
            const int x = int(std::lround(range.xMin + double(pointer.x - plot.left) / (plot.right() - plot.left) * (range.xMax - range.xMin)));
            CHECK(std::abs(x - (zoomed ? 192 : 128)) <= 1);
            CHECK(c.model.readoutPoint() == x);
            CHECK(c.model.readoutText()
                  == "x: " + std::to_string(x) + "\nKanal 1: " + std::to_string(upper[size_t(x)]) + "\nKanal 2: " + std::to_string(lower[size_t(x)]));

            // it follows new points under a still pointer
            const auto flat = filled(77);
            c.model.setPoints(c.upper, flat.data());
            CHECK(c.model.readoutText() == "x: " + std::to_string(x) + "\nKanal 1: 77\nKanal 2: " + std::to_string(lower[size_t(x)]));
            // and goes when the pointer leaves the plot area
            CHECK(!c.model.showReadout({plot.left - 3, pointer.y}).isEmpty());
            CHECK(c.model.readoutText().empty());
            CHECK(c.model.hideReadout().isEmpty());
        }
    }

    TEST_CASE("the copied text has a line x and the trace names, then a line a point")
    {
        Chart c;
        const auto upper = ramp(5);
        const auto lower = filled(-3);
        c.model.setPoints(c.upper, upper.data());
        c.model.setPoints(c.lower, lower.data());
        const std::string text = c.model.copyText();
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        CHECK(text.back() == '\n');
        REQUIRE(lines.size() == ChartPoints + 1);
        CHECK(lines[0] == "x\tVstup_1\tVstup_2");
        CHECK(lines[1] == "0\t5\t-3");
        CHECK(lines[ChartPoints] == "511\t4\t-3");
        // Without the memory of the text, none.
        FailingAllocations noMemory(Allocation::Site::CopyText, 1);
        CHECK(c.model.copyText().empty());
    }
}

TEST_SUITE("chart pointer")
{
    TEST_CASE("a left drag right and down zooms, other directions undo, small ones do nothing")
    {
        Chart c;
        const PixelPoint from = c.plotPoint(0.25, 0.25);
        const PixelPoint to = c.plotPoint(0.75, 0.75);
        const ButtonsHeld left{true, false, false};

        PointerResponse response = c.pointer.press(PointerButton::Left, from, left);
        CHECK(response.accepted);
        CHECK(response.bandChanged);
        CHECK(c.pointer.rubberBand() == PixelRect{from.x, from.y, 0, 0});
        response = c.pointer.move(to, left);
        CHECK(response.bandChanged);
        CHECK(c.pointer.rubberBand() == PixelRect::fromCorners(from.x, from.y, to.x, to.y));
        response = c.pointer.release(PointerButton::Left, to, {});
        CHECK(response.bandChanged);
        CHECK(!c.pointer.rubberBand());
        CHECK(response.rangeChanged);
        CHECK((c.model.range().xMin > 100 && c.model.range().xMax < 400));
        CHECK((c.model.range().yMin > 20 && c.model.range().yMax < 110));

        // a small drag does nothing
        const ChartRange zoomed = c.model.range();
        c.pointer.press(PointerButton::Left, to, left);
        response = c.pointer.release(PointerButton::Left, {to.x - 10, to.y - 10}, {});
        CHECK(!response.rangeChanged);
        CHECK(c.model.range() == zoomed);
        c.pointer.press(PointerButton::Left, from, left);
        response = c.pointer.release(PointerButton::Left, {from.x + ChartPointer::ZoomThreshold, to.y}, {});
        CHECK(c.model.range() == zoomed);

        // up and left undoes every zoom
        c.pointer.press(PointerButton::Left, to, left);
        response = c.pointer.release(PointerButton::Left, from, {});
        CHECK(response.rangeChanged);
        checkHomeRange(c.model);

        // a press away from the plot area is not the chart's
        CHECK(!c.pointer.press(PointerButton::Left, {2, 2}, left).accepted);
        CHECK(!c.pointer.isDragging());
    }

    TEST_CASE("a right drag pans, a right click asks for the menu")
    {
        Chart c;
        const ButtonsHeld right{false, true, false};
        const PixelPoint from = c.plotPoint(0.5, 0.5);
        const PixelPoint to = c.plotPoint(0.6, 0.4);
        c.pointer.press(PointerButton::Right, from, right);
        PointerResponse response = c.pointer.move(to, right);
        CHECK(response.rangeChanged);
        response = c.pointer.release(PointerButton::Right, to, {});
        CHECK(!response.menuRequested);
        const PixelRect plot = c.model.plotArea();
        CHECK(c.model.range().xMin == doctest::Approx(-double(to.x - from.x) / (plot.right() - plot.left) * (ChartPoints - 1)));
        CHECK(c.model.range().xMin < -10);

        // a hand that shakes a little still clicks, and pans nothing
        const ChartRange panned = c.model.range();
        c.pointer.press(PointerButton::Right, from, right);
        const PixelPoint shaken{from.x + ChartPointer::ClickSlack / 2, from.y + 1};
        CHECK(!c.pointer.move(shaken, right).rangeChanged);
        response = c.pointer.release(PointerButton::Right, shaken, {});
        CHECK(response.menuRequested);
        CHECK(c.model.range() == panned);

        // leaving the plot area ends the pan: its release asks for nothing
        c.pointer.press(PointerButton::Right, from, right);
        c.pointer.move({plot.left - 3, from.y}, right);
        CHECK(!c.pointer.isDragging());
        CHECK(!c.pointer.move(to, right).rangeChanged);
        response = c.pointer.release(PointerButton::Right, to, {});
        CHECK(!response.menuRequested);
        CHECK(c.model.range() == panned);
    }

    TEST_CASE("the read-out goes while a button is down and returns at its release")
    {
        Chart c;
        const PixelPoint at = c.plotPoint(0.4, 0.5);
        CHECK(!c.pointer.move(at, {}).repaint.isEmpty());
        CHECK(c.model.readoutPoint() >= 0);
        CHECK(!c.pointer.press(PointerButton::Left, at, {true, false, false}).repaint.isEmpty());
        CHECK(c.model.readoutPoint() < 0);
        c.pointer.release(PointerButton::Left, at, {});
        CHECK(c.model.readoutPoint() >= 0);
        c.pointer.leave();
        CHECK(c.model.readoutPoint() < 0);
    }

    // A menu or a message box that takes the pointer during a drag keeps its
    // release: the drag ends at the next sign of it, leaves no rubber band
    // and no pan behind, and the read-out follows the pointer again.
    TEST_CASE("a drag whose release never arrives ends cleanly")
    {
        enum class Sign { Cancel, Leave, MoveWithoutButton, PressOfAnother };
        for (Sign sign : {Sign::Cancel, Sign::Leave, Sign::MoveWithoutButton, Sign::PressOfAnother}) {
            for (PointerButton button : {PointerButton::Left, PointerButton::Right}) {
                CAPTURE(int(sign));
                CAPTURE(int(button));
                Chart c;
                const bool zoom = button == PointerButton::Left;
                const ButtonsHeld held{zoom, !zoom, false};
                const PixelPoint from = c.plotPoint(0.3, 0.3);
                const PixelPoint to = c.plotPoint(0.6, 0.6);
                c.pointer.press(button, from, held);
                c.pointer.move(to, held);
                CHECK(c.pointer.isDragging());
                const ChartRange before = c.model.range();

                PointerResponse response;
                switch (sign) {
                case Sign::Cancel:
                    response = c.pointer.cancelDrag();
                    break;
                case Sign::Leave:
                    response = c.pointer.leave();
                    break;
                case Sign::MoveWithoutButton:
                    response = c.pointer.move(to, {});
                    break;
                case Sign::PressOfAnother:
                    response = c.pointer.press(PointerButton::Other, to, {false, false, true});
                    break;
                }
                CHECK(!c.pointer.isDragging());
                CHECK(response.bandChanged == zoom);
                CHECK(!c.pointer.rubberBand());

                // the pointer moves on with no button held: no pan follows
                // it, no band, and the read-out shows
                const PixelPoint later = c.plotPoint(0.7, 0.4);
                response = c.pointer.move(later, {});
                CHECK(!response.rangeChanged);
                CHECK(!c.pointer.rubberBand());
                CHECK(c.model.range() == before);
                CHECK(c.model.readoutPoint() >= 0);
                // and the release that comes late, if it does, does nothing
                response = c.pointer.release(button, later, {});
                CHECK(!response.rangeChanged);
                CHECK(!response.menuRequested);
                CHECK(c.model.range() == before);
            }
        }
    }
}
