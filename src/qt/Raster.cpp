// SPDX-License-Identifier: GPL-3.0-or-later
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace Raster {

// Cuts the line to the part inside the image, rounds the two cut ends to pixels, and walks between
// them in integers, writing the pixels directly. Because the walk stays between ends that lie
// inside, its single pixels need no bounds check.
void drawLine(QImage &image, const QPointF &a, const QPointF &b, QRgb color, int width)
{
    if (!qIsFinite(a.x()) || !qIsFinite(a.y()) || !qIsFinite(b.x()) || !qIsFinite(b.y()) || width < 1)
        return; // a scale zoomed beyond what a double resolves
    // Clipped first (Liang and Barsky), so that a zoom that puts the ends
    // far outside costs no more than one that does not.
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // The visible part as fractions of the way from a to b. With a.x = -50, b.x = 150 and a width
    // of 100, enter becomes 50/200 = 0.25 and leave 149/200 = 0.745, giving columns 0 to 99.
    double enter = 0;
    double leave = 1;
    const auto inside = [&](double p, double q) {
        // Parallel to this edge: wholly inside or wholly outside, and dividing by p must be
        // avoided.
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!inside(-dx, a.x()) || !inside(dx, image.width() - 1 - a.x()) || !inside(-dy, a.y())
        || !inside(dy, image.height() - 1 - a.y()))
        return;
    int x = qRound(a.x() + enter * dx);
    int y = qRound(a.y() + enter * dy);
    const int xEnd = qRound(a.x() + leave * dx);
    const int yEnd = qRound(a.y() + leave * dy);

    // Bresenham's line.
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int stepX = x < xEnd ? 1 : -1;
    const int stepY = y < yEnd ? 1 : -1;
    const int spanX = std::abs(xEnd - x);
    // Kept negative, so that one error term serves all slopes.
    const int spanY = -std::abs(yEnd - y);
    int error = spanX + spanY;
    for (;;) {
        if (width == 1) {
            reinterpret_cast<QRgb *>(bits + y * stride)[x] = color;
        } else {
            // A square that starts inside may still reach past the right or bottom edge, so it is
            // cut there.
            const int right = std::min(x + width, image.width());
            const int bottom = std::min(y + width, image.height());
            for (int row = y; row < bottom; ++row)
                std::fill(reinterpret_cast<QRgb *>(bits + row * stride) + x, reinterpret_cast<QRgb *>(bits + row * stride) + right, color);
        }
        if (x == xEnd && y == yEnd)
            break;
        // Both tests use this one value, so a turn may step both ways: from (0,0) to (4,2) error
        // starts at 2, twice is 4, and the first step goes to (1,1).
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

}
