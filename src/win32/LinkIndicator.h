// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include "ChartGeometry.h"

#include <string>

// The round indicator of the serial link: a filled circle with a black
// outline, as large as fits its window, in the colour it is given. It is an
// owner-drawn static control, so that assistive technology reads its name
// as a text. Its parent hands it WM_DRAWITEM.
class LinkIndicator
{
public:
    // Makes the control as a child of parent with the id, showing what
    // showLink() gave it. False on failure, with GetLastError() telling why.
    bool create(HWND parent, int id);
    HWND handle() const { return m_window; }

    // Shows the link in colour (0xRRGGBB) with the name: repainted, and the
    // name announced, only when they change.
    void showLink(Rgb colour, const std::wstring &name);
    COLORREF colour() const { return RGB((m_colour >> 16) & 0xFF, (m_colour >> 8) & 0xFF, m_colour & 0xFF); }

    // Paints the control for the WM_DRAWITEM its parent got.
    void paint(const DRAWITEMSTRUCT &item) const;

private:
    HWND m_window = nullptr;
    Rgb m_colour = 0;
    std::wstring m_name;
};
