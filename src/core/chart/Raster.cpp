// SPDX-License-Identifier: GPL-3.0-or-later
#include "Raster.h"

#include <algorithm>
#include <array>
#include <cmath>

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

}
