// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <windows.h>

// The progress of a long piece of work (opening a large recording, saving a
// large CSV file): a small window over its owner with what is being done as
// its title, a progress bar and a cancel button. Its owner is disabled while
// it is shown, so that the work is the only thing going on. The button,
// Escape and the window's close box all cancel.
class ProgressWindow
{
public:
    static constexpr const wchar_t *ClassName = L"DvojstopaProgressWindow";
    // The progress bar's id; the cancel button's is IDCANCEL.
    static constexpr int BarId = 100;

    ProgressWindow() = default;
    ~ProgressWindow() { close(); }
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // Shows the window over owner at the owner's scale, with title, the
    // button's text and font; cancel is called when the user cancels.
    // False on failure, with GetLastError() telling why (the work goes on
    // without it).
    bool show(HWND owner, const std::wstring &title, const std::wstring &cancelText, HFONT font, UINT dpi,
              std::function<void()> cancel);
    // The share done, 0 to 1.
    void setProgress(double share);
    // Enables the owner again and destroys the window.
    void close();

    HWND handle() const { return m_window; }
    // The dialog manager's keys (Escape, Enter on the button) of the
    // window, for the message loop; true when message was one of them.
    bool translateKeys(MSG &message);

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void cancel();

    HWND m_window = nullptr;
    HWND m_owner = nullptr;
    HWND m_bar = nullptr;
    std::function<void()> m_cancel;
};
