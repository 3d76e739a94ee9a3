// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SerialDevice.h"

#include <QLockFile>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

// A serial port of the system, a terminal device on its file descriptor,
// read from the event loop. A device without modem lines (a
// pseudo-terminal) takes DTR and RTS without failing.
//
// Opening takes the port for this program alone: the terminal refuses other
// openers, an advisory lock on the device refuses other openers that lock it
// (this program's other links among them), the superuser too, and a lock
// file tells the programs that keep to lock files ("LCK.." and the port's
// name in the lock folder, as Qt Serial Port has it) and is heeded.
//
// Bytes that trickle in are taken in batches: after a wakeup that read less
// than PauseBelowBytes, the device stops watching the line for PauseMs, so a
// sender's 1 ms writes wake the program fifty times a second instead of a
// thousand. At the fastest speed offered that holds back 512 bytes, far less
// than the system's 4 KiB input buffer; a large read never pauses, so a fast
// sender is read as fast as it writes. receivePending() takes in what a
// pause holds back.
class QtSerialDevice : public QObject, public SerialDevice
{
    Q_OBJECT

public:
    static constexpr int PauseMs = 20;
    static constexpr size_t PauseBelowBytes = 1024;

    explicit QtSerialDevice(QObject *parent = nullptr);
    ~QtSerialDevice() override;

    // The lock file of port; empty when no lock folder can be written.
    static QString lockFilePath(const std::string &port);

    bool open(const std::string &port) override;
    bool setLine(int32_t bitsPerSecond) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    void receivePending() override;
    bool purge() override;
    void close() override;

private:
    bool failWithErrno();
    bool prepareOpened(const std::string &port);
    bool setModemLine(int line, bool on);
    size_t readWaiting();
    bool isHungUp() const;
    void readAndPace();
    void failLater(int code);

    int m_fd = -1;
    std::unique_ptr<QLockFile> m_lockFile; // held while open
    QSocketNotifier m_readNotifier{QSocketNotifier::Read};
    QTimer m_resumeTimer;
    std::vector<uint8_t> m_buffer; // reused by every read
    bool m_failureSaid = false;
    quint64 m_opening = 0; // counts openings and closes, so that nothing reaches a later opening
};
