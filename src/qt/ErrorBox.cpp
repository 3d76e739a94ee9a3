// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include "ErrorText.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

namespace ErrorBox {
namespace {

void showModalBox(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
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

QString applicationTitle(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName().section(QLatin1Char('.'), 0, 0);
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

void writeToStandardError(const QString &caption, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
    std::fflush(stderr);
}

void setPresenter(Presenter presenter)
{
    currentPresenter() = presenter ? std::move(presenter) : Presenter(showModalBox);
}

void show(const QString &message)
{
    currentPresenter()(applicationTitle(QCoreApplication::applicationFilePath()), messageText(message));
}

}
