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
        ErrorBox::SetPresenter([this](const QString &, const QString &text) { Shown << text; });
    }
    ~ErrorRecorder() { ErrorBox::SetPresenter(nullptr); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    QStringList Shown;
};
