// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include "ErrorText.h"
#include "ProgramName.h"
#include "WideText.h"

namespace ErrorBox {
namespace {

void showModalBox(HWND owner, const std::wstring &caption, const std::wstring &text)
{
    // Nothing is left to do when even the box cannot be shown.
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONSTOP | MB_OK);
}

Presenter &currentPresenter()
{
    static Presenter presenter = showModalBox;
    return presenter;
}

}

void show(HWND owner, std::string_view message)
{
    currentPresenter()(owner, ProgramName, toWide(errorBoxText(message)));
}

void setPresenter(Presenter presenter)
{
    currentPresenter() = presenter ? std::move(presenter) : Presenter(showModalBox);
}

}
