// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

// The round indicator of the serial link: a filled circle with a black
// outline, as large as fits its window, red while the link is closed and
// lime while it is open. It is an owner-drawn static control, so that
// assistive technology reads it as a text: "Odpojeno" or "Pripojeno". Its
// parent hands it WM_DRAWITEM.
class LinkIndicator
{
public:
    static constexpr COLORREF ClosedColour = RGB(255, 0, 0);
    static constexpr COLORREF OpenColour = RGB(0, 255, 0);
    static constexpr const wchar_t *ClosedName = L"Odpojeno";
    static constexpr const wchar_t *OpenName = L"Pripojeno";

    // Makes the control as a child of parent with the id; it shows the link
    // closed. False on failure, with GetLastError() telling why.
    bool create(HWND parent, int id);
    HWND handle() const { return m_window; }

    // Shows the link open or closed: colour and name, repainted only when
    // they change.
    void showLink(bool open);
    bool showsOpen() const { return m_open; }
    COLORREF colour() const { return m_open ? OpenColour : ClosedColour; }

    // Paints the control for the WM_DRAWITEM its parent got.
    void paint(const DRAWITEMSTRUCT &item) const;

private:
    HWND m_window = nullptr;
    bool m_open = false;
};
