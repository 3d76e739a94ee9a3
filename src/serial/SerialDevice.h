#pragma once

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTimer>

class QSocketNotifier;

// What the serial port component needs of a serial device. Every operation
// that can fail returns 0 on success or the operating system's error code.
class TSerialDevice : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens port for exclusive reading and writing, raw, and drops whatever
    // was received before.
    virtual int Open(const QString &port) = 0;
    // Speed, 8 data bits, no parity, 1 stop bit, no flow control.
    virtual int SetLine(int32_t bitsPerSecond) = 0;
    virtual int SetDtr(bool on) = 0;
    virtual int SetRts(bool on) = 0;
    // Drops whatever waits to be read or written.
    virtual int Purge() = 0;
    virtual qint64 BytesWaiting() const = 0;
    // Reads what is there, up to max bytes, without waiting.
    virtual qint64 Read(char *data, qint64 max) = 0;
    virtual void Close() = 0;

signals:
    // Bytes wait to be read.
    void DataWaiting();
    // The open device stopped working (it vanished, or a read failed). Said
    // once per opening, from the event loop, never from inside a call above.
    void Failed(int code);
};

// A serial device on Qt Serial Port.
//
// Bytes that trickle in are taken in batches: after a read that found less
// than PauseBelowBytes, the device stops watching the line for PauseMs, so a
// sender's 1 ms writes wake the program fifty times a second instead of a
// thousand. At the fastest speed offered that holds back 512 bytes, far less
// than the system's 4 KiB input buffer; a large read never pauses, so a fast
// sender is read as fast as it writes.
class TQtSerialDevice : public TSerialDevice
{
    Q_OBJECT

public:
    static constexpr int PauseMs = 20;
    static constexpr qint64 PauseBelowBytes = 1024;

    explicit TQtSerialDevice(QObject *parent = nullptr);

    int Open(const QString &port) override;
    int SetLine(int32_t bitsPerSecond) override;
    int SetDtr(bool on) override;
    int SetRts(bool on) override;
    int Purge() override;
    qint64 BytesWaiting() const override;
    qint64 Read(char *data, qint64 max) override;
    void Close() override;

private:
    int LastError(int savedErrno);
    void OnPortError(QSerialPort::SerialPortError error);
    void OnReadyRead();
    void Resume();

    QSerialPort Port;
    QPointer<QSocketNotifier> ReadNotifier; // the port's own watch on the line
    QTimer ResumeTimer;
    bool FailureSaid = false;
    quint64 Opening = 0;
};
