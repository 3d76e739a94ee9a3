// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include "ErrorText.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

namespace ErrorBox {
namespace {

// The boxes open now, innermost last.
QList<QPointer<QMessageBox>> &openBoxes()
{
    static QList<QPointer<QMessageBox>> boxes;
    return boxes;
}

void showModalBox(const QString &caption, const QString &text)
{
    // The parent is the active window, or none when no window of the program is active.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    openBoxes().append(&box);
    // Runs a nested event loop, so another show() can open a second box before this one returns;
    // that is why openBoxes() holds a list.
    box.exec();
    openBoxes().removeAll(&box);
}

Presenter &currentPresenter()
{
    static Presenter presenter = showModalBox;
    return presenter;
}

}

QString messageText(const QString &message)
{
    return QString::fromStdString(errorBoxText(message.toStdString()));
}

void writeToStandardError(const QString &caption, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
    std::fflush(stderr);
}

void setPresenter(Presenter presenter)
{
    // An empty presenter brings back the modal box, so show() has a function to call even after
    // setPresenter(nullptr).
    currentPresenter() = presenter ? std::move(presenter) : Presenter(showModalBox);
}

void closeOpenBoxes()
{
    // Innermost first: each box's own event loop then ends in turn.
    const QList<QPointer<QMessageBox>> boxes = openBoxes();
    // Walks a copy, since boxes leave the shared list as their exec() returns; a box destroyed
    // meanwhile reads as null and is skipped.
    for (auto box = boxes.crbegin(); box != boxes.crend(); ++box)
        if (*box)
            (*box)->done(QMessageBox::Ok);
}

void show(const QString &message)
{
    currentPresenter()(QString::fromStdString(applicationTitle(QCoreApplication::applicationFilePath().toStdString())),
                       messageText(message));
}

}
