// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "ListedPort.h"
#include "PosixFileStore.h"
#include "QtWindowPlatform.h"
#include "SampleHistory.h"
#include "SerialDevice.h"
#include "WindowModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// The window's model and its session in the Qt event loop: it keeps the
// model's deadline with one timer and says what the model tells as
// signals. The window is its view.
//
// An operation that fails returns false, and errorString() says why; a link
// that fails by itself says so through linkFailed(), and a recording that
// stops by itself through fileFailed(). The work with files (recording,
// opening a recording, CSV, their progress and what the close does to
// them) is the model's (FileWork), over the platform here.
class SessionDriver : public QObject
{
    Q_OBJECT

public:
    // What the session takes from its surroundings; tests put their own in.
    struct Environment
    {
        // The settings file.
        QString settingsPath;
        // The serial device of the link; empty: the system's serial port.
        std::unique_ptr<SerialDevice> device;
        // Lists the serial ports (PortWatch::list); empty: none.
        std::function<std::vector<ListedPort>()> listPorts;
    };

    // Reads the port and speed from the settings file; the link stays closed.
    explicit SessionDriver(Environment environment, QObject *parent = nullptr);
    ~SessionDriver() override;

    // What the window shows.
    const WindowModel &model() const { return *m_model; }
    // The view of the kept history the chart shows and moves.
    HistoryView &historyView() { return m_model->historyView(); }
    // The files, dialogs and progress of the window (the dialogs and the
    // progress stand over the window set there).
    QtWindowPlatform &platform() { return m_platform; }
    // Recording, opening a recording and CSV, by path.
    FileWork &fileWork() { return m_model->fileWork(); }

    const SampleHistory &history() const { return session().history(); }
    QString port() const { return QString::fromStdString(session().port()); }
    BaudRate baudRate() const { return session().baudRate(); }
    bool isLinkOpen() const { return session().isLinkOpen(); }
    Session::LinkState linkState() const { return session().linkState(); }
    bool reconnects() const { return session().reconnects(); }
    bool isTestSignalRunning() const { return session().isTestSignalRunning(); }
    // The serial ports the user may pick from, the chosen one marked when
    // absent (Session::portEntries).
    std::vector<Session::PortEntry> portEntries() const { return session().portEntries(); }

    // The session's operations (see Session).
    bool toggleLink();
    bool choosePort(const QString &port);
    bool chooseBaudRate(BaudRate rate);
    bool closeLinkAndSaveSettings();
    bool setTestSignalRunning(bool running);
    bool feedTestSample();
    bool setReconnect(bool on);
    // The watch of the system's ports says they changed (PortWatch::changed).
    void systemPortsChanged();

    // The window's (see WindowModel).
    void setFrozen(bool frozen) { m_model->setFrozen(frozen); }
    bool isFrozen() const { return m_model->isFrozen(); }
    void setChartZoomed(bool zoomed) { m_model->setChartZoomed(zoomed); }
    bool runCommand(WindowModel::Command command) { return m_model->runCommand(command); }
    bool setTriggerSettings(const Trigger::Settings &settings) { return m_model->setTriggerSettings(settings); }
    bool stepTrigger(bool forward) { return m_model->stepTrigger(forward); }
    bool acceptsDrop() const { return m_model->acceptsDrop(); }
    bool openDroppedFile(const QString &path) { return m_model->openDroppedFile(path.toStdString()); }
    bool isRecording() const { return m_model->isRecording(); }
    bool isLoading() const { return m_model->isLoading(); }
    bool isSavingCsv() const { return m_model->fileWork().isSavingCsv(); }

    // The window's close (see WindowModel::requestClose); closeNow() with
    // no one to answer a box.
    WindowModel::CloseAnswer requestClose() { return m_model->requestClose(); }
    bool closeNow();

    QString errorString() const { return m_errorString; }

signals:
    // The link opened (its modem lines set) or closed.
    void linkStateChanged(bool open);
    // The history took in new samples, shown or not.
    void redrawDue();
    // The traces and range labels are to be drawn now (never while frozen).
    void pointsChanged();
    // The picture was frozen or released.
    void frozenChanged(bool frozen);
    // An entry of the chart's menu changed.
    void menuChanged();
    // The open link failed by itself and was closed; message says why.
    void linkFailed(const QString &message);
    // A recording started or stopped, or its size changed.
    void recordingChanged();
    // A recording stopped by itself; message says why.
    void fileFailed(const QString &message);
    // The model stopped the test signal (opening a recording).
    void testSignalChanged();
    // A load of a recording ended.
    void loadEnded();
    // The close that waited for the files may go on.
    void closeReady();
    // The port list is to be shown again (portEntries).
    void portListChanged();
    // The history ran short of memory and keeps less from now on (once a
    // history); message says how much.
    void memoryShort(const QString &message);
    // The rates under the chart changed (WindowModel::rateText).
    void rateChanged();

private:
    class Observer;

    const Session &session() const { return m_model->session(); }
    bool result(bool succeeded);
    void setTimer(std::optional<int64_t> delay);
    void advance();

    PosixFileStore m_files;
    QtWindowPlatform m_platform; // outlives the model
    std::unique_ptr<SerialDevice> m_device;
    QElapsedTimer m_clock;
    QTimer m_timer; // at the model's deadline
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<WindowModel> m_model; // gone before its device
    QString m_errorString;
};
