// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"

#include <QByteArray>
#include <QObject>

class SerialDevice;

// The serial link. It only listens: the line runs at the chosen speed with
// 8 data bits, no parity, 1 stop bit and no flow control; after each opening
// DTR is raised and RTS dropped. Received bytes are handed on, in order, as
// they are read. Opening takes the device for this program alone.
//
// An operation that fails returns false, and errorString() says why: the
// failed step's text followed by " (win error code: %d)" with the operating
// system's error code. A link that fails by itself (the device vanished, a
// read failed) is closed and says why through failed().
class SerialLink : public QObject
{
    Q_OBJECT

public:
    // The line speed of BaudRate::Custom.
    static constexpr int32_t CustomBaudRate = 9600;

    // Takes ownership of device; without one the link uses Qt Serial Port.
    explicit SerialLink(SerialDevice *device = nullptr, QObject *parent = nullptr);
    ~SerialLink() override;

    QString port() const { return m_port; }
    // A new name on an open link closes it and opens it again on the new
    // port; the same name (letter case counts) changes nothing.
    bool setPort(const QString &port);

    BaudRate baudRate() const { return m_baudRate; }
    // On an open link the new speed is set at once; the value is kept even
    // when the port refuses it.
    bool setBaudRate(BaudRate rate);

    bool isOpen() const { return m_open; }
    // true opens a closed link, false closes an open one; otherwise nothing.
    // An opening whose modem lines cannot be set leaves the link open, but
    // fails without saying opened().
    bool setOpen(bool open);

    QString errorString() const { return m_errorString; }

signals:
    // The link is open and its modem lines are set.
    void opened();
    void closed();
    // Bytes read from the line, in order; the array is reused by the next
    // read, so a receiver that keeps them takes a copy.
    void received(const QByteArray &bytes);
    // The open link failed by itself and was closed; message says why.
    void failed(const QString &message);

private:
    bool open();
    bool close();
    bool applyLine();
    bool setModemLines();
    bool stepFailed(const char *step, int code);
    void readWaiting();
    void fail(const QString &message);

    SerialDevice *m_device;
    QString m_port;
    BaudRate m_baudRate = BaudRate::Baud9600;
    bool m_open = false;
    QString m_errorString;
    QByteArray m_buffer; // reused by every read
};
