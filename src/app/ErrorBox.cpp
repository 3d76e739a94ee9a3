/*
 * Turns an escaped exception into a caption and a text and hands both to the current presenter, a
 * modal box unless SetPresenter has put another in its place. HandleException ends the path of an
 * error: what fails while it is being shown is only logged.
 */
#include "ErrorBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QtDebug>
#include <stdexcept>

namespace ErrorBox {
namespace {

void ShowModalBox(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // exec() runs an event loop of its own, so timers and other events are still handled while the
    // box is open.
    box.exec();
}

Presenter &CurrentPresenter()
{
    static Presenter presenter = ShowModalBox;
    return presenter;
}

QString MessageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}

QString MessageText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString ApplicationTitle(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName().section(QLatin1Char('.'), 0, 0);
    if (name.isEmpty())
        return name;
    // "dvojStopa.exe" is cut to "dvojStopa" above and becomes "Dvojstopa" here.
    return name.left(1).toUpper() + name.mid(1).toLower();
}

void SetPresenter(Presenter presenter)
{
    // An empty presenter brings the modal box back, so HandleException never calls an empty
    // function.
    CurrentPresenter() = presenter ? std::move(presenter) : Presenter(ShowModalBox);
}

void HandleException(std::exception_ptr error) noexcept
{
    try {
        const QString caption = ApplicationTitle(QCoreApplication::applicationFilePath());
        CurrentPresenter()(caption, MessageText(MessageOf(error)));
    } catch (...) {
        // The error box itself failed (no memory, say): nothing is left to
        // show it with, and the event loop must go on.
        qCritical("Dvojstopa: an error could not be shown");
    }
}

}
