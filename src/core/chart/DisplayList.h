// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"

#include <string>
#include <vector>

// What to paint, worked out by the core and painted by a front-end: first
// every fill in order, then every text over them.

// A rectangle of device pixels filled with a colour; never empty.
struct FillItem
{
    PixelRect rect;
    Rgb color = 0;
};

// How a text stands in its rectangle: always centred between its top and
// bottom, and against the side named here.
enum class TextAlign { Left, Right };

// A line of text in the text font (the one the TextMeasure measures). The
// rectangle is given in logical pixels, where the layout measured the text
// and where a front-end that scales its painter draws it; and in device
// pixels, each edge the logical one times the scale and rounded, for a
// front-end that draws in device pixels with a font made for the scale.
struct TextItem
{
    PixelRect logicalRect;
    PixelRect deviceRect;
    TextAlign align = TextAlign::Left;
    Rgb color = 0;
    std::string text; // UTF-8
};

struct DisplayList
{
    std::vector<FillItem> fills;
    std::vector<TextItem> texts;

    void clear()
    {
        fills.clear();
        texts.clear();
    }
};
