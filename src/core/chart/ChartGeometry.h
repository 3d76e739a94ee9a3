// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Colours, points and rectangles of the chart, in whole pixels: logical ones
// (the front-end's units before its screen's scale) or device ones, as each
// use says.

// A colour as 0x00RRGGBB.
using Rgb = uint32_t;

// The value of a pixel of colour rgb in a pixel buffer: 0xFFRRGGBB. The top
// byte is what an image of opaque 32-bit pixels wants there, and a Windows
// device-independent bitmap of 32 bits ignores.
constexpr uint32_t pixelOf(Rgb rgb)
{
    return 0xFF000000u | rgb;
}

// d rounded to the nearest whole number, halves away from zero; the rounding
// that places every line, tick and trace of the chart.
inline int roundToPixel(double d)
{
    return int(d + std::copysign(0.5, d));
}

struct PointF
{
    double x = 0;
    double y = 0;
};

struct PixelPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint &other) const { return x == other.x && y == other.y; }
    bool operator!=(const PixelPoint &other) const { return !(*this == other); }
};

// A rectangle of whole pixels: its left column and top row, and its size.
// right() and bottom() are its last column and row.
struct PixelRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // From its first and last column and row, both included.
    static PixelRect fromCorners(int left, int top, int right, int bottom)
    {
        return {left, top, right - left + 1, bottom - top + 1};
    }

    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(PixelPoint p) const { return p.x >= left && p.x <= right() && p.y >= top && p.y <= bottom(); }
    // Grown by the given pixels at each side (shrunk where negative).
    PixelRect adjusted(int dLeft, int dTop, int dRight, int dBottom) const
    {
        return fromCorners(left + dLeft, top + dTop, right() + dRight, bottom() + dBottom);
    }
    // The smallest rectangle that holds both; an empty one adds nothing.
    PixelRect united(const PixelRect &other) const
    {
        if (other.isEmpty())
            return *this;
        if (isEmpty())
            return other;
        return fromCorners(std::min(left, other.left), std::min(top, other.top), std::max(right(), other.right()),
                           std::max(bottom(), other.bottom()));
    }
    // What both cover; empty when nothing.
    PixelRect intersected(const PixelRect &other) const
    {
        const PixelRect common = fromCorners(std::max(left, other.left), std::max(top, other.top),
                                             std::min(right(), other.right()), std::min(bottom(), other.bottom()));
        return common.isEmpty() ? PixelRect() : common;
    }
    bool operator==(const PixelRect &other) const
    {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
    bool operator!=(const PixelRect &other) const { return !(*this == other); }
};
