// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "GdiHandles.h"
#include "TextMeasure.h"

#include <windows.h>

// The chart's axis font, "Arial" 8 points, made for a screen's scale, and
// measured for the core through GDI: in logical pixels, the font's device
// measures divided by the scale and rounded up, so that the room the core
// leaves for a text holds the text as GDI draws it.
class AxisFont : public TextMeasure
{
public:
    static constexpr const wchar_t *FaceName = L"Arial";
    static constexpr int Points = 8;

    AxisFont() = default;
    AxisFont(const AxisFont &) = delete;
    AxisFont &operator=(const AxisFont &) = delete;

    // Makes the font for dpi dots per inch. False on failure, with
    // GetLastError() telling why; the font made before is then kept.
    bool setDpi(UINT dpi);
    // The font to draw with; null until setDpi succeeded.
    HFONT font() const { return m_font.get(); }

    int lineHeight() const override { return m_lineHeight; }
    int textWidth(std::string_view text) const override;

private:
    FontHandle m_font;
    MemoryDcHandle m_dc; // for measuring
    double m_ratio = 1;
    int m_lineHeight = 13;      // before any font: Arial 8 points at 96 dpi
    int m_averageWidth = 5;     // for a text that GDI fails to measure
};
