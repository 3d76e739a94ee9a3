// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "SerialDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What a serial link tells the one who listens to it.
class SerialLinkListener
{
public:
    // The link is open and its modem lines are set.
    virtual void linkOpened() = 0;
    // The open link was closed, by a call or because it failed.
    virtual void linkClosed() = 0;
    // Bytes read from the line, in order; data is valid during the call only.
    virtual void bytesReceived(const uint8_t *data, size_t size) = 0;
    // The open link failed by itself and was closed (linkClosed came
    // first); message says why. Said from the event loop, never from inside
    // a call of the link.
    virtual void linkFailed(const std::string &message) = 0;

protected:
    ~SerialLinkListener() = default;
};

// The serial link over a serial device. It only listens: the line runs at
// the chosen speed with 8 data bits, no parity, 1 stop bit and no flow
// control; after each opening DTR is raised and RTS dropped. Received bytes
// are handed on, in order, as the device hands them over. Opening takes the
// device for this program alone.
//
// An operation that fails returns false, and errorString() says why: the
// failed step's text followed by " (win error code: %d)" with the system's
// error code. A link that fails by itself (the device vanished, a read
// failed) is closed and says why through its listener.
class SerialLink : private SerialDeviceListener
{
public:
    // The line speed of BaudRate::Custom.
    static constexpr int32_t CustomBaudRate = 9600;

    // The link listens to device from now on; both outlive the link.
    SerialLink(SerialDevice &device, SerialLinkListener &listener);
    // Releases an open device without telling the listener.
    ~SerialLink();
    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    // The port that is open, or that the next opening opens.
    const std::string &port() const { return m_port; }
    // A new name on an open link closes it and opens it again on the new
    // port; the same name (letter case counts) changes nothing. When the
    // close fails the link is closed and keeps the old name; when the new
    // port cannot be opened the link is closed and keeps the new name.
    bool setPort(const std::string &port);

    BaudRate baudRate() const { return m_baudRate; }
    // On an open link the new speed is set at once; the value is kept even
    // when the port refuses it, and the link stays open then.
    bool setBaudRate(BaudRate rate);

    bool isOpen() const { return m_open; }
    // true opens a closed link, false closes an open one; otherwise nothing.
    // An opening whose modem lines cannot be set is closed again and fails
    // (a device without modem lines sets them without failing). Closing
    // first takes in what the system already holds, then drops what is
    // still on its way, and releases the device even when that drop fails:
    // the link is closed then, and the call fails with the drop's error.
    bool setOpen(bool open);

    // The open port went away (the system no longer lists it): the device
    // is released at once, and the listener told, as a failure with
    // message, after linkClosed. Nothing on a closed link. To be called
    // from the event loop.
    void lose(const std::string &message);

    const std::string &errorString() const { return m_errorString; }

private:
    void bytesReceived(const uint8_t *data, size_t size) override;
    void deviceFailed(int code) override;

    bool open();
    bool close();
    bool applyLine();
    bool setModemLines();
    bool stepFailed(const char *step, int code);

    SerialDevice &m_device;
    SerialLinkListener &m_listener;
    std::string m_port;
    BaudRate m_baudRate = BaudRate::Baud9600;
    bool m_open = false;
    std::string m_errorString;
};
