// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartView.h"
#include "ErrorRecorder.h"
#include "LinkIndicator.h"
#include "LinkSettings.h"
#include "MainWindow.h"
#include "PortSelector.h"
#include "SerialLink.h"
#include "SpeedSelector.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// The main window, shown headless, with its settings file in a temporary
// folder, the ports it is given, and every error it shows recorded.
class WindowFixture
{
public:
    QTemporaryDir dir;
    ErrorRecorder errors;
    QStringList ports{QStringLiteral("COM1")};
    // Set this and listPorts before start(), which hands copies of both to the new window.
    std::function<SerialDevice *()> newSerialDevice;
    std::function<QStringList()> listPorts; // empty: ports
    // Declared after dir, errors and ports, so it is destroyed before them: the window's port list
    // may read ports through this fixture.
    std::unique_ptr<MainWindow> window;

    // The window's controls, found by their names.
    LinkIndicator *indicator = nullptr;
    QPushButton *connectButton = nullptr;
    QCheckBox *testSignalBox = nullptr;
    QTimer *testTimer = nullptr;
    PortSelector *portSelector = nullptr;
    SpeedSelector *speedSelector = nullptr;
    QLabel *oldestSampleLabel = nullptr;
    QLabel *newestSampleLabel = nullptr;

    QString settingsPath() const { return dir.filePath(QLatin1String(LinkSettings::FileName)); }

    MainWindow::Environment environment()
    {
        MainWindow::Environment environment;
        environment.settingsPath = settingsPath();
        // The fallback captures the fixture, not the list, so a change to ports after start()
        // shows at the window's next listing.
        environment.listPorts = listPorts ? listPorts : [this] { return ports; };
        environment.newSerialDevice = newSerialDevice;
        return environment;
    }

    // Starts a new window in place of the last one.
    void start()
    {
        // Without this, make_unique would build the new window while the old one still lived, both
        // on the same settings path.
        window.reset();
        window = std::make_unique<MainWindow>(environment());
        // The controls die with their window, so each start must look them up again; pointers a
        // test kept from before dangle.
        indicator = find<LinkIndicator>("linkIndicator");
        connectButton = find<QPushButton>("connectButton");
        testSignalBox = find<QCheckBox>("testSignalBox");
        testTimer = find<QTimer>("testTimer");
        portSelector = find<PortSelector>("portSelector");
        speedSelector = find<SpeedSelector>("speedSelector");
        oldestSampleLabel = find<QLabel>("oldestSampleLabel");
        newestSampleLabel = find<QLabel>("newestSampleLabel");
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window, so tests that send keys depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Valid only after start(), as window is null until then.
    SerialLink *link() const { return window->link(); }
    const SampleHistory &history() const { return window->history(); }

    // The points the chart draws for the trace named name.
    const int32_t *drawnPoints(const QString &name) const
    {
        const ChartView *chart = window->chart();
        for (int trace = 0; trace < chart->traceCount(); ++trace)
            if (chart->traceName(trace) == name)
                return chart->points(trace);
        // qFatal ends the process, so no path falls off the end without a value.
        qFatal("the chart has no trace %s", qPrintable(name));
    }

    template <typename T>
    T *find(const char *name) const
    {
        // Searches all descendants and matches type as well as object name, so a right name on
        // another type also ends in qFatal.
        auto *child = window->findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("the window has no %s", name);
        return child;
    }
};
