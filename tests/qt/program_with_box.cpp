// SPDX-License-Identifier: GPL-3.0-or-later
// The program as main builds it, brought to where an error box is open, for
// the termination signal test: whatever is open, a signal ends it.
//
// usage: program_with_box SETTINGS_FILE SCENARIO
//   failed-open    the connect button pressed on a port that does not open
//   refused-close  the window closed while its settings cannot be saved
//   other-window   the connect button pressed while a window that is none
//                  of the program's widgets has the focus: the box has no parent
//   menu           the chart's menu open, and no box
// Says "box: TEXT" on standard output when an error box shows ("box without
// parent: TEXT" for a box of no window), "menu" when the menu does.
#include "ChartView.h"
#include "MainWindow.h"
#include "SessionDriver.h"
#include "PortWatch.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {
// Tells the test what shows, once it shows.
class ShowReporter : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                std::printf("box%s: %s\n", box->parentWidget() ? "" : " without parent", qUtf8Printable(box->text()));
            else if (qobject_cast<QMenu *>(watched))
                std::printf("menu\n");
            std::fflush(stdout);
        }
        return false;
    }
};
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: program_with_box SETTINGS_FILE SCENARIO\n");
        return 2;
    }
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    TerminationSignals termination;
    PortWatch ports;
    SessionDriver session({QString::fromLocal8Bit(argv[1]), nullptr, [&ports] { return ports.list(); }});
    MainWindow window(&session);
    QObject::connect(&termination, &TerminationSignals::received, &window, &MainWindow::closeUnattended);
    ShowReporter reporter;
    application.installEventFilter(&reporter);
    window.show();

    auto *connectButton = window.findChild<QPushButton *>(QStringLiteral("connectButton"));
    QWindow other;
    if (scenario == QLatin1String("failed-open") || scenario == QLatin1String("refused-close")) {
        // Once the window is active, so that the box is its own.
        const bool close = scenario == QLatin1String("refused-close");
        auto *poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, connectButton, [&window, poll, connectButton, close] {
            if (QApplication::activeWindow() != &window)
                return;
            poll->stop();
            if (close)
                window.close();
            else
                connectButton->click();
        });
        poll->start(10);
    } else if (scenario == QLatin1String("other-window")) {
        other.show();
        other.requestActivate();
        // Pressed once the other window has the focus, so that the program
        // has no active window of its own to give the box.
        auto *poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, connectButton, [&other, poll, connectButton] {
            if (QGuiApplication::focusWindow() != &other || QApplication::activeWindow())
                return;
            poll->stop();
            // The other window goes once the box is there, as another
            // program's would, not keeping this one alive.
            QTimer::singleShot(0, &other, &QWindow::hide);
            connectButton->click();
        });
        poll->start(10);
    } else if (scenario == QLatin1String("menu")) {
        auto *chart = window.findChild<ChartView *>(QStringLiteral("chart"));
        QTimer::singleShot(0, chart, [chart] { emit chart->menuRequested(chart->mapToGlobal(chart->rect().center())); });
    } else {
        std::fprintf(stderr, "program_with_box: no scenario %s\n", argv[2]);
        return 2;
    }
    return application.exec();
}
