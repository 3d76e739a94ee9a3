// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window to a PNG for the README: as it stands after
// start-up, or with the test signal running for a number of ticks, and then
// the chart zoomed out by a number of wheel notches at its right end (the
// picture of a look back through the history). The port
// list and settings are staged, so the picture looks as it would beside a
// plugged-in board.
#include "ChartView.h"
#include "LinkSettings.h"
#include "MainWindow.h"
#include "PosixFileStore.h"
#include "SessionDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [TICKS [NOTCHES]]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QLatin1String(LinkSettings::FileName));
    PosixFileStore store;
    if (!LinkSettings{"/dev/ttyUSB0", BaudRate::Baud115200}.write(store, settingsPath.toStdString()))
        return 1;
    SessionDriver session({settingsPath, nullptr, [] { return std::vector<ListedPort>{{"/dev/ttyUSB0", ""}, {"/dev/ttyACM0", ""}}; }});
    MainWindow window(&session);
    window.show();
    const int ticks = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    auto *testSignalBox = window.findChild<QCheckBox *>(QStringLiteral("testSignalBox"));
    testSignalBox->blockSignals(true); // checked for the picture; the ticks come from here
    testSignalBox->setChecked(ticks > 0);
    testSignalBox->blockSignals(false);
    for (int i = 0; i < ticks; ++i)
        session.feedTestSample();
    const int notches = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    auto *chart = window.findChild<ChartView *>(QStringLiteral("chart"));
    const QPoint rightEnd(chart->plotArea().right(), chart->plotArea().center().y());
    for (int i = 0; i < notches; ++i) {
        QWheelEvent wheel(QPointF(rightEnd), QPointF(chart->mapToGlobal(rightEnd)), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
    }
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
