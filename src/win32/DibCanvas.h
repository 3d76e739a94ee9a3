// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "GdiHandles.h"
#include "Raster.h"

#include <cstdint>
#include <windows.h>

// A picture of 32-bit pixels that GDI draws on and the core writes to: a
// top-down device-independent bitmap selected into a memory device context,
// so that its pixels have the layout of the core's PixelBuffer. Before the
// pixels are read or written directly, GDI's drawing on them must be
// finished (GdiFlush).
class DibCanvas
{
public:
    DibCanvas() = default;
    DibCanvas(const DibCanvas &) = delete;
    DibCanvas &operator=(const DibCanvas &) = delete;

    // Makes the canvas width x height pixels (each at least 1), anew only
    // when its size changes; new pixels are undefined. False on failure,
    // with GetLastError() telling why; the canvas is then empty.
    bool resize(int width, int height);
    bool valid() const { return m_bits != nullptr; }
    HDC dc() const { return m_dc.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    PixelBuffer pixels() const { return {m_bits, m_width, m_height, m_width}; }
    ConstPixelBuffer constPixels() const { return {m_bits, m_width, m_height, m_width}; }

private:
    // Destroyed before the bitmap, which it then no longer holds.
    BitmapHandle m_bitmap;
    MemoryDcHandle m_dc;
    uint32_t *m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};
