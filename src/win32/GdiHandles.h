// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cwchar>
#include <memory>
#include <type_traits>
#include <windows.h>

// Owners of the window system's handles that the window code makes: each is
// released when its owner goes, and none is released twice.

struct GdiObjectRelease
{
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectRelease>;
using BrushHandle = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectRelease>;
using PenHandle = std::unique_ptr<std::remove_pointer_t<HPEN>, GdiObjectRelease>;
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectRelease>;

// A font of face, pixelHeight device pixels from the top of its capitals'
// accents to the bottom of its descenders; empty on failure, with
// GetLastError() telling why.
inline FontHandle createFont(const wchar_t *face, int pixelHeight)
{
    LOGFONTW description{};
    description.lfHeight = -pixelHeight;
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfQuality = DEFAULT_QUALITY;
    std::wcsncpy(description.lfFaceName, face, LF_FACESIZE - 1);
    return FontHandle(CreateFontIndirectW(&description));
}

struct IconRelease
{
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconRelease>;

struct MemoryDcRelease
{
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDcHandle = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcRelease>;

struct MenuRelease
{
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
// A menu that no window holds: a pop-up menu while it is shown.
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuRelease>;

struct AcceleratorRelease
{
    void operator()(HACCEL table) const { DestroyAcceleratorTable(table); }
};
// A table of keyboard shortcuts made by CreateAcceleratorTableW.
using AcceleratorHandle = std::unique_ptr<std::remove_pointer_t<HACCEL>, AcceleratorRelease>;

// A window of our own that has not been handed to anyone: destroyed with its
// owner (a window whose parent is destroyed goes with it; release() first).
struct WindowRelease
{
    void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowRelease>;

// An object selected into a device context for as long as the selection
// lives; the one it displaced is put back at the end. valid() is false when
// the selection failed.
class Selection
{
public:
    Selection(HDC dc, HGDIOBJ object)
        : m_dc(dc)
        , m_previous(object ? SelectObject(dc, object) : nullptr)
    {
    }
    ~Selection()
    {
        if (m_previous && m_previous != HGDI_ERROR)
            SelectObject(m_dc, m_previous);
    }
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

    bool valid() const { return m_previous && m_previous != HGDI_ERROR; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// The painting of a window's invalid part, between BeginPaint and EndPaint.
// dc() is null when BeginPaint gave none: there is nothing to paint then.
class PaintScope
{
public:
    explicit PaintScope(HWND window)
        : m_window(window)
        , m_dc(BeginPaint(window, &m_paint))
    {
    }
    ~PaintScope() { EndPaint(m_window, &m_paint); }
    PaintScope(const PaintScope &) = delete;
    PaintScope &operator=(const PaintScope &) = delete;

    HDC dc() const { return m_dc; }
    const RECT &area() const { return m_paint.rcPaint; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
};
