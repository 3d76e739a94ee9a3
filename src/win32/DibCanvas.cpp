// SPDX-License-Identifier: GPL-3.0-or-later
#include "DibCanvas.h"

#include <algorithm>

// Swaps in a new bitmap and memory device context when the size differs, building both in locals
// and handing them to the members only once every step has succeeded. After a failure the size is
// 0 x 0 and valid() is false, so the next call tries again even with the same size.
bool DibCanvas::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (valid() && width == m_width && height == m_height)
        return true;
    // The device context goes first, as a bitmap still selected into one cannot be deleted.
    m_dc.reset();
    m_bitmap.reset();
    m_bits = nullptr;
    m_width = 0;
    m_height = 0;

    MemoryDcHandle dc(CreateCompatibleDC(nullptr));
    if (!dc)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    BitmapHandle bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        return false;
    const HGDIOBJ previous = SelectObject(dc.get(), bitmap.get());
    if (!previous || previous == HGDI_ERROR)
        return false;
    m_bitmap = std::move(bitmap);
    m_dc = std::move(dc);
    m_bits = static_cast<uint32_t *>(bits);
    m_width = width;
    m_height = height;
    return true;
}
