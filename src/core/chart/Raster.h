// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"

#include <cstddef>
#include <array>
#include <cstdint>
#include <vector>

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

// The shades of a trace drawn by how many of a column's samples fall on each
// value (shadeColumns): 0 for none, then from LeastShade, the faintest, a
// single sample among many, to FullShade, the trace's own colour. A trace
// is blended over what lies below with the strength shade / 255.
constexpr int ShadedValues = 128;
constexpr uint8_t LeastShade = 104;
constexpr uint8_t FullShade = 255;
// Where a trace shaded before it in the same call has ink, a trace is
// blended at most this strongly, so that the one below shows through it.
constexpr uint8_t MixedShade = 128;

// A trace of shaded columns: shades holds ShadedValues shades a column, of
// value v of column c at c * ShadedValues + v; spans the least and the
// greatest value with a shade of each column, at 2c and 2c + 1 (the least
// above the greatest where it has none); pixel is its colour.
struct ShadedTrace
{
    const uint8_t *shades = nullptr;
    const uint8_t *spans = nullptr;
    uint32_t pixel = 0;
};

// The memory shadeColumns works in, kept from one call to the next.
struct ShadeScratch
{
    std::vector<uint8_t> planes;
    std::vector<uint8_t> tables;
    std::vector<uint8_t> joins;
    std::vector<int32_t> extents;
    std::vector<int> laneStarts;
    std::vector<int32_t> rowLanes;
    std::vector<int> rowStarts;
    std::vector<uint8_t> rowValues;
    std::vector<uint8_t> lines;
    std::vector<uint32_t> blends;
    std::array<uint32_t, 3> blendsOf{};
};

// The traces shaded together at most.
constexpr int MaxShadedTraces = 2;

// Draws traces of count shaded columns, the first one first, each blended
// over what lies below it. In column c, value v of shade s covers the rows
// from valueTops[v] (the top of its line, as drawColumns rounds a span's
// ends) down to the top of v - 1 when v - 1 has a shade too, and at least
// width rows; a value without a sample leaves its rows to what lies below.
// A column whose values lie apart from those of the column before (a step
// of the trace) is joined to it at LeastShade, as drawColumns joins its
// spans; an empty column joins nothing. Each pixel covers width × width
// pixels as drawLine's do (the strongest shade of those that cover it),
// clipped to the image. Where a trace drawn before in this call has ink, a
// trace over it is blended at most at MixedShade. The shades are blended in
// 64 steps; plain is the colour that most of the picture below has, whose
// blends are worked out once. At most MaxShadedTraces traces.
//
// The picture is worked out either down each column or along each row, the
// same to the pixel; order picks one (for tests), Chosen the cheaper: along
// the rows where the traces cover much of the plot.
enum class ShadeOrder { Chosen, DownColumns, AlongRows };
void shadeColumns(const PixelBuffer &image, const ShadedTrace *traces, int traceCount, int count, const int *valueTops,
                  int width, uint32_t plain, ShadeScratch &scratch, ShadeOrder order = ShadeOrder::Chosen);

}
