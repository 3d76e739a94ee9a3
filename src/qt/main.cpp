// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"
#include "SessionDriver.h"
#include "SettingsLocation.h"
#include "PortWatch.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(DVOJSTOPA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(DVOJSTOPA_APP_ID), QIcon(QStringLiteral(":/dvojstopa/icon-48.png"))));
    // Ending the session or Ctrl+C closes the window as its close button
    // does, and ends the program even when the settings cannot be saved.
    TerminationSignals termination;

    // The port list follows the system's ports as they come and go.
    PortWatch ports;
    SessionDriver session({SettingsLocation::filePath(QStringLiteral(DVOJSTOPA_INSTALL_BINDIR)), nullptr,
                           [&ports] { return ports.list(); }});
    QObject::connect(&ports, &PortWatch::changed, &session, &SessionDriver::systemPortsChanged);
    MainWindow window(&session);
    QObject::connect(&termination, &TerminationSignals::received, &window, &MainWindow::closeUnattended);
    window.show();
    return application.exec();
}
