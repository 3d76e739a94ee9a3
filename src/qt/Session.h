// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "PosixFileStore.h"
#include "SampleHistory.h"
#include "TestSignal.h"

#include <QObject>
#include <functional>

class QTimer;
class SerialDevice;
class SerialLink;

// What the window shows and the user drives: the serial link with its
// settings file, the test signal, the sample history they feed, and when the
// history is to be drawn. The window is its view.
//
// An operation that fails returns false, and errorString() says why; a link
// that fails by itself says so through linkFailed().
class Session : public QObject
{
    Q_OBJECT

public:
    // Received bytes are due to be drawn within this time while the test
    // signal is off; while it runs, its ticks draw them.
    static constexpr int ReceivedRedrawMs = 100;

    // What the session takes from its surroundings; tests put their own in.
    struct Environment
    {
        // The settings file.
        QString settingsPath;
        // Makes the serial device of the link; empty: Qt Serial Port.
        std::function<SerialDevice *()> newSerialDevice;
        // Lists the serial ports; empty: the system's.
        std::function<QStringList()> listPorts;
    };

    // Reads the port and speed from the settings file; the link stays closed.
    explicit Session(Environment environment, QObject *parent = nullptr);

    const SampleHistory &history() const { return m_history; }
    QString port() const;
    BaudRate baudRate() const;
    bool isLinkOpen() const;
    bool isTestSignalRunning() const;
    // The serial ports the user may pick from.
    QStringList ports() const;

    // Opens a closed link, closes an open one.
    bool toggleLink();
    // Applies the choice to the link (an open link is reopened on a new
    // port, or set to the new speed), then closes the link and saves the
    // port and speed. A choice the link refuses is kept but not saved.
    bool choosePort(const QString &port);
    bool chooseBaudRate(BaudRate rate);
    // Closes the link, then writes the port and speed into the settings file.
    bool closeLinkAndSaveSettings();
    // Starts or stops the test signal's ticks.
    void setTestSignalRunning(bool running);
    // Takes in the next test byte and has the history drawn, as a tick does.
    void feedTestSample();

    QString errorString() const { return m_errorString; }

signals:
    // The link opened (its modem lines set) or closed.
    void linkStateChanged(bool open);
    // The history changed and is to be drawn now.
    void redrawDue();
    // The open link failed by itself and was closed; message says why.
    void linkFailed(const QString &message);

private:
    bool failed(const QString &message);
    void takeReceived(const QByteArray &bytes);
    void redrawReceivedSoon();
    void redrawReceived();
    void emitRedrawDue();

    Environment m_environment;
    PosixFileStore m_fileStore;
    SampleHistory m_history;
    TestSignal m_testSignal;
    SerialLink *m_link = nullptr;
    QTimer *m_testTimer = nullptr;
    QTimer *m_receivedRedrawTimer = nullptr;
    bool m_receivedSinceRedraw = false;
    QString m_errorString;
};
