// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTimer>

class QSocketNotifier;

// What the serial link needs of a serial device. Every operation that can
// fail returns 0 on success or the operating system's error code.
class SerialDevice : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens port for exclusive reading and writing, raw, and drops whatever
    // was received before.
    virtual int open(const QString &port) = 0;
    // Speed, 8 data bits, no parity, 1 stop bit, no flow control.
    virtual int setLine(int32_t bitsPerSecond) = 0;
    virtual int setDtr(bool on) = 0;
    virtual int setRts(bool on) = 0;
    // Drops whatever waits to be read or written.
    virtual int purge() = 0;
    virtual qint64 bytesWaiting() const = 0;
    // Reads what is there, up to max bytes, without waiting; -1 on failure.
    virtual qint64 read(char *data, qint64 max) = 0;
    virtual void close() = 0;

signals:
    // Bytes wait to be read.
    void dataWaiting();
    // The open device stopped working (it vanished, or a read failed). Said
    // once per opening, from the event loop, never from inside a call above.
    void failed(int code);
};

// A serial device on Qt Serial Port.
//
// Bytes that trickle in are taken in batches: after a read that found less
// than PauseBelowBytes, the device stops watching the line for PauseMs, so a
// sender's 1 ms writes wake the program fifty times a second instead of a
// thousand. At the fastest speed offered that holds back 512 bytes, far less
// than the system's 4 KiB input buffer; a large read never pauses, so a fast
// sender is read as fast as it writes.
class QtSerialDevice : public SerialDevice
{
    Q_OBJECT

public:
    static constexpr int PauseMs = 20;
    static constexpr qint64 PauseBelowBytes = 1024;

    explicit QtSerialDevice(QObject *parent = nullptr);

    int open(const QString &port) override;
    int setLine(int32_t bitsPerSecond) override;
    int setDtr(bool on) override;
    int setRts(bool on) override;
    int purge() override;
    qint64 bytesWaiting() const override;
    qint64 read(char *data, qint64 max) override;
    void close() override;

private:
    int lastError(int savedErrno);
    void findReadNotifier();
    void handlePortError(QSerialPort::SerialPortError error);
    void handleReadyRead();
    void resume();

    QSerialPort m_port;
    QPointer<QSocketNotifier> m_readNotifier; // the port's own watch on the line
    QTimer m_resumeTimer;
    bool m_failureSaid = false;
    bool m_notifierMissingSaid = false;
    quint64 m_opening = 0;
};
