// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SerialDevice.h"
#include "TerminalPort.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <string>
#include <vector>

// A serial port of the system (a TerminalPort, which opens, locks, sets and
// reads it), read from the event loop: a notifier watches its descriptor,
// and a timer ends each pause of the reading (SerialDevice::pausesAfterRead).
class QtSerialDevice : public QObject, public SerialDevice
{
    Q_OBJECT

public:
    explicit QtSerialDevice(QObject *parent = nullptr);
    // Keeping lock files in lockFolders instead of the system's.
    explicit QtSerialDevice(std::vector<std::string> lockFolders, QObject *parent = nullptr);
    ~QtSerialDevice() override;

    bool open(const std::string &port) override;
    bool setLine(int32_t bitsPerSecond) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    void receivePending() override;
    bool purge() override;
    void close() override;

    // Our lock file while the port is open; empty when no lock folder took one.
    const std::string &lockFilePath() const { return m_port.lockFilePath(); }

private:
    bool answer(bool done);
    size_t readWaiting();
    void readAndPace();
    void failLater(int code);

    TerminalPort m_port;
    QSocketNotifier m_readNotifier{QSocketNotifier::Read};
    QTimer m_resumeTimer;
    bool m_failureSaid = false;
    quint64 m_opening = 0; // counts openings and closes, so that nothing reaches a later opening
};
