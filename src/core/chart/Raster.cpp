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
// The columns a shaded row works on at a time: 16 bytes, one wide register.
constexpr int ShadeLane = 16;
// The share of the plot the traces cover (1 / AlongRowsCover) from which
// shadeColumns works along the rows.
constexpr int64_t AlongRowsCover = 4;
// A lane's bytes held apart from the rows they come from, so that the
// compiler's operations on them are wide ones.
using Lane = std::array<uint8_t, ShadeLane>;
Lane lane(const uint8_t *from)
{
    Lane made;
    std::memcpy(made.data(), from, ShadeLane);
    return made;
}
void store(uint8_t *to, const Lane &from)
{
    std::memcpy(to, from.data(), ShadeLane);
}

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

// Down each column: the shades of a group of columns worked out into a
// plane, then blended a row of the group at a time. Cheaper where the
// traces are thin.
void shadeDownColumns(const PixelBuffer &image, const ShadedTrace *traces, int traceCount, int count, const int *valueTops,
                      int width, uint32_t plain, ShadeScratch &scratch)
{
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
    const uint32_t first = traces[0].pixel;
    const uint32_t second = traceCount > 1 ? traces[1].pixel : 0;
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


// Along each row: each row of pixels is covered by one or a few values,
// whose shades lie along the row in a table of each value's shades across
// the columns; each pixel is blended once, for both traces. Cheaper where
// the traces cover much of the plot.
void shadeAlongRows(const PixelBuffer &image, const ShadedTrace *traces, int traceCount, int count, const int *valueTops,
                    int width, uint32_t plain, ShadeScratch &scratch)
{
    const int height = image.height;
    const int pixelsAcross = std::min(count + width - 1, image.width);
    const int columns = std::min(count, pixelsAcross); // those whose pixels reach the picture
    const uint32_t first = traces[0].pixel;
    const uint32_t second = traceCount > 1 ? traces[1].pixel : 0;

    // The values that cover each row: value v covers the rows from its top
    // for width rows, and down to the top of v - 1 where v - 1 has a shade
    // in the same column (marked Below). Listed row by row.
    constexpr uint8_t Below = 0x80;
    std::vector<int> &rowStarts = scratch.rowStarts;
    std::vector<uint8_t> &rowValues = scratch.rowValues;
    rowStarts.assign(size_t(height) + 2, 0);
    const auto eachRowOf = [&](const auto &take) {
        for (int v = 0; v < ShadedValues; ++v) {
            const int top = valueTops[v];
            for (int y = std::max(top, 0), end = std::min(top + width, height); y < end; ++y)
                take(y, uint8_t(v));
            if (v > 0)
                for (int y = std::max(top + width, 0), end = std::min(valueTops[v - 1], height); y < end; ++y)
                    take(y, uint8_t(v | Below));
        }
    };
    eachRowOf([&](int y, uint8_t) { ++rowStarts[size_t(y) + 2]; });
    for (int y = 0; y < height; ++y)
        rowStarts[size_t(y) + 2] += rowStarts[size_t(y) + 1];
    rowValues.resize(size_t(rowStarts[size_t(height) + 1]));
    eachRowOf([&](int y, uint8_t entry) { rowValues[size_t(rowStarts[size_t(y) + 1]++)] = entry; });
    // rowStarts[y] .. rowStarts[y + 1] now hold row y's.

    // Each trace's table of shades, value by value across the columns (an
    // empty column all 0), its rows ShadeLane columns at a time so that each
    // run along a row is a few wide operations; and a plane of the rows
    // each column joins to the column before at LeastShade (all 0 between
    // calls: only the rows marked are cleared).
    const int lanes = (columns + ShadeLane - 1) / ShadeLane * ShadeLane;
    const size_t tableSize = size_t(ShadedValues + 1) * size_t(lanes); // and a row all ink
    scratch.tables.resize(tableSize * size_t(traceCount));
    const int laneCount = lanes / ShadeLane;
    // The rows the columns of each lane cover, joins included.
    scratch.extents.resize(size_t(laneCount) * 2 * size_t(traceCount));
    const size_t joinSize = size_t(lanes) * size_t(height);
    if (scratch.joins.size() != joinSize * size_t(traceCount))
        scratch.joins.assign(joinSize * size_t(traceCount), 0);
    std::array<int, MaxShadedTraces> lowest{};
    std::array<int, MaxShadedTraces> highest{};
    std::array<int, MaxShadedTraces> joinsLowest{};
    std::array<int, MaxShadedTraces> joinsHighest{};
    for (int t = 0; t < traceCount; ++t) {
        uint8_t *table = scratch.tables.data() + size_t(t) * tableSize;
        uint8_t *joins = scratch.joins.data() + size_t(t) * joinSize;
        const uint8_t *spans = traces[t].spans;
        lowest[size_t(t)] = height;
        highest[size_t(t)] = 0;
        joinsLowest[size_t(t)] = height;
        joinsHighest[size_t(t)] = 0;
        const auto join = [&](int c, int from, int to) {
            from = std::max(from, 0);
            to = std::min(to, height);
            for (int y = from; y < to; ++y)
                joins[size_t(y) * size_t(lanes) + size_t(c)] = LeastShade;
            if (from < to) {
                joinsLowest[size_t(t)] = std::min(joinsLowest[size_t(t)], from);
                joinsHighest[size_t(t)] = std::max(joinsHighest[size_t(t)], to);
            }
        };
        // A column's shades outside its least and greatest value are 0.
        std::fill_n(table, tableSize - size_t(lanes), uint8_t(0));
        std::fill_n(table + tableSize - size_t(lanes), lanes, uint8_t(FullShade));
        int32_t *extents = scratch.extents.data() + size_t(t) * 2 * size_t(laneCount);
        for (int l = 0; l < laneCount; ++l) {
            extents[2 * l] = height;
            extents[2 * l + 1] = 0;
        }
        for (int c = 0; c < columns; ++c) {
            const int least = spans[2 * c];
            const int greatest = spans[2 * c + 1];
            if (least > greatest)
                continue;
            const uint8_t *own = traces[t].shades + size_t(c) * ShadedValues;
            for (int v = least; v <= greatest; ++v)
                table[size_t(v) * size_t(lanes) + size_t(c)] = own[v];
            int top = valueTops[greatest];
            int bottom = valueTops[least] + width;
            if (c > 0 && spans[2 * c - 2] <= spans[2 * c - 1]) {
                const int beforeTop = valueTops[spans[2 * c - 1]];
                const int beforeBottom = valueTops[spans[2 * c - 2]];
                if (beforeBottom < top)
                    join(c, beforeBottom, top);
                if (beforeTop + width > bottom)
                    join(c, bottom, beforeTop + width);
                top = std::min(top, beforeBottom);
                bottom = std::max(bottom, beforeTop + width);
            }
            int32_t *extent = extents + 2 * size_t(c / ShadeLane);
            extent[0] = std::min(extent[0], std::max(top, 0));
            extent[1] = std::max(extent[1], std::min(bottom, height));
            lowest[size_t(t)] = std::min(lowest[size_t(t)], extent[0]);
            highest[size_t(t)] = std::max(highest[size_t(t)], extent[1]);
        }
    }

    // Row by row, a lane of 16 pixels at a time, only the lanes that some
    // trace's columns reach at that row (and where width > 1, the lane after
    // each, which their pixels reach into), listed row by row: each trace's
    // shades of the lane's columns, then the strongest step of the columns
    // whose pixels cover each pixel, reaching back into the lane before,
    // then the pixels blended. The shades stand after width - 1 zeros, are
    // 0 past the last column, and are all 0 again after each row.
    const int pixelLanes = (pixelsAcross + ShadeLane - 1) / ShadeLane;
    const size_t lineSize = size_t(pixelLanes) * ShadeLane + size_t(width - 1);
    scratch.lines.assign(lineSize * MaxShadedTraces, 0);
    const auto shadesOf = [&](int t) { return scratch.lines.data() + size_t(t) * lineSize + size_t(width - 1); };
    std::vector<int> &laneStarts = scratch.laneStarts;
    std::vector<int32_t> &rowLanes = scratch.rowLanes;
    laneStarts.assign(size_t(height) + 2, 0);
    const auto eachLaneOf = [&](const auto &take) {
        for (int l = 0; l < laneCount; ++l) {
            int from = height;
            int to = 0;
            for (int t = 0; t < traceCount; ++t) {
                const int32_t *extent = scratch.extents.data() + size_t(t) * 2 * size_t(laneCount) + 2 * size_t(l);
                from = std::min(from, extent[0]);
                to = std::max(to, extent[1]);
            }
            for (int y = from; y < to; ++y) {
                take(y, l);
                if (width > 1 && l + 1 < pixelLanes)
                    take(y, l + 1);
            }
        }
    };
    eachLaneOf([&](int y, int) { ++laneStarts[size_t(y) + 2]; });
    for (int y = 0; y < height; ++y)
        laneStarts[size_t(y) + 2] += laneStarts[size_t(y) + 1];
    rowLanes.resize(size_t(laneStarts[size_t(height) + 1]));
    eachLaneOf([&](int y, int l) { rowLanes[size_t(laneStarts[size_t(y) + 1]++)] = l; });
    const int firstRow = *std::min_element(lowest.begin(), lowest.begin() + traceCount);
    const int endRow = *std::max_element(highest.begin(), highest.begin() + traceCount);
    for (int y = firstRow; y < endRow; ++y) {
        uint32_t *pixels = image.row(y);
        int done = -1; // the last lane drawn at this row
        for (int listed = laneStarts[size_t(y)]; listed < laneStarts[size_t(y) + 1]; ++listed) {
            const int l = rowLanes[size_t(listed)];
            if (l == done)
                continue;
            done = l;
            const int c = l * ShadeLane;
            for (int t = 0; t < traceCount && l < laneCount; ++t) {
                const int32_t *extent = scratch.extents.data() + size_t(t) * 2 * size_t(laneCount) + 2 * size_t(l);
                if (y < extent[0] || y >= extent[1])
                    continue;
                uint8_t *line = shadesOf(t) + c;
                const uint8_t *table = scratch.tables.data() + size_t(t) * tableSize + size_t(c);
                Lane shades{};
                for (int k = rowStarts[size_t(y)]; k < rowStarts[size_t(y) + 1]; ++k) {
                    // A value's shade, or where it needs the value below
                    // it, its shade where that one has a shade: the row of
                    // the condition is the value below's, or one all ink.
                    const int v = rowValues[size_t(k)] & (Below - 1);
                    const size_t condition = (rowValues[size_t(k)] & Below) ? size_t(v - 1) : size_t(ShadedValues);
                    const Lane value = lane(table + size_t(v) * size_t(lanes));
                    const Lane below = lane(table + condition * size_t(lanes));
                    for (int i = 0; i < ShadeLane; ++i)
                        shades[i] = std::max(shades[i], uint8_t(value[i] & uint8_t(-uint8_t(below[i] != 0))));
                }
                if (y >= joinsLowest[size_t(t)] && y < joinsHighest[size_t(t)]) {
                    uint8_t *joined = scratch.joins.data() + size_t(t) * joinSize + size_t(y) * size_t(lanes) + size_t(c);
                    const Lane join = lane(joined);
                    for (int i = 0; i < ShadeLane; ++i)
                        shades[i] = std::max(shades[i], join[i]);
                    store(joined, Lane{});
                }
                store(line, shades);
            }
            std::array<Lane, MaxShadedTraces> steps{};
            for (int t = 0; t < traceCount; ++t) {
                const uint8_t *line = shadesOf(t) + c;
                Lane strongest = lane(line);
                for (int k = 1; k < width; ++k) {
                    const Lane left = lane(line - k);
                    for (int i = 0; i < ShadeLane; ++i)
                        strongest[i] = std::max(strongest[i], left[i]);
                }
                for (int i = 0; i < ShadeLane; ++i)
                    steps[size_t(t)][i] = uint8_t(stepOf(strongest[i]));
            }
            // A step of 0 over plain is plain again: the plain pixels take
            // their blend whatever their steps, without a branch on them.
            const uint32_t *blends = scratch.blends.data();
            for (int i = 0, end = std::min(ShadeLane, pixelsAcross - c); i < end; ++i) {
                const unsigned stepA = steps[0][size_t(i)];
                const unsigned stepB = steps[1][size_t(i)];
                const uint32_t below = pixels[c + i];
                uint32_t pixel = blends[stepA * ShadeSteps + stepB];
                if (below != plain)
                    pixel = (stepA | stepB) ? blendTwo(below, first, second, stepA, stepB) : below;
                pixels[c + i] = pixel;
            }
        }
        for (int listed = laneStarts[size_t(y)]; listed < laneStarts[size_t(y) + 1]; ++listed)
            for (int t = 0; t < traceCount; ++t)
                store(shadesOf(t) + size_t(rowLanes[size_t(listed)]) * ShadeLane, Lane{});
    }
}
}

void shadeColumns(const PixelBuffer &image, const ShadedTrace *traces, int traceCount, int count, const int *valueTops,
                  int width, uint32_t plain, ShadeScratch &scratch, ShadeOrder order)
{
    if (width < 1 || traceCount <= 0 || traceCount > MaxShadedTraces || count <= 0 || image.height <= 0)
        return;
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
    if (order == ShadeOrder::Chosen) {
        // Along the rows where the traces' columns cover, on the whole, at
        // least a quarter of the plot's height.
        int64_t covered = 0;
        const int columns = std::min(count, image.width);
        for (int t = 0; t < traceCount; ++t)
            for (int c = 0; c < columns; ++c) {
                const int least = traces[t].spans[2 * c];
                const int greatest = traces[t].spans[2 * c + 1];
                if (least <= greatest)
                    covered += std::clamp(valueTops[least] + width, 0, image.height) - std::clamp(valueTops[greatest], 0, image.height);
            }
        order = covered * AlongRowsCover >= int64_t(columns) * image.height ? ShadeOrder::AlongRows : ShadeOrder::DownColumns;
    }
    if (order == ShadeOrder::AlongRows)
        shadeAlongRows(image, traces, traceCount, count, valueTops, width, plain, scratch);
    else
        shadeDownColumns(image, traces, traceCount, count, valueTops, width, plain, scratch);
}

}
