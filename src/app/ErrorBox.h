// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <exception>
#include <functional>

// The application's default error handler. Every handler boundary (start-up,
// close, each event of the window's controls, timers and serial link) hands
// an escaped error here: it is shown in a modal error box and the program
// goes on. No exception ever crosses Qt's event loop or a signal emission.
namespace ErrorBox {

// The message as shown: a "." is appended when the last character sorts
// after ".", so "Unable to write to /x" gets one and "... (win error code: 2)" not.
QString messageText(const QString &message);

// The application title from the executable's path: the file name without its
// folder, cut at its first ".", first character upper case, the rest lower case.
QString applicationTitle(const QString &executablePath);

// Shows caption and text. The default presents a modal box with the stop icon
// and one OK button; tests put a recorder in its place.
using Presenter = std::function<void(const QString &caption, const QString &text)>;
void setPresenter(Presenter presenter);

// A presenter for when no one is there to click: writes "caption: text" to
// standard error.
void writeToStandardError(const QString &caption, const QString &text);

// The text of the error held by error (from std::current_exception()).
QString messageOf(std::exception_ptr error);

// Shows message.
void showMessage(const QString &message) noexcept;

// Shows the error held by error.
void handleException(std::exception_ptr error) noexcept;

// Runs handler, and hands any error that escapes it to handleException.
template <typename Handler>
void guarded(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        handleException(std::current_exception());
    }
}

// The member function handler of object as a slot that is its own error
// boundary: connect a signal to it, and what escapes goes to the error box.
template <typename Object, typename... Args>
auto guard(Object *object, void (Object::*handler)(Args...))
{
    return [object, handler](Args... args) noexcept { guarded([&] { (object->*handler)(args...); }); };
}

}
