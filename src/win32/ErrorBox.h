// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <windows.h>

// The error box: how the program shows what went wrong. A message is shown
// in a modal box owned by a window, with the application title from the
// executable's name (applicationTitle) as caption, the
// stop icon and one OK button, and the program goes on.
namespace ErrorBox {

// Shows message (UTF-8) as errorBoxText() gives it, through the presenter.
void show(HWND owner, std::string_view message);

// Shows caption and text. The default is the modal MessageBoxW; tests put a
// recorder in its place, so that no box waits for a click.
using Presenter = std::function<void(HWND owner, const std::wstring &caption, const std::wstring &text)>;
// An empty presenter puts the modal box back.
void setPresenter(Presenter presenter);

}
