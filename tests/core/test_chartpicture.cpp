// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's picture as the core computes it, painted at the screen
// scales a front-end meets: 100 %, 125 %, 150 % and 200 %.
#include "ChartFixture.h"

#include <doctest/doctest.h>

#include <algorithm>

namespace {
constexpr double Ratios[] = {1.0, 1.25, 1.5, 2.0};

// The fills of list of colour color whose rectangle lies in area.
std::vector<PixelRect> fillsOf(const DisplayList &list, Rgb color, const PixelRect &area)
{
    std::vector<PixelRect> rects;
    for (const FillItem &fill : list.fills)
        if (fill.color == color && fill.rect.intersected(area) == fill.rect)
            rects.push_back(fill.rect);
    return rects;
}
}

TEST_SUITE("chart picture")
{
    TEST_CASE("the red trace is drawn over the green")
    {
        for (double ratio : Ratios) {
            CAPTURE(ratio);
            Chart c(ratio);
            const auto same = filled(64);
            c.model.setPoints(c.lower, same.data());
            c.model.setPoints(c.upper, same.data());
            const int x = c.columnOf(256);
            ChartPicture picture = c.paint();
            CHECK(picture.rowsOf(x, Red) == run(c.rowOf(64), c.w));
            CHECK(picture.rowsOf(x, Green).empty());

            const auto low = filled(30);
            c.model.setPoints(c.lower, low.data()); // apart, both show
            picture = c.paint();
            CHECK(picture.rowsOf(x, Green) == run(c.rowOf(30), c.w));
        }
    }

    TEST_CASE("the extremes lie one unit inside the plot area")
    {
        for (double ratio : Ratios) {
            CAPTURE(ratio);
            Chart c(ratio);
            const auto bottom = filled(0);
            const auto top = filled(127);
            c.model.setPoints(c.upper, bottom.data());
            c.model.setPoints(c.lower, top.data());
            const ChartPicture picture = c.paint();
            const PixelRect area = c.model.devicePlotArea();
            const PixelRect plot = c.model.plotArea();
            const double span = (plot.bottom() - plot.top) * ratio;
            const double unit = span / (ChartModel::AxisMaximum - ChartModel::AxisMinimum);
            CHECK(unit > 2); // one unit is visibly off the frame
            for (int x : {area.left + 2 * c.w, area.left + area.width / 2, area.right() - c.w}) {
                CAPTURE(x);
                CHECK(picture.rowsOf(x, Red) == run(c.rowOf(0), c.w));
                CHECK(picture.rowsOf(x, Green) == run(c.rowOf(127), c.w));
                CHECK(std::abs(c.rowOf(0) - (area.top + span - unit)) <= 0.5);
                CHECK(std::abs(c.rowOf(127) - (area.top + unit)) <= 0.5);
            }
        }
    }

    // Whole device pixels at every scale: rows crossed by a steep stretch
    // have no gap, and a flat one is w rows thick in every column.
    TEST_CASE("traces are one logical pixel thick")
    {
        for (double ratio : Ratios) {
            CAPTURE(ratio);
            Chart c(ratio);
            const auto flat = filled(40);
            c.model.setPoints(c.upper, flat.data());
            const ChartPicture picture = c.paint();
            const PixelRect area = c.model.devicePlotArea();
            for (int x = area.left + c.w; x < area.right() - c.w; ++x)
                REQUIRE(picture.rowsOf(x, Red).size() == size_t(c.w));

            auto spike = filled(0);
            spike[256] = 127;
            c.model.setPoints(c.upper, spike.data());
            const ChartPicture steep = c.paint();
            const int x = c.columnOf(255.5);
            for (int y = c.rowOf(100); y < c.rowOf(30); ++y) {
                int red = 0;
                for (int dx = -3 * c.w; dx <= 3 * c.w; ++dx)
                    red += steep.at(x + dx, y) == Red;
                CAPTURE(y);
                CHECK(red >= c.w);
            }
        }
    }

    // The bevel, the frame and the grid dots: a logical pixel, w device
    // pixels, wide; grid dots w apart with a pitch of three.
    TEST_CASE("lines are a logical pixel wide in whole device pixels")
    {
        for (double ratio : Ratios) {
            CAPTURE(ratio);
            Chart c(ratio);
            const DisplayList &list = c.model.background();
            const PixelRect area = c.model.devicePlotArea();
            CHECK(c.model.lineWidth() == c.w);

            const std::vector<PixelRect> dots = fillsOf(list, Grey, area.adjusted(c.w, c.w, -c.w, -c.w));
            REQUIRE(dots.size() > 100);
            for (const PixelRect &dot : dots) {
                CHECK(dot.width == c.w);
                CHECK(dot.height == c.w);
            }
            // along a grid line (the longest run of dots in one row), a dot
            // every three line widths
            size_t longest = 0;
            for (size_t first = 0, last; first < dots.size(); first = last) {
                for (last = first + 1; last < dots.size() && dots[last].top == dots[first].top; ++last)
                    CHECK(dots[last].left - dots[last - 1].left == 3 * c.w);
                longest = std::max(longest, last - first);
            }
            CHECK(longest > size_t(area.width / (4 * c.w)));

            const ChartPicture picture = c.paint();
            const int y = area.top + area.height / 2;
            CHECK(picture.columnsOf(y, White) == run(0, c.w)); // the bevel's light edge
            const std::vector<int> frame = picture.columnsOf(y, Black);
            CHECK(std::count(frame.begin(), frame.end(), area.right()) == 1);
            CHECK(std::count(frame.begin(), frame.end(), area.right() - c.w) == 0);
            CHECK(std::count(frame.begin(), frame.end(), area.right() + 1 - c.w) == 1);
        }
    }

    // Frozen, the chart shows a pause mark in the top right corner of the
    // plot area; the read-out shows a line at its point's column and a box.
    TEST_CASE("the overlays show the pause mark and the read-out")
    {
        for (double ratio : Ratios) {
            CAPTURE(ratio);
            Chart c(ratio);
            const PixelRect plot = c.model.plotArea();
            CHECK(c.model.overlays().fills.empty());
            const int markX = int((plot.right() - 6 - 1) * ratio);
            const int markY = int((plot.top + 6 + 5) * ratio);
            c.model.setFrozen(true);
            CHECK(c.paint().at(markX, markY) == MarkGrey);
            CHECK(c.paint(false).at(markX, markY) != MarkGrey);
            c.model.setFrozen(false);
            CHECK(c.paint().at(markX, markY) != MarkGrey);

            const auto values = ramp(0);
            c.model.setPoints(c.upper, values.data());
            const PixelPoint pointer = c.plotPoint(0.5, 0.5);
            c.model.showReadout(pointer);
            const int point = c.model.readoutPoint();
            const ChartPicture picture = c.paint();
            const PixelRect area = c.model.devicePlotArea();
            const int column = c.columnOf(point);
            const int aboveTrace = c.rowOf(values[size_t(point)]) - 5 * c.w;
            CHECK(picture.columnsOf(aboveTrace, MarkGrey) == run(column, c.w));
            CHECK(picture.at(column, area.top) == Black); // the frame stays over the line
            CHECK(picture.at(int((pointer.x + 20) * ratio), int((pointer.y + 20) * ratio)) == White);

            const std::vector<TextItem> &texts = c.model.overlays().texts;
            REQUIRE(texts.size() == 3);
            CHECK(texts[0].color == Black);
            CHECK(texts[1].text == "Kanal 1: " + std::to_string(values[size_t(point)]));
            CHECK(texts[1].color == Red);
            CHECK(texts[2].color == Green);
            for (const TextItem &text : texts) {
                CHECK(text.logicalRect.intersected(plot) == text.logicalRect);
                CHECK(text.deviceRect.left == int(std::lround(text.logicalRect.left * ratio)));
            }
        }
    }
}

TEST_SUITE("chart axes")
{
    // The left axis line is two line widths wide: the frame's left line and
    // one more outside it; the bottom one likewise. Each tick is a line width
    // thick, stands against its axis line, and sits on the row or column at
    // which the traces draw the value or point it marks. So at every scale
    // and every size.
    TEST_CASE("axis lines and ticks are whole line widths and stand on their values")
    {
        for (double ratio : Ratios) {
            for (int height = 200; height < 700; ++height) {
                CAPTURE(ratio);
                CAPTURE(height);
                Chart c(ratio, 450 + height % 97, height);
                const int w = c.w;
                const PixelRect area = c.model.devicePlotArea();
                const DisplayList &list = c.model.background();
                const int majorLength = int(std::lround(4 * ratio));
                const int minorLength = int(std::lround(2 * ratio));

                int axes = 0;
                for (const FillItem &fill : list.fills) {
                    if (fill.color != Black)
                        continue;
                    if (fill.rect.left < area.left && fill.rect.height > fill.rect.width) { // the left axis line
                        CHECK(fill.rect.left == area.left - w);
                        CHECK(fill.rect.width == 2 * w);
                        ++axes;
                    }
                    if (fill.rect.bottom() > area.bottom() && fill.rect.width > fill.rect.height) { // the bottom one
                        CHECK(fill.rect.left == area.left - w);
                        CHECK(fill.rect.top == area.bottom() + 1 - w);
                        CHECK(fill.rect.height == 2 * w);
                        ++axes;
                    }
                }
                CHECK(axes == 2);

                std::vector<int> majorRows;
                std::vector<int> majorColumns;
                for (const FillItem &fill : list.fills) {
                    if (fill.color != Grey)
                        continue;
                    if (fill.rect.left < area.left) { // a tick of the left axis
                        CHECK(fill.rect.right() == area.left - w - 1);
                        CHECK(fill.rect.height == w);
                        CHECK((fill.rect.width == majorLength || fill.rect.width == minorLength));
                        if (fill.rect.width == majorLength)
                            majorRows.push_back(fill.rect.top);
                    } else if (fill.rect.top > area.bottom()) { // of the bottom axis
                        CHECK(fill.rect.top == area.bottom() + w + 1);
                        CHECK(fill.rect.width == w);
                        CHECK((fill.rect.height == majorLength || fill.rect.height == minorLength));
                        if (fill.rect.height == majorLength)
                            majorColumns.push_back(fill.rect.left);
                    }
                }

                // a major tick at every multiple of the step, on its value's row
                const double step = c.model.leftAxisStep();
                const int lowest = step == 1 ? -1 : 0;
                REQUIRE(majorRows.size() == size_t((128 - lowest) / int(step) + 1));
                for (size_t k = 0; k < majorRows.size(); ++k)
                    CHECK(majorRows[k] == c.rowOf(lowest + double(k) * step));
                // and one at every interval of points, on its point's column
                REQUIRE(majorColumns.size() >= 2);
                const PixelRect plot = c.model.plotArea();
                const int interval = AxisSteps::bottomTickInterval(double(plot.right() - plot.left) / (ChartPoints - 1),
                                                                   c.font.textWidth(std::string(ChartModel::BlankLabelLength, ' ')));
                for (size_t k = 0; k < majorColumns.size(); ++k)
                    CHECK(majorColumns[k] == c.columnOf(double(k) * interval));

                // the traces: a staircase with a step at each tick's value,
                // level on that tick's row, and a spike at the second bottom
                // tick's point up in its column
                if (height % 7 != 0)
                    continue;
                const int levels = int(majorRows.size());
                std::array<int32_t, ChartPoints> stairs{};
                for (int i = 0; i < ChartPoints; ++i)
                    stairs[size_t(i)] = int32_t(lowest + (i * levels / ChartPoints) * step);
                c.model.setPoints(c.upper, stairs.data());
                auto spike = filled(0);
                spike[size_t(interval)] = 127;
                c.model.setPoints(c.lower, spike.data());
                const ChartPicture picture = c.paint();
                for (int k = 0; k < levels; ++k) {
                    const int middle = (2 * k + 1) * ChartPoints / (2 * levels);
                    CHECK(picture.rowsOf(c.columnOf(middle), Red).front() == majorRows[size_t(k)]);
                }
                CHECK(picture.columnsOf(c.rowOf(127), Green).front() == majorColumns[1]);
            }
        }
    }
}
