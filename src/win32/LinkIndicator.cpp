// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkIndicator.h"

#include "Accessibility.h"
#include "GdiHandles.h"

#include <algorithm>

// Keeps a colour and a name, and shows them as a circle in an owner-drawn control. showLink() may
// come before create(): the values are stored, the name becomes the window's text, and paint()
// reads the colour each time it draws.
bool LinkIndicator::create(HWND parent, int id)
{
    m_window = CreateWindowExW(0, L"STATIC", m_name.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 0, 0, parent,
                               reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    return m_window != nullptr;
}

void LinkIndicator::showLink(Rgb colour, const std::wstring &name)
{
    if (colour == m_colour && name == m_name)
        return;
    m_colour = colour;
    m_name = name;
    if (!m_window)
        return;
    // Setting the name repaints the control, and the new colour with it.
    if (!announceName(m_window, m_name.c_str()))
        InvalidateRect(m_window, nullptr, FALSE);
}

void LinkIndicator::paint(const DRAWITEMSTRUCT &item) const
{
    const RECT &area = item.rcItem;
    // A system brush belongs to the system and is not to be deleted, hence no owner. It fills the
    // corners that the circle leaves open.
    const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    if (!face || !FillRect(item.hDC, &area, face))
        return;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const int diameter = std::min(width, height);
    if (diameter <= 0)
        return;
    // Centres the circle: in an area of 30 x 20 the diameter is 20, with 5 pixels free at the left
    // and none at the top.
    const int left = area.left + (width - diameter) / 2;
    const int top = area.top + (height - diameter) / 2;

    // The outline is one pixel wide at 96 dots per inch, and as thick at
    // every other scale.
    const UINT dpi = GetDpiForWindow(item.hwndItem);
    // MulDiv rounds to the nearest: 1 pixel at 96 dpi, 2 at 144. A dpi of 0 counts as 96.
    const int outlineWidth = std::max(1, MulDiv(1, int(dpi ? dpi : USER_DEFAULT_SCREEN_DPI), USER_DEFAULT_SCREEN_DPI));
    const BrushHandle fill(CreateSolidBrush(colour()));
    const PenHandle outline(CreatePen(PS_INSIDEFRAME, outlineWidth, RGB(0, 0, 0)));
    // Declared after the brush and the pen, the selections end first, so neither object is deleted
    // while still selected.
    const Selection brush(item.hDC, fill.get());
    const Selection pen(item.hDC, outline.get());
    if (brush.valid() && pen.valid())
        Ellipse(item.hDC, left, top, left + diameter, top + diameter);
}
