#pragma once

#include <QString>
#include <exception>
#include <functional>

// The application's default error handler. Every handler boundary (start-up,
// close, each event of the window's controls, timers and serial port) hands
// an escaped error here: it is shown in a modal error box and the program goes
// on. No exception ever crosses Qt's event loop.
namespace ErrorBox {

// The message as shown: a "." is appended when the last character sorts
// after ".", so "Unable to write to /x" gets one and "... (win error code: 2)" not.
QString MessageText(const QString &message);

// The application title from the executable's path: the file name without its
// folder, cut at its first ".", first character upper case, the rest lower case.
QString ApplicationTitle(const QString &executablePath);

// Shows caption and text. The default presents a modal box with the stop icon
// and one OK button; tests put a recorder in its place.
using Presenter = std::function<void(const QString &caption, const QString &text)>;
void SetPresenter(Presenter presenter);

// Shows the error held by error (from std::current_exception()).
void HandleException(std::exception_ptr error) noexcept;

// Runs handler, and hands any error that escapes it to HandleException.
template <typename Handler>
void Guarded(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

}
