// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "ListedPort.h"
#include "PosixFileStore.h"
#include "SampleHistory.h"
#include "SerialDevice.h"
#include "Session.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// The session in the Qt event loop: it keeps the session's deadline with one
// timer and says what the session tells as signals. The window is its view.
//
// An operation that fails returns false, and errorString() says why; a link
// that fails by itself says so through linkFailed().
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
        // Lists the serial ports (SystemPorts::list); empty: none.
        std::function<std::vector<ListedPort>()> listPorts;
    };

    // Reads the port and speed from the settings file; the link stays closed.
    explicit SessionDriver(Environment environment, QObject *parent = nullptr);
    ~SessionDriver() override;

    const SampleHistory &history() const { return m_session->history(); }
    QString port() const { return QString::fromStdString(m_session->port()); }
    BaudRate baudRate() const { return m_session->baudRate(); }
    bool isLinkOpen() const { return m_session->isLinkOpen(); }
    bool isTestSignalRunning() const { return m_session->isTestSignalRunning(); }
    // The serial ports the user may pick from.
    std::vector<ListedPort> ports() const { return m_session->ports(); }

    // The session's operations (see Session).
    bool toggleLink();
    bool choosePort(const QString &port);
    bool chooseBaudRate(BaudRate rate);
    bool closeLinkAndSaveSettings();
    bool setTestSignalRunning(bool running);
    bool feedTestSample();

    QString errorString() const { return m_errorString; }

signals:
    // The link opened (its modem lines set) or closed.
    void linkStateChanged(bool open);
    // The history changed and is to be drawn now.
    void redrawDue();
    // The open link failed by itself and was closed; message says why.
    void linkFailed(const QString &message);

private:
    class Observer;

    bool result(bool succeeded);
    void setTimer();
    void advance();

    PosixFileStore m_files;
    std::unique_ptr<SerialDevice> m_device;
    QElapsedTimer m_clock;
    QTimer m_timer; // at the session's deadline
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<Session> m_session; // gone before its device
    QString m_errorString;
};
