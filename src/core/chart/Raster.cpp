// SPDX-License-Identifier: GPL-3.0-or-later
#include "Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Raster {

void drawLine(const PixelBuffer &image, PointF a, PointF b, uint32_t pixel, int width)
{
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) || width < 1)
        return; // a scale zoomed beyond what a double resolves
    // Clipped first (Liang and Barsky), so that a zoom that puts the ends
    // far outside costs no more than one that does not.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double enter = 0;
    double leave = 1;
    const auto inside = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!inside(-dx, a.x) || !inside(dx, image.width - 1 - a.x) || !inside(-dy, a.y) || !inside(dy, image.height - 1 - a.y))
        return;
    int x = roundToPixel(a.x + enter * dx);
    int y = roundToPixel(a.y + enter * dy);
    const int xEnd = roundToPixel(a.x + leave * dx);
    const int yEnd = roundToPixel(a.y + leave * dy);

    // Bresenham's line.
    const int stepX = x < xEnd ? 1 : -1;
    const int stepY = y < yEnd ? 1 : -1;
    const int spanX = std::abs(xEnd - x);
    const int spanY = -std::abs(yEnd - y);
    int error = spanX + spanY;
    if (width == 1) {
        // The same steps, with a pointer that moves with them: no row's
        // address worked out (nor the picture's read again) at each pixel.
        uint32_t *at = image.row(y) + x;
        const std::ptrdiff_t rowStep = stepY * static_cast<std::ptrdiff_t>(image.stride);
        for (;;) {
            *at = pixel;
            if (x == xEnd && y == yEnd)
                return;
            // Chosen, not branched on: which way a steep or flat line of
            // a jagged trace steps next is anyone's guess.
            const int twice = 2 * error;
            const bool across = twice >= spanY;
            const bool down = twice <= spanX;
            error += (across ? spanY : 0) + (down ? spanX : 0);
            x += across ? stepX : 0;
            y += down ? stepY : 0;
            at += (across ? stepX : 0) + (down ? rowStep : 0);
        }
    }
    for (;;) {
        const int right = std::min(x + width, image.width);
        const int bottom = std::min(y + width, image.height);
        for (int row = y; row < bottom; ++row)
            std::fill(image.row(row) + x, image.row(row) + right, pixel);
        if (x == xEnd && y == yEnd)
            break;
        const int twice = 2 * error;
        if (twice >= spanY) {
            error += spanY;
            x += stepX;
        }
        if (twice <= spanX) {
            error += spanX;
            y += stepY;
        }
    }
}

namespace {
// Columns inked together: the rows that all of them cover are filled a row
// at a time, one run of contiguous pixels each, rather than a pixel at a time
// down each column. 16 pixels of 32 bits are a cache line.
constexpr int ColumnGroup = 16;

// Fills rows [firstRow, endRow) of the columns [left, right).
void fillRect(const PixelBuffer &image, int left, int right, int firstRow, int endRow, uint32_t pixel)
{
    if (firstRow >= endRow)
        return;
    if (right - left == 1) {
        uint32_t *at = image.row(firstRow) + left;
        for (int row = firstRow; row < endRow; ++row, at += image.stride)
            *at = pixel;
        return;
    }
    if (right - left == ColumnGroup) {
        // A whole group's run: a length known here, so a few wide stores.
        for (int row = firstRow; row < endRow; ++row)
            std::fill_n(image.row(row) + left, ColumnGroup, pixel);
        return;
    }
    for (int row = firstRow; row < endRow; ++row)
        std::fill(image.row(row) + left, image.row(row) + right, pixel);
}
}

void drawColumns(const PixelBuffer &image, const ColumnRows *columns, int count, uint32_t pixel, int width)
{
    if (width < 1)
        return;
    const int lastColumn = std::min(count, image.width);
    bool joined = false; // whether the column before was drawn
    int previousTop = 0;
    int previousBottom = 0;
    // The rows [firstRows[i], endRows[i]) of each column of a group.
    std::array<int, ColumnGroup> firstRows;
    std::array<int, ColumnGroup> endRows;
    for (int groupLeft = 0; groupLeft < lastColumn; groupLeft += ColumnGroup) {
        const int group = std::min(ColumnGroup, lastColumn - groupLeft);
        int commonFirst = 0;
        int commonEnd = image.height;
        for (int i = 0; i < group; ++i) {
            const ColumnRows &column = columns[groupLeft + i];
            firstRows[size_t(i)] = 0;
            endRows[size_t(i)] = 0;
            if (column.empty() || !std::isfinite(column.top) || !std::isfinite(column.bottom)) {
                joined = false;
                commonEnd = 0;
                continue;
            }
            // Far outside rows are held just outside, where they cost nothing.
            const double limit = double(image.height) + double(width);
            int top = roundToPixel(std::clamp(column.top, -limit, limit));
            int bottom = roundToPixel(std::clamp(column.bottom, -limit, limit));
            const int ownTop = top;
            const int ownBottom = bottom;
            if (joined) {
                top = std::min(top, previousBottom);
                bottom = std::max(bottom, previousTop);
            }
            previousTop = ownTop;
            previousBottom = ownBottom;
            joined = true;
            firstRows[size_t(i)] = std::max(top, 0);
            endRows[size_t(i)] = std::min(bottom + width, image.height);
            commonFirst = std::max(commonFirst, firstRows[size_t(i)]);
            commonEnd = std::min(commonEnd, endRows[size_t(i)]);
        }
        // The rows every column of the group covers, across the group and
        // the width of its last column's pixels; then what each column
        // covers above and below them.
        const int groupRight = std::min(groupLeft + group - 1 + width, image.width);
        if (commonFirst < commonEnd)
            fillRect(image, groupLeft, groupRight, commonFirst, commonEnd, pixel);
        else
            commonFirst = commonEnd = image.height;
        for (int i = 0; i < group; ++i) {
            const int x = groupLeft + i;
            const int right = std::min(x + width, image.width);
            const int firstRow = firstRows[size_t(i)];
            const int endRow = endRows[size_t(i)];
            fillRect(image, x, right, firstRow, std::min(endRow, commonFirst), pixel);
            fillRect(image, x, right, std::max(firstRow, commonEnd), endRow, pixel);
        }
    }
}


namespace {
// The rows [from, to) of a column of a plane of shades, each stride bytes
// after the one above, clipped to height, take at least shade.
inline void raise(uint8_t *column, int stride, int height, int from, int to, uint8_t shade)
{
    uint8_t *at = column + std::ptrdiff_t(std::max(from, 0)) * stride;
    for (int row = std::max(from, 0), end = std::min(to, height); row < end; ++row, at += stride)
        *at = std::max(*at, shade);
}

// over blended over below with the strength shade / 255, in whole numbers:
// shade 255 gives over itself, red and blue worked out together.
uint32_t blend(uint32_t below, uint32_t over, unsigned shade)
{
    const uint32_t strength = shade + (shade >> 7); // 0..256
    const uint32_t rest = 256 - strength;
    const uint32_t redBlue = (((over & 0xFF00FFu) * strength + (below & 0xFF00FFu) * rest) >> 8) & 0xFF00FFu;
    const uint32_t green = (((over & 0x00FF00u) * strength + (below & 0x00FF00u) * rest) >> 8) & 0x00FF00u;
    return 0xFF000000u | redBlue | green;
}

// Shades are blended in 64 steps: a step of a shade, and the shade of a step
// (0 stays 0, the last step is FullShade). Every shade drawn is 0 or at
// least LeastShade, so no shade drawn falls to step 0.
constexpr int ShadeSteps = 64;
unsigned stepOf(uint8_t shade)
{
    return unsigned(shade) >> 2;
}
unsigned shadeOf(unsigned step)
{
    return (step << 2) | (step >> 4);
}

// Two traces' steps over below: the first's, then the second's, held at
// MixedShade where the first has ink.
uint32_t blendTwo(uint32_t below, uint32_t first, uint32_t second, unsigned firstStep, unsigned secondStep)
{
    uint32_t pixel = firstStep ? blend(below, first, shadeOf(firstStep)) : below;
    if (secondStep)
        pixel = blend(pixel, second, firstStep ? std::min(shadeOf(secondStep), unsigned(MixedShade)) : shadeOf(secondStep));
    return pixel;
}
}

void shadeColumns(const PixelBuffer &image, const ShadedTrace *traces, int traceCount, int count, const int *valueTops,
                  int width, uint32_t plain, ShadeScratch &scratch)
{
    if (width < 1 || traceCount <= 0 || traceCount > MaxShadedTraces || count <= 0 || image.height <= 0)
        return;
    const int height = image.height;
    // The pixels of a group of columns: the shades of each trace's columns
    // (and of the width - 1 before them, whose pixels reach into the group)
    // worked out down each column into a plane a row of the group at a
    // time, all zero between groups; then blended into the picture a row
    // at a time.
    const int stride = ColumnGroup + width - 1;
    const size_t planeSize = size_t(stride) * size_t(height);
    if (scratch.planes.size() != planeSize * size_t(traceCount))
        scratch.planes.assign(planeSize * size_t(traceCount), 0);
    const auto plane = [&](int t) { return scratch.planes.data() + size_t(t) * planeSize; };
    const int pixelsAcross = std::min(count + width - 1, image.width);
    // Most of what lies below is plain: the blends of every pair of steps
    // over it are worked out once (and again only when a colour changes).
    const uint32_t first = traces[0].pixel;
    const uint32_t second = traceCount > 1 ? traces[1].pixel : 0;
    if (scratch.blends.size() != size_t(ShadeSteps * ShadeSteps) || scratch.blendsOf != std::array<uint32_t, 3>{plain, first, second}) {
        scratch.blends.resize(size_t(ShadeSteps * ShadeSteps));
        for (unsigned a = 0; a < unsigned(ShadeSteps); ++a)
            for (unsigned b = 0; b < unsigned(ShadeSteps); ++b)
                scratch.blends[a * ShadeSteps + b] = blendTwo(plain, first, second, a, b);
        scratch.blendsOf = {plain, first, second};
    }
    std::array<std::array<uint8_t, ColumnGroup>, 2> steps{};
    for (int groupLeft = 0; groupLeft < pixelsAcross; groupLeft += ColumnGroup) {
        const int group = std::min(ColumnGroup, pixelsAcross - groupLeft);
        const int sources = group + width - 1;
        const int firstSource = groupLeft - (width - 1);
        int lowest = height;
        int highest = 0;
        for (int t = 0; t < traceCount; ++t) {
            const uint8_t *spans = traces[t].spans;
            for (int j = 0; j < sources; ++j) {
                const int c = firstSource + j;
                if (c < 0 || c >= count)
                    continue;
                const int least = spans[2 * c];
                const int greatest = spans[2 * c + 1];
                if (least > greatest)
                    continue;
                uint8_t *column = plane(t) + j;
                const uint8_t *own = traces[t].shades + size_t(c) * ShadedValues;
                // Values next to each other of one shade are marked as one
                // run of rows.
                int runFrom = 0;
                int runTo = 0;
                uint8_t runShade = 0;
                for (int v = greatest; v >= least; --v) {
                    if (!own[v])
                        continue;
                    const int from = valueTops[v];
                    int end = from + width;
                    if (v > 0 && own[v - 1])
                        end = std::max(end, valueTops[v - 1]);
                    if (own[v] == runShade && from >= runFrom && from <= runTo) {
                        runTo = std::max(runTo, end);
                        continue;
                    }
                    if (runShade)
                        raise(column, stride, height, runFrom, runTo, runShade);
                    runFrom = from;
                    runTo = end;
                    runShade = own[v];
                }
                if (runShade)
                    raise(column, stride, height, runFrom, runTo, runShade);
                int top = valueTops[greatest];
                int bottom = valueTops[least] + width;
                if (c > 0 && spans[2 * c - 2] <= spans[2 * c - 1]) {
                    const int beforeTop = valueTops[spans[2 * c - 1]];
                    const int beforeBottom = valueTops[spans[2 * c - 2]];
                    if (beforeBottom < top)
                        raise(column, stride, height, beforeBottom, top, LeastShade);
                    if (beforeTop + width > bottom)
                        raise(column, stride, height, bottom, beforeTop + width, LeastShade);
                    top = std::min(top, beforeBottom);
                    bottom = std::max(bottom, beforeTop + width);
                }
                lowest = std::min(lowest, std::max(top, 0));
                highest = std::max(highest, std::min(bottom, height));
            }
        }
        for (int y = lowest; y < highest; ++y) {
            // A row that no trace inks (most, where a thin trace climbs
            // across the group) is passed over at the cost of a few loads.
            uint64_t any = 0;
            for (int t = 0; t < traceCount; ++t) {
                const uint8_t *source = plane(t) + std::ptrdiff_t(y) * stride;
                for (int k = 0; k + 8 <= stride; k += 8) {
                    uint64_t word = 0;
                    std::memcpy(&word, source + k, sizeof word);
                    any |= word;
                }
                for (int k = stride & ~7; k < stride; ++k)
                    any |= source[k];
            }
            if (!any)
                continue;
            // The strongest step of the columns whose pixels cover each pixel.
            for (int t = 0; t < traceCount; ++t) {
                const uint8_t *source = plane(t) + std::ptrdiff_t(y) * stride;
                std::array<uint8_t, ColumnGroup> &own = steps[size_t(t)];
                for (int i = 0; i < ColumnGroup; ++i)
                    own[size_t(i)] = uint8_t(stepOf(source[i]));
                for (int k = 1; k < width; ++k)
                    for (int i = 0; i < ColumnGroup; ++i)
                        own[size_t(i)] = std::max(own[size_t(i)], uint8_t(stepOf(source[i + k])));
            }
            uint32_t *pixels = image.row(y) + groupLeft;
            for (int i = 0; i < group; ++i) {
                const unsigned a = steps[0][size_t(i)];
                const unsigned b = steps[1][size_t(i)];
                if (!(a | b))
                    continue;
                const uint32_t below = pixels[i];
                pixels[i] = below == plain ? scratch.blends[a * ShadeSteps + b] : blendTwo(below, first, second, a, b);
            }
        }
        if (lowest < highest) {
            for (int t = 0; t < traceCount; ++t)
                std::fill(plane(t) + std::ptrdiff_t(lowest) * stride, plane(t) + std::ptrdiff_t(highest) * stride, uint8_t(0));
        }
    }
}

}
