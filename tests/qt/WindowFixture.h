// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartView.h"
#include "ErrorRecorder.h"
#include "LinkIndicator.h"
#include "MainWindow.h"
#include "PortSelector.h"
#include "SessionDriver.h"
#include "SettingsFile.h"
#include "SpeedSelector.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A session with its settings file in a temporary folder and the ports it is
// given; and its window, shown headless, with every error it shows recorded.
class WindowFixture
{
public:
    QTemporaryDir dir;
    ErrorRecorder errors;
    std::vector<ListedPort> ports{{"COM1", ""}};
    // Makes the serial device of each new session; empty: the system's.
    std::function<std::unique_ptr<SerialDevice>()> newSerialDevice;
    std::unique_ptr<SessionDriver> session;
    std::unique_ptr<MainWindow> window; // gone before its session

    // The window's controls, found by their names.
    LinkIndicator *indicator = nullptr;
    QPushButton *connectButton = nullptr;
    QCheckBox *testSignalBox = nullptr;
    PortSelector *portSelector = nullptr;
    SpeedSelector *speedSelector = nullptr;
    QLabel *oldestSampleLabel = nullptr;
    QLabel *newestSampleLabel = nullptr;
    ChartView *chart = nullptr;

    QString settingsPath() const { return dir.filePath(QLatin1String(LinkSettings::FileName)); }

    // A new session in place of the last one, without a window.
    void startSession()
    {
        window.reset();
        session.reset();
        session = std::make_unique<SessionDriver>(
            SessionDriver::Environment{settingsPath(), newSerialDevice ? newSerialDevice() : nullptr, [this] { return ports; }});
    }

    // A new session and its window in place of the last ones.
    void start()
    {
        startSession();
        window = std::make_unique<MainWindow>(session.get());
        indicator = find<LinkIndicator>("linkIndicator");
        connectButton = find<QPushButton>("connectButton");
        testSignalBox = find<QCheckBox>("testSignalBox");
        portSelector = find<PortSelector>("portSelector");
        speedSelector = find<SpeedSelector>("speedSelector");
        oldestSampleLabel = find<QLabel>("oldestSampleLabel");
        newestSampleLabel = find<QLabel>("newestSampleLabel");
        chart = find<ChartView>("chart");
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // The points the chart draws for the trace named name.
    const int32_t *drawnPoints(const QString &name) const
    {
        for (int trace = 0; trace < chart->traceCount(); ++trace)
            if (chart->traceName(trace) == name)
                return chart->points(trace);
        qFatal("the chart has no trace %s", qPrintable(name));
    }

    template <typename T>
    T *find(const char *name) const
    {
        auto *child = window->findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("the window has no %s", name);
        return child;
    }
};
