// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"

#include <cstddef>
#include <cstdint>

// A picture of 32-bit pixels in memory, top row first, each row stride
// pixels after the one above: the layout of a top-down Windows
// device-independent bitmap of 32 bits and of an image in Qt's RGB32 format.
// The buffer belongs to whoever hands it over.
struct PixelBuffer
{
    uint32_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // in pixels

    uint32_t *row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The same, to be read only.
struct ConstPixelBuffer
{
    const uint32_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // in pixels

    const uint32_t *row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The rows a column of a trace covers, in pixels from the top of the
// picture: from top (its greatest value) down to bottom (its least). A
// column without samples is empty.
struct ColumnRows
{
    double top = 0;
    double bottom = -1;
    bool empty() const { return bottom < top; }
};

// Line drawing straight into a picture's pixels: far cheaper than a painter's
// line for the short segments of a trace.
namespace Raster {

// Draws a line from a to b, both ends included, into image, clipped to the
// image; every pixel it covers takes the value pixel. Each point of the line
// is a square of width × width pixels whose top left corner lies on the
// line, so that a line of a logical pixel covers whole device pixels at any
// scale. Ends that are not finite draw nothing; ends far outside cost no
// more than ends inside.
void drawLine(const PixelBuffer &image, PointF a, PointF b, uint32_t pixel, int width = 1);

// Draws a trace of one vertical span a column: columns[c] at column c,
// from the row of its top to the row of its bottom (rounded as points are),
// each pixel a square of width × width pixels as drawLine's are, clipped to
// the image. Each span is extended to meet the span of the column before
// it, so that the trace has no gaps; an empty column (or one whose rows are
// not finite) is not drawn and joins nothing.
void drawColumns(const PixelBuffer &image, const ColumnRows *columns, int count, uint32_t pixel, int width = 1);

}
