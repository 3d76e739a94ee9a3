// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>

// Line drawing straight into an image's pixels: far cheaper than a painter's
// line for the short segments of a trace.
namespace Raster {

// Draws a line from a to b, both ends included, into image (32 bits a
// pixel), clipped to the image. Each point of the line is a square of
// width × width pixels whose top left corner lies on the line, so that a
// line of a logical pixel covers whole device pixels at any scale. Ends that
// are not finite draw nothing; ends far outside cost no more than ends
// inside.
void drawLine(QImage &image, const QPointF &a, const QPointF &b, QRgb color, int width = 1);

}
