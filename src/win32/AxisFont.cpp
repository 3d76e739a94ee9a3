// SPDX-License-Identifier: GPL-3.0-or-later
#include "AxisFont.h"

#include "WideText.h"

#include <cmath>

namespace {
constexpr int PointsPerInch = 72;

int logical(int devicePixels, double ratio)
{
    // The small subtraction keeps floating-point noise from rounding an exact quotient up: at
    // ratio 1.25, 15 device pixels give 12, while 16 give 12.8 and so 13.
    return int(std::ceil(devicePixels / ratio - 1e-9));
}
}

bool AxisFont::setDpi(UINT dpi)
{
    // Points become pixels, rounded to nearest: 8 points at 96 dpi are 768 / 72, so 11.
    FontHandle font = createFont(FaceName, MulDiv(Points, int(dpi), PointsPerInch));
    if (!font)
        return false;
    MemoryDcHandle dc(m_dc ? std::move(m_dc) : MemoryDcHandle(CreateCompatibleDC(nullptr)));
    if (!dc)
        return false;
    const Selection selected(dc.get(), font.get());
    TEXTMETRICW metrics{};
    const bool measured = selected.valid() && GetTextMetricsW(dc.get(), &metrics);
    m_dc = std::move(dc);
    if (!measured)
        return false;
    // Members of the old scale change only after measuring succeeded, so ratio, sizes and font
    // always belong together.
    m_ratio = double(dpi) / USER_DEFAULT_SCREEN_DPI;
    m_lineHeight = logical(metrics.tmHeight, m_ratio);
    m_averageWidth = logical(metrics.tmAveCharWidth, m_ratio);
    m_font = std::move(font);
    return true;
}

int AxisFont::textWidth(std::string_view text) const
{
    const std::wstring wide = toWide(text);
    if (wide.empty())
        return 0;
    SIZE size{};
    if (m_font && m_dc) {
        const Selection selected(m_dc.get(), m_font.get());
        if (selected.valid() && GetTextExtentPoint32W(m_dc.get(), wide.c_str(), int(wide.size()), &size))
            return logical(size.cx, m_ratio);
    }
    // Without a GDI measure, each UTF-16 unit counts as one average width: 4 units at the initial
    // 5 give 20.
    return int(wide.size()) * m_averageWidth;
}
