// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"
#include "Raster.h"
#include "SampleRing.h"
#include "TraceShape.h"

#include <doctest/doctest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr uint32_t Ink = 0xFFFF0000;
constexpr uint32_t Paper = 0xFFFFFFFF;
constexpr uint32_t Guard = 0xFF123456;

using Pixels = std::set<std::pair<int, int>>; // (x, y)

// A picture of paper inside a margin in which nothing may be drawn.
class Picture
{
public:
    // Ink up to four pixels outside the picture still lands in m_memory, where marginUntouched()
    // finds it.
    static constexpr int Margin = 4;

    // The whole memory starts as Guard and the picture's own rows are then painted over with
    // Paper, which leaves the guards in the margin.
    Picture(int width, int height)
        : m_width(width), m_height(height), m_memory(size_t((width + 2 * Margin) * (height + 2 * Margin)), Guard)
    {
        for (int y = 0; y < height; ++y)
            std::fill_n(buffer().row(y), width, Paper);
    }
    // The pointer skips the top margin's rows and the left margin. The stride is wider than the
    // picture by both margins, so drawing code that took the width for the stride would put its
    // ink in the wrong place.
    PixelBuffer buffer() { return {m_memory.data() + Margin * stride() + Margin, m_width, m_height, stride()}; }
    bool inked(int x, int y) { return buffer().row(y)[x] == Ink; }
    Pixels inked()
    {
        Pixels pixels;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (inked(x, y))
                    pixels.insert({x, y});
        return pixels;
    }
    bool marginUntouched() const
    {
        // The picture's own pixels are not Guard, so the guards must number the whole memory less
        // the picture: for 5 by 20 pixels that is 13 * 28 - 100 = 264.
        int guards = 0;
        for (uint32_t p : m_memory)
            guards += p == Guard;
        return guards == int(m_memory.size()) - m_width * m_height;
    }
    // The rows inked in column x, as (first, last) runs.
    std::vector<std::pair<int, int>> runs(int x)
    {
        // A row right below the last run makes it longer, another one opens a new run: rows 2, 3
        // and 7 give (2, 3) and (7, 7). A column without ink gives an empty list.
        std::vector<std::pair<int, int>> found;
        for (int y = 0; y < m_height; ++y) {
            if (!inked(x, y))
                continue;
            if (!found.empty() && found.back().second == y - 1)
                found.back().second = y;
            else
                found.push_back({y, y});
        }
        return found;
    }

private:
    int stride() const { return m_width + 2 * Margin; }
    int m_width;
    int m_height;
    std::vector<uint32_t> m_memory;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

TEST_CASE("a span a column, each joined to the column before it, clipped to the picture")
{
    struct Column
    {
        int x, top, bottom;
    };
    struct Case
    {
        const char *name;
        std::vector<ColumnRows> columns;
        int width;
        std::vector<Column> expected; // the inked rows of each column
    };
    // Rows are rounded, 2.6 to 3 and 5.4 to 5. A column is joined by stretching its own span to
    // the near end of the one before: 10 to 12 after 2 to 3 becomes 3 to 12. At width 2, row 6
    // after row 3 covers rows 3 to 7 in columns 1 and 2. Rows of 1e12 do not fit an int, so they
    // have to be limited before they become pixel numbers.
    const Case cases[] = {
        {"one column, rounded rows", {{2.6, 5.4}}, 1, {{0, 3, 5}}},
        {"a span below the one before reaches up to it", {{2, 3}, {10, 12}}, 1, {{0, 2, 3}, {1, 3, 12}}},
        {"a span above the one before reaches down to it", {{10, 12}, {2, 3}}, 1, {{0, 10, 12}, {1, 2, 10}}},
        {"overlapping spans keep their own rows", {{2, 8}, {5, 12}}, 1, {{0, 2, 8}, {1, 5, 12}}},
        {"an empty column breaks the trace", {{2, 3}, {}, {10, 12}}, 1, {{0, 2, 3}, {2, 10, 12}}},
        {"rows that are not finite draw nothing and join nothing", {{2, 3}, {NaN, 4}, {10, 12}}, 1, {{0, 2, 3}, {2, 10, 12}}},
        {"two pixels wide", {{3, 3}, {6, 6}}, 2, {{0, 3, 4}, {1, 3, 7}, {2, 3, 7}}},
        {"far outside rows are clipped", {{-1e9, 1e9}, {1e12, 2e12}}, 1, {{0, 0, 19}}},
    };
    for (const Case &c : cases) {
        CAPTURE(std::string(c.name));
        Picture picture(5, 20);
        Raster::drawColumns(picture.buffer(), c.columns.data(), int(c.columns.size()), Ink, c.width);
        Pixels expected;
        for (const Column &column : c.expected)
            for (int y = column.top; y <= column.bottom; ++y)
                expected.insert({column.x, y});
        CHECK(picture.inked() == expected);
        CHECK(picture.marginUntouched());
    }
    // Six columns two pixels wide for a picture of three: what lies past the right edge must be
    // dropped, the second pixel of the last column inside included.
    Picture narrow(3, 20);
    const std::vector<ColumnRows> wide(6, ColumnRows{1, 2});
    Raster::drawColumns(narrow.buffer(), wide.data(), int(wide.size()), Ink, 2);
    CHECK(narrow.marginUntouched());
}

TEST_CASE("many columns inked together cover what each column covers alone")
{
    // Traces wider than the columns that are inked together, against the
    // pixels their spans cover one by one: tall spans that all columns of a
    // stretch share, spans that step up and down, a gap, spans off the
    // picture, and more columns than the picture is wide.
    constexpr int Width = 45;
    constexpr int Height = 30;
    struct Case
    {
        const char *name;
        ColumnRows (*column)(int x);
    };
    // Each lambda works out a column's rows from its number alone, so a failure comes back the
    // same. The last case goes from rows -12 to 3 up to rows 36 to 51, past both edges of a
    // picture 30 rows high.
    const Case cases[] = {
        {"tall spans", [](int x) { return ColumnRows{double(x * 7 % 5), double(22 + x * 3 % 6)}; }},
        {"spans stepping up and down", [](int x) { return ColumnRows{double(x * 13 % 23), double(x * 13 % 23 + x % 4)}; }},
        {"a gap among tall spans", [](int x) { return x == 20 ? ColumnRows{} : ColumnRows{2, 25.4}; }},
        {"spans off the top and the bottom", [](int x) { return ColumnRows{double(x % 9) * 6 - 12, double(x % 9) * 6 + 3}; }},
    };
    for (const Case &c : cases) {
        for (const int width : {1, 2, 3}) {
            CAPTURE(std::string(c.name));
            CAPTURE(width);
            std::vector<ColumnRows> columns;
            for (int x = 0; x < Width + 4; ++x)
                columns.push_back(c.column(x));
            Picture picture(Width, Height);
            Raster::drawColumns(picture.buffer(), columns.data(), int(columns.size()), Ink, width);
            // Each span joined to the one before it, a square of width x
            // width at each of its pixels, clipped.
            Pixels expected;
            for (int x = 0; x < Width; ++x) {
                const ColumnRows &column = columns[size_t(x)];
                if (column.empty())
                    continue;
                int top = roundToPixel(column.top);
                int bottom = roundToPixel(column.bottom);
                if (x > 0 && !columns[size_t(x - 1)].empty()) {
                    // The join goes to the near end of the column before: its bottom if that one
                    // lies above, its top if it lies below. Where the spans overlap, min() and
                    // max() change nothing.
                    top = std::min(top, roundToPixel(columns[size_t(x - 1)].bottom));
                    bottom = std::max(bottom, roundToPixel(columns[size_t(x - 1)].top));
                }
                for (int y = top; y < bottom + width; ++y)
                    for (int across = x; across < x + width; ++across)
                        if (y >= 0 && y < Height && across < Width)
                            expected.insert({across, y});
            }
            CHECK(picture.inked() == expected);
            CHECK(picture.marginUntouched());
        }
    }
}

TEST_CASE("a trace is a span per column where the view holds more samples than columns, else today's points")
{
    SampleRing ring(10);
    // Sample i has the value 5 * i, from 0 to 95, so the least and greatest of a stretch follow
    // from its first and last index.
    for (int i = 0; i < 20; ++i)
        ring.add(uint8_t(i * 5));
    const ValueScale scale{-1, 2, 300};
    TraceShape shape;

    SUBCASE("more samples than columns: the least and greatest of each, none before the oldest")
    {
        // 24 positions in 6 columns: column 0 stands for indices -4 to -1, where there is no
        // sample, and column 1 for 0 to 3 with the values 0 to 15.
        shape.build(ring, -4, 20, 6, scale); // 4 samples a column
        CHECK(shape.points.empty());
        REQUIRE(shape.columns.size() == 6);
        CHECK(shape.columns[0].empty());
        for (int c = 1; c < 6; ++c) {
            CAPTURE(c);
            // Values grow upwards and rows downwards, so the least value gives the bottom row and
            // the greatest, three samples or 15 further on, the top row.
            const int least = (c - 1) * 4 * 5;
            CHECK(shape.columns[size_t(c)].bottom == scale.row(least));
            CHECK(shape.columns[size_t(c)].top == scale.row(least + 15));
        }
    }
    SUBCASE("no more samples than columns: the samples from the left edge to the right edge")
    {
        // 10 samples on columns 0 to 18 leave 9 gaps of 18 / 9 = 2 columns, hence x = 2 * i.
        shape.build(ring, 10, 20, 19, scale);
        CHECK(shape.columns.empty());
        REQUIRE(shape.points.size() == 10);
        for (size_t i = 0; i < 10; ++i) {
            CHECK(shape.points[i].x == double(2 * i));
            CHECK(shape.points[i].y == scale.row(double((10 + i) * 5)));
        }
    }
    SUBCASE("fewer kept samples than the view: they stand at its right end")
    {
        // The view is 40 wide and its first 20 positions have no sample. The oldest sample is at
        // offset 20, and with 40 columns offset and column are the same number.
        shape.build(ring, -20, 20, 40, scale);
        REQUIRE(shape.points.size() == 20);
        CHECK(shape.points.front().x == doctest::Approx(20.0 * 39 / 39));
        CHECK(shape.points.back().x == doctest::Approx(39.0));
    }
    SUBCASE("one sample in view stands at the right edge")
    {
        // The spacing of the other cases divides by the view's width less one, which is zero here,
        // so a single sample needs a rule of its own.
        shape.build(ring, 19, 20, 10, scale);
        REQUIRE(shape.points.size() == 1);
        CHECK(shape.points[0].x == 9.0);
    }
}

TEST_CASE("columns of a few samples are spans as before; from ShadedFrom samples a column they are shaded")
{
    SampleRing ring(16);
    // 7 and 128 have no common factor, so 128 samples in a row take each value from 0 to 127 once.
    for (int i = 0; i < 20000; ++i)
        ring.add(uint8_t((i * 7) % 128));
    const ValueScale scale{-1, 2, 300};
    TraceShape shape;
    constexpr int Columns = 100;
    // The widths stand at the edges: one sample more than there are columns, where spans begin,
    // then one less than ShadedFrom samples a column and exactly that many, where shading begins.
    // The last, 200 * 100 = 20000, takes in all the samples added.
    const struct
    {
        int64_t width;
        bool shaded;
    } cases[] = {{Columns + 1, false}, {2 * Columns, false}, {TraceShape::ShadedFrom * Columns - 1, false},
                 {TraceShape::ShadedFrom * Columns, true}, {200 * Columns, true}};
    for (const auto &c : cases) {
        CAPTURE(c.width);
        shape.build(ring, 20000 - c.width, 20000, Columns, scale);
        CHECK(shape.points.empty());
        CHECK(shape.shades.empty() == !c.shaded);
        if (!c.shaded) {
            // The least to the greatest of each column, as SampleRing::columns has them.
            std::vector<ValueRange> spans(Columns);
            ring.columns(20000 - c.width, 20000, spans.data(), Columns);
            REQUIRE(shape.columns.size() == size_t(Columns));
            for (size_t k = 0; k < spans.size(); ++k) {
                CHECK(shape.columns[k].top == scale.row(spans[k].greatest));
                CHECK(shape.columns[k].bottom == scale.row(spans[k].least));
            }
        }
    }
}

TEST_CASE("one sample that differs from a million around it is in the picture at every zoom")
{
    constexpr int64_t Count = 1000000;
    constexpr int64_t Spike = 654321;
    constexpr uint8_t Quiet = 10;
    constexpr uint8_t Loud = 120;
    // Filled inside a lambda so that the ring itself can be const. Its 20 bits give 1048576
    // places, so none of the million samples drops out.
    static const SampleRing ring = [] {
        SampleRing filled(20);
        for (int64_t i = 0; i < Count; ++i)
            filled.add(i == Spike ? Loud : Quiet);
        return filled;
    }();
    constexpr int Columns = 1000;
    constexpr int Height = 131;
    const ValueScale scale{-1, 1, Height - 2};
    const int spikeRow = roundToPixel(scale.row(Loud));

    // The widths of a table, then the view zoomed out by the wheel as far
    // as it goes: the whole history.
    const SampleRing none(4);
    HistoryView whole(ring, none);
    // zoomAround() gives false once it can zoom out no further, which ends the loop. The work is
    // done in the condition, so the body stays empty.
    while (whole.zoomAround(0.5, -5)) {
    }
    REQUIRE(whole.width() == Count);
    // Zero stands for the view that the wheel zoomed out. Above Columns samples the shape gives
    // spans, from Columns down it gives points, so both ways of drawing are tested.
    const int64_t widths[] = {Count, 1 << 18, 65536, 4096, Columns + 1, Columns, 100, 8, 0};
    for (int64_t width : widths) {
        // The spike lies about a third of the way into the view, and the clamp keeps the view
        // inside the samples: for a width of Count both limits are 0.
        const int64_t first = width ? std::clamp<int64_t>(Spike - width / 3, 0, Count - width) : whole.first(1);
        width = width ? width : whole.width();
        CAPTURE(width);
        TraceShape shape;
        shape.build(ring, first, first + width, Columns, scale);
        Picture picture(Columns, Height);
        if (!shape.columns.empty())
            Raster::drawColumns(picture.buffer(), shape.columns.data(), int(shape.columns.size()), Ink);
        // Written as i + 1 < size() because the size is unsigned: for an empty list, size() - 1
        // would wrap round to a huge number.
        for (size_t i = 0; i + 1 < shape.points.size(); ++i)
            Raster::drawLine(picture.buffer(), shape.points[i], shape.points[i + 1], Ink);
        // The spike's column, as the split into columns or the points place it.
        const int64_t offset = Spike - first;
        // Column c takes the offsets from c * width / Columns, rounded down, up to the next
        // column's start, and this turns that round: a width of 1000000 and offset 654321 give
        // (654322 * 1000 - 1) / 1000000 = 654. With points, a width of 8 puts offset 2 at 2 * 999
        // / 7 = 285.4, so in column 285.
        const int column = width > Columns ? int(((offset + 1) * Columns - 1) / width)
                                           : roundToPixel(double(offset) * (Columns - 1) / double(width - 1));
        CHECK(picture.inked(column, spikeRow));
        int inkedInRow = 0;
        for (int x = 0; x < Columns; ++x)
            inkedInRow += picture.inked(x, spikeRow);
        CHECK(inkedInRow <= 3); // the spike, and the edges that join it
        // The trace runs along the whole plot: no column without it.
        for (int x = 0; x < Columns; ++x)
            if (picture.runs(x).empty()) {
                FAIL_CHECK("gap at column " << x);
                break;
            }
    }
}

TEST_CASE("shaded columns worked out along the rows are those worked out down the columns, to the pixel")
{
    // Two traces wandering over many lanes of columns, steps between them,
    // gaps, values off the picture and a picture below that is not all of
    // one colour: a fault at a lane's edge, in a join or a blend over
    // another colour shows as a pixel that differs.
    uint32_t seed = 12345;
    const auto next = [&](uint32_t below) {
        // The fixed seed gives the same pictures in each run, so a failure can be repeated. The
        // lowest 8 bits are dropped, as in a generator of this kind they repeat after few steps.
        // The order of the next() calls is part of the picture: one call more changes what comes
        // after it.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    constexpr uint32_t Plain = 0xFF202020;
    // Each way keeps its memory from one picture to the next, as a chart's does.
    std::array<Raster::ShadeScratch, 2> scratches;
    for (const int traceCount : {1, 2})
    for (const int width : {1, 2, 3}) {
        // At 3.5 rows a value the high values run off the top: value 41 is at 140 - 143.5, above
        // row 0. At 0.6 neighbours can share a row: values 1 and 2, at 139.4 and 138.8, both round
        // to 139.
        for (const double rowsPerValue : {3.5, 0.6}) {
            CAPTURE(traceCount);
            CAPTURE(width);
            CAPTURE(rowsPerValue);
            constexpr int Columns = 75;
            constexpr int Height = 150;
            std::array<int, Raster::ShadedValues> tops{};
            for (int v = 0; v < Raster::ShadedValues; ++v)
                tops[size_t(v)] = int(std::lround(std::clamp(140 - v * rowsPerValue, -double(Height + width), double(Height + width))));
            std::array<std::vector<uint8_t>, 2> shades{};
            std::array<std::vector<uint8_t>, 2> spans{};
            for (int t = 0; t < 2; ++t) {
                // One byte of shade for each value of each column, column after column; spans has
                // two bytes a column, the least and the greatest value that has a shade.
                shades[size_t(t)].assign(size_t(Columns) * Raster::ShadedValues, 0);
                spans[size_t(t)].assign(2 * size_t(Columns), 0);
                int centre = int(next(128));
                for (int c = 0; c < Columns; ++c) {
                    // Starting with least above greatest marks a column without samples: if no
                    // shade is set, both stay as they are.
                    int least = Raster::ShadedValues;
                    int greatest = 0;
                    // Some columns, and every third lane of 16, without samples.
                    if (next(6) != 0 && c / 16 % 3 != 2) {
                        centre = std::clamp(centre + int(next(31)) - 15, 0, Raster::ShadedValues - 1);
                        // One column in five, on average, reaches over all values, the others over
                        // at most 11 to either side of the centre.
                        const int reach = next(5) == 0 ? Raster::ShadedValues : int(next(12));
                        for (int v = std::max(centre - reach, 0); v <= std::min(centre + reach, Raster::ShadedValues - 1); ++v) {
                            // About a third of the shades are zero, which leaves holes inside the
                            // span. The rest lie from LeastShade to 255, so a value that has
                            // samples is never fainter than the least shade.
                            const uint8_t shade = next(3) == 0 ? 0 : uint8_t(Raster::LeastShade + next(256 - Raster::LeastShade));
                            shades[size_t(t)][size_t(c) * Raster::ShadedValues + size_t(v)] = shade;
                            if (shade) {
                                least = std::min(least, v);
                                greatest = v;
                            }
                        }
                    }
                    spans[size_t(t)][2 * size_t(c)] = uint8_t(std::min(least, 255));
                    spans[size_t(t)][2 * size_t(c) + 1] = uint8_t(greatest);
                }
            }
            const Raster::ShadedTrace traces[] = {{shades[0].data(), spans[0].data(), 0xFF30C030},
                                                  {shades[1].data(), spans[1].data(), 0xFFE03030}};
            // Rows are 80 pixels long, of which the buffer below shows 77 while 72 columns are
            // drawn, so the widest line has room past the last column.
            std::vector<uint32_t> below(size_t(Columns + 5) * Height);
            for (uint32_t &pixel : below)
                pixel = next(4) == 0 ? 0xFF000000 | next(1u << 24) : Plain;
            {
                std::array<std::vector<uint32_t>, 2> pictures{below, below};
                for (int k = 0; k < 2; ++k) {
                    // Five columns fewer than the picture is wide: the last
                    // columns' pixels reach past them.
                    const PixelBuffer buffer{pictures[size_t(k)].data(), Columns + 2, Height, Columns + 5};
                    Raster::shadeColumns(buffer, traces, traceCount, Columns - 3, tops.data(), width, Plain, scratches[size_t(k)],
                                         k == 0 ? Raster::ShadeOrder::DownColumns : Raster::ShadeOrder::AlongRows);
                }
                // Without this, two ways that both drew nothing would pass as equal.
                CHECK(pictures[0] != below);
                CHECK(pictures[0] == pictures[1]);
            }
        }
    }
}

TEST_CASE("shaded columns: each value's rows in its shade, joins at the least shade, the trace below showing through")
{
    // Value v's line tops at row 100 - 3v: three rows a value.
    std::array<int, Raster::ShadedValues> tops{};
    for (int v = 0; v < Raster::ShadedValues; ++v)
        tops[size_t(v)] = 100 - 3 * v;
    constexpr uint32_t Plain = 0xFFF0F0F0;
    constexpr uint32_t RedInk = 0xFFFF0000;
    constexpr uint32_t GreenInk = 0xFF008000;
    struct Shade
    {
        int column, value;
        uint8_t shade;
    };
    struct Expect
    {
        int x, y;
        uint32_t pixel; // Plain: left as it was
    };
    // ink over below at shade / 255, the shade taken in 64 steps as the
    // picture takes it (the mixed shade is a cap on a step's shade).
    const auto over = [](uint32_t below, uint32_t ink, unsigned shade, bool stepped = true) {
        // A shade of 255 gives step 63, strength 252 | 3 = 255 and a = 256, so the ink comes out
        // exactly and not one short, while shade 0 leaves what lies below. Each colour byte is
        // mixed by itself and the alpha byte is full.
        const unsigned step = shade >> 2;
        const unsigned strength = stepped ? (step << 2) | (step >> 4) : shade;
        const unsigned a = strength + (strength >> 7);
        uint32_t pixel = 0xFF000000;
        for (int shift : {0, 8, 16})
            pixel |= ((((ink >> shift) & 0xFF) * a + ((below >> shift) & 0xFF) * (256 - a)) >> 8) << shift;
        return pixel;
    };
    const uint32_t faintRed = over(Plain, RedInk, Raster::LeastShade);
    struct Case
    {
        const char *name;
        int width;
        std::vector<Shade> red;   // drawn second
        std::vector<Shade> green; // drawn first
        std::vector<Expect> expected;
    };
    // Value 10 has its top at 100 - 30 = 70, value 11 at 67 and value 13 at 61. Value 11 fills
    // rows 67 to 69 down to its neighbour, while 13, with nothing at 12, stays one row high. A
    // step from row 70 up to row 40 is joined in the new column, in rows 41 to 70. In the last
    // case green is in column 0 alone, so red keeps its full shade in column 1.
    const Case cases[] = {
        {"a lone value: its line's rows only", 1, {{0, 10, 255}}, {},
         {{0, 69, Plain}, {0, 70, RedInk}, {0, 71, Plain}}},
        {"values next to each other fill the rows between them; a value without samples leaves its rows",
         1, {{0, 10, 255}, {0, 11, Raster::LeastShade}, {0, 13, 255}}, {},
         {{0, 67, faintRed}, {0, 68, faintRed}, {0, 69, faintRed}, {0, 70, RedInk}, {0, 71, Plain},
          {0, 61, RedInk}, {0, 62, Plain}, {0, 64, Plain}}},
        {"two pixels wide: whole device rows and columns", 2, {{0, 10, 255}}, {},
         {{0, 70, RedInk}, {0, 71, RedInk}, {1, 70, RedInk}, {1, 71, RedInk}, {0, 72, Plain}, {2, 70, Plain}}},
        {"a step from the column before is joined at the least shade", 1, {{0, 10, 255}, {1, 20, 255}}, {},
         {{1, 40, RedInk}, {1, 41, faintRed}, {1, 70, faintRed}, {1, 71, Plain}, {0, 41, Plain}}},
        {"and a step down", 1, {{0, 20, 255}, {1, 10, 255}}, {},
         {{1, 39, Plain}, {1, 40, faintRed}, {1, 69, faintRed}, {1, 70, RedInk}, {1, 71, Plain}}},
        {"an empty column joins nothing", 1, {{0, 10, 255}, {2, 20, 255}}, {},
         {{2, 40, RedInk}, {2, 41, Plain}, {2, 70, Plain}, {1, 70, Plain}}},
        {"over green, red is held at the mixed shade", 1, {{0, 10, 255}, {1, 10, 255}}, {{0, 10, 255}},
         {{0, 70, over(GreenInk, RedInk, Raster::MixedShade, false)}, {1, 70, RedInk}}},
    };
    for (const Case &c : cases) {
        CAPTURE(std::string(c.name));
        constexpr int Columns = 4;
        // Index 0 is green and index 1 red, the order in which the traces are handed over and
        // drawn.
        std::array<std::vector<uint8_t>, 2> shades{std::vector<uint8_t>(Columns * Raster::ShadedValues, 0),
                                                   std::vector<uint8_t>(Columns * Raster::ShadedValues, 0)};
        std::array<std::vector<uint8_t>, 2> spans{std::vector<uint8_t>(2 * Columns), std::vector<uint8_t>(2 * Columns)};
        for (int t = 0; t < 2; ++t) {
            for (const Shade &s : t == 0 ? c.green : c.red)
                shades[size_t(t)][size_t(s.column * Raster::ShadedValues + s.value)] = s.shade;
            for (int column = 0; column < Columns; ++column) {
                int least = Raster::ShadedValues;
                int greatest = 0;
                for (int v = 0; v < Raster::ShadedValues; ++v)
                    if (shades[size_t(t)][size_t(column * Raster::ShadedValues + v)]) {
                        least = std::min(least, v);
                        greatest = v;
                    }
                spans[size_t(t)][size_t(2 * column)] = uint8_t(std::min(least, 255));
                spans[size_t(t)][size_t(2 * column + 1)] = uint8_t(greatest);
            }
        }
        // Worked out down the columns and along the rows: the same picture.
        for (const Raster::ShadeOrder order : {Raster::ShadeOrder::DownColumns, Raster::ShadeOrder::AlongRows}) {
            CAPTURE(int(order));
            Picture picture(6, 110);
            const PixelBuffer buffer = picture.buffer();
            for (int y = 0; y < 110; ++y)
                std::fill_n(buffer.row(y), 6, Plain);
            const Raster::ShadedTrace traces[] = {{shades[0].data(), spans[0].data(), GreenInk},
                                                  {shades[1].data(), spans[1].data(), RedInk}};
            Raster::ShadeScratch scratch;
            Raster::shadeColumns(buffer, traces, 2, Columns, tops.data(), c.width, Plain, scratch, order);
            for (const Expect &e : c.expected) {
                CAPTURE(e.x);
                CAPTURE(e.y);
                CHECK(buffer.row(e.y)[e.x] == e.pixel);
            }
            CHECK(picture.marginUntouched());
        }
    }
}
