// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

// The error box: how the program shows what went wrong. A message is shown
// in a modal box with the stop icon and one OK button, and the program goes
// on.
namespace ErrorBox {

// Shows message as errorBoxText() gives it, with the application title from
// the executable's name as the caption.
void show(const QString &message);

// The message as shown.
QString messageText(const QString &message);

// Shows caption and text. The default presents the modal box; tests put a
// recorder in its place.
using Presenter = std::function<void(const QString &caption, const QString &text)>;
void setPresenter(Presenter presenter);

// Closes every box that show() has open, as a click on OK would; each show()
// returns once its box's event loop has ended.
void closeOpenBoxes();

// A presenter for when no one is there to click: writes "caption: text" to
// standard error.
void writeToStandardError(const QString &caption, const QString &text);

}
