// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ErrorBox.h"

#include <QStringList>

// Takes the place of the modal error box for as long as it lives and keeps
// what would have been shown.
class ErrorRecorder
{
public:
    ErrorRecorder()
    {
        ErrorBox::setPresenter([this](const QString &, const QString &text) { shown << text; });
    }
    ~ErrorRecorder() { ErrorBox::setPresenter(nullptr); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    QStringList shown;
};
