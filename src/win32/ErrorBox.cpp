// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include "ErrorText.h"
#include "WindowTexts.h"
#include "WideText.h"

namespace ErrorBox {
namespace {

void showModalBox(HWND owner, const std::wstring &caption, const std::wstring &text)
{
    // Nothing is left to do when even the box cannot be shown.
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONSTOP | MB_OK);
}

// The application title from the executable's name; the program's name
// when the name cannot be read.
std::wstring caption()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return toWide(WindowTexts::ProgramName);
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2); // cut short: room for more
    }
    const std::string title = applicationTitle(toUtf8(path));
    return toWide(title.empty() ? WindowTexts::ProgramName : title);
}

Presenter &currentPresenter()
{
    static Presenter presenter = showModalBox;
    return presenter;
}

}

void show(HWND owner, std::string_view message)
{
    currentPresenter()(owner, caption(), toWide(errorBoxText(message)));
}

void setPresenter(Presenter presenter)
{
    currentPresenter() = presenter ? std::move(presenter) : Presenter(showModalBox);
}

}
