// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"

#include <QByteArray>
#include <QObject>
#include <stdexcept>

class SerialDevice;

// An error of the serial link: the failed step's text followed by
// " (win error code: %d)" with the operating system's error code.
class SerialLinkError : public std::runtime_error
{
public:
    SerialLinkError(const char *step, int code);
};

// The serial link. It only listens: the line runs at the chosen speed with
// 8 data bits, no parity, 1 stop bit and no flow control, and received bytes
// are announced, on the thread that runs the event loop, with the count of
// bytes waiting. Opening takes the device for this program alone.
//
// The operations that the user starts (open, close, a new port or speed)
// throw SerialLinkError. A link that fails by itself (the device vanished, a
// read failed) is closed and says why through failed(). Receivers of the
// signals must not throw.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int32_t DefaultCustomBaudRate = 9600;

    // Takes ownership of device; without one the link uses Qt Serial Port.
    explicit SerialLink(SerialDevice *device = nullptr, QObject *parent = nullptr);
    ~SerialLink() override;

    QString port() const { return m_port; }
    // A new name on an open link closes it and opens it again on the new
    // port; the same name (letter case counts) changes nothing.
    void setPort(const QString &port);

    BaudRate baudRate() const { return m_baudRate; }
    // On an open link the new speed is set at once; the value is kept even
    // when the port refuses it.
    void setBaudRate(BaudRate rate);

    bool isOpen() const { return m_open; }
    // true opens a closed link, false closes an open one; otherwise nothing.
    void setOpen(bool open);

    // Modem control lines; a device that has none ignores them.
    void setDtr(bool on);
    void setRts(bool on);

    // Reads up to count bytes into buffer without waiting; buffer ends up as
    // long as what was read, and reuses its storage. A read that fails
    // leaves buffer empty and fails the link.
    void read(QByteArray &buffer, int count);

    // Closes the open link without purging (the device may be gone), then
    // says closed() and failed(message).
    void fail(const QString &message);

signals:
    void opened();
    void closed();
    // count bytes wait to be read.
    void bytesWaiting(int count);
    // The open link failed by itself and was closed; message says why.
    void failed(const QString &message);

private:
    void open();
    void close();
    void applyLine();
    void setLineSignal(int (SerialDevice::*set)(bool), bool on);
    void handleDataWaiting();

    SerialDevice *m_device;
    QString m_port;
    BaudRate m_baudRate = br9600;
    int32_t m_customBaudRate = DefaultCustomBaudRate; // the line speed of brCustom
    bool m_open = false;
};
