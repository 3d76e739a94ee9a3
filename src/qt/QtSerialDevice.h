// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTimer>

class QSocketNotifier;

// What the serial link needs of a serial device. An operation that fails
// returns false, and errorCode() is then the operating system's code.
class SerialDevice : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens port for exclusive reading and writing, raw, and drops whatever
    // was received before.
    virtual bool open(const QString &port) = 0;
    // Speed, 8 data bits, no parity, 1 stop bit, no flow control.
    virtual bool setLine(int32_t bitsPerSecond) = 0;
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;
    // Drops whatever waits to be read or written.
    virtual bool purge() = 0;
    // Reads what is there, up to max bytes, without waiting; -1 on failure.
    virtual qint64 read(char *data, qint64 max) = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual void close() = 0;

    // The system's code of the last failure.
    int errorCode() const { return m_errorCode; }

signals:
    // Bytes wait to be read.
    void readyRead();
    // The open device stopped working (it vanished, or a read failed). Said
    // once per opening, from the event loop, never from inside a call above.
    void failed(int code);

protected:
    // Keeps code as the last failure's and returns false, for a failed operation.
    bool fail(int code)
    {
        m_errorCode = code;
        return false;
    }

private:
    int m_errorCode = 0;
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

    bool open(const QString &port) override;
    bool setLine(int32_t bitsPerSecond) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    bool purge() override;
    qint64 read(char *data, qint64 max) override;
    qint64 bytesAvailable() const override;
    void close() override;

private:
    // Runs a call of the port that sets errno when it fails; false, with the
    // failure's code kept, when it did.
    template <typename Call>
    bool attempt(Call call);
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
