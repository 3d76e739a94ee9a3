// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// The chart's text font as the front-end draws it, measured in logical
// pixels: the core lays out its numbers and the read-out with it.
class TextMeasure
{
public:
    virtual ~TextMeasure() = default;
    // The height of a line of text.
    virtual int lineHeight() const = 0;
    // How far text (UTF-8) advances on one line.
    virtual int textWidth(std::string_view text) const = 0;
};
