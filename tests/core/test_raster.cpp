// SPDX-License-Identifier: GPL-3.0-or-later
#include "Raster.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {
constexpr uint32_t Ink = 0xFFFF0000;
constexpr uint32_t Paper = 0xFFFFFFFF;
constexpr int Width = 40;
constexpr int Height = 30;

using Pixels = std::set<std::pair<int, int>>;

// A 40 x 30 picture of paper, with a margin of its own around it in which
// nothing may be drawn.
class Picture
{
public:
    static constexpr int Margin = 8;
    static constexpr uint32_t Guard = 0xFF123456;

    Picture()
        : m_memory(size_t((Width + 2 * Margin) * (Height + 2 * Margin)), Guard)
    {
        for (int y = 0; y < Height; ++y)
            std::fill_n(buffer().row(y), Width, Paper);
    }
    PixelBuffer buffer() { return {m_memory.data() + Margin * stride() + Margin, Width, Height, stride()}; }
    Pixels inked()
    {
        Pixels pixels;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (buffer().row(y)[x] == Ink)
                    pixels.insert({x, y});
        return pixels;
    }
    bool marginIsUntouched() const
    {
        return size_t(std::count(m_memory.begin(), m_memory.end(), Guard)) == m_memory.size() - size_t(Width * Height);
    }

private:
    static int stride() { return Width + 2 * Margin; }
    std::vector<uint32_t> m_memory;
};

// The pixels of a one-pixel line from a to b should be one at every step
// along its longer axis, each within tolerance of the true line (half a
// pixel; a pixel for a line clipped at the image's edges, whose ends are
// rounded where it leaves the image), and nothing outside the image.
bool isLine(const Pixels &pixels, PointF a, PointF b, double tolerance, std::string *why)
{
    const bool alongX = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    const double from = alongX ? a.x : a.y;
    const double to = alongX ? b.x : b.y;
    const int extent = alongX ? Width : Height;
    const int first = int(std::max(std::ceil(std::min(from, to)), 0.0));
    const int last = int(std::min(std::floor(std::max(from, to)), double(extent - 1)));
    Pixels expected;
    for (int major = first; major <= last; ++major) {
        const double t = from == to ? 0 : (major - from) / (to - from);
        const double minor = alongX ? a.y + t * (b.y - a.y) : a.x + t * (b.x - a.x);
        const int minorExtent = alongX ? Height : Width;
        if (minor < -tolerance || minor > minorExtent - 1 + tolerance)
            continue;
        const auto found = std::find_if(pixels.begin(), pixels.end(), [&](const std::pair<int, int> &p) {
            return (alongX ? p.first : p.second) == major && std::abs((alongX ? p.second : p.first) - minor) <= tolerance + 1e-9;
        });
        if (found == pixels.end()) {
            if (minor < 0.5 || minor > minorExtent - 1.5)
                continue; // where the line leaves the image across its edge
            *why = std::string("no pixel at ") + (alongX ? "x " : "y ") + std::to_string(major);
            return false;
        }
        expected.insert(*found);
    }
    if (expected != pixels) {
        *why = std::to_string(pixels.size()) + " pixels, " + std::to_string(expected.size()) + " expected";
        return false;
    }
    return true;
}

struct Segment
{
    const char *name;
    PointF a;
    PointF b;
};
}

TEST_SUITE("raster")
{
    TEST_CASE("lines of one pixel")
    {
        struct Case
        {
            Segment segment;
            double tolerance;
        };
        const Case cases[] = {
            // the eight octants, from the centre of a 40 x 30 image
            {{"octant 1: shallow right down", {20, 15}, {35, 20}}, 0.5},
            {{"octant 2: steep right down", {20, 15}, {25, 29}}, 0.5},
            {{"octant 3: steep left down", {20, 15}, {14, 28}}, 0.5},
            {{"octant 4: shallow left down", {20, 15}, {2, 22}}, 0.5},
            {{"octant 5: shallow left up", {20, 15}, {1, 9}}, 0.5},
            {{"octant 6: steep left up", {20, 15}, {16, 0}}, 0.5},
            {{"octant 7: steep right up", {20, 15}, {27, 1}}, 0.5},
            {{"octant 8: shallow right up", {20, 15}, {39, 8}}, 0.5},
            {{"horizontal", {3, 7}, {30, 7}}, 0.5},
            {{"vertical", {12, 2}, {12, 27}}, 0.5},
            {{"diagonal", {0, 0}, {29, 29}}, 0.5},
            {{"one point", {5, 5}, {5, 5}}, 0.5},
            // clipped at each edge, ends outside
            {{"clipped left", {-25, 10}, {15, 20}}, 1.0},
            {{"clipped right", {20, 3}, {70, 13}}, 1.0},
            {{"clipped top", {10, -40}, {18, 12}}, 1.0},
            {{"clipped bottom", {30, 20}, {22, 60}}, 1.0},
            {{"across, both ends outside", {-10, -5}, {50, 35}}, 1.0},
            {{"far outside, huge coordinates", {-1e12, -1e12}, {1e12, 1e12}}, 1.0},
        };
        for (const Case &c : cases) {
            CAPTURE(c.segment.name);
            Picture picture;
            Raster::drawLine(picture.buffer(), c.segment.a, c.segment.b, Ink);
            std::string why;
            CHECK_MESSAGE(isLine(picture.inked(), c.segment.a, c.segment.b, c.tolerance, &why), why);
            CHECK(!picture.inked().empty());
            CHECK(picture.marginIsUntouched());
        }
    }

    TEST_CASE("nothing outside or not finite")
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const Segment cases[] = {
            {"wholly left", {-20, 5}, {-1, 25}},
            {"wholly below", {0, 30}, {39, 31}},
            {"passing by a corner", {-5, 3}, {3, -5}},
            {"not a number", {nan, 3}, {10, 10}},
            {"infinite", {0, 0}, {inf, 10}},
        };
        for (const Segment &c : cases) {
            CAPTURE(c.name);
            Picture picture;
            Raster::drawLine(picture.buffer(), c.a, c.b, Ink);
            CHECK(picture.inked().empty());
            CHECK(picture.marginIsUntouched());
        }
    }

    // A line two pixels wide is a square of two by two at each pixel of the
    // one-pixel line, right and below it; clipped at the image's edges.
    TEST_CASE("wider lines are squares at each point")
    {
        const Segment cases[] = {
            {"shallow", {2, 3}, {30, 12}},
            {"steep", {20, 1}, {11, 27}},
            {"along the right and bottom edges", {39, 0}, {39, 29}},
            {"clipped", {-30, 10}, {70, 20}},
        };
        for (const Segment &c : cases) {
            CAPTURE(c.name);
            Picture thin;
            Raster::drawLine(thin.buffer(), c.a, c.b, Ink, 1);
            Picture wide;
            Raster::drawLine(wide.buffer(), c.a, c.b, Ink, 2);
            Pixels expected;
            for (const auto &[x, y] : thin.inked())
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (x + dx < Width && y + dy < Height)
                            expected.insert({x + dx, y + dy});
            CHECK(!expected.empty());
            CHECK(wide.inked() == expected);
            CHECK(wide.marginIsUntouched());
        }
    }
}
