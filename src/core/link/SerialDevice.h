// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What an open serial device tells the one who listens to it.
class SerialDeviceListener
{
public:
    // Bytes read from the line, in order; data is valid during the call only.
    virtual void bytesReceived(const uint8_t *data, size_t size) = 0;
    // The open device stopped working (it vanished, or a read failed), with
    // the system's code. Said at most once per opening, from the event loop,
    // never from inside a call of the device.
    virtual void deviceFailed(int code) = 0;

protected:
    ~SerialDeviceListener() = default;
};

// A serial port of the platform, as the serial link drives it. An operation
// that fails returns false, and errorCode() is then the system's code. The
// device reads by itself while it is open and hands what it read to its
// listener from the event loop.
class SerialDevice
{
public:
    // How a device paces its reading of a line that trickles: after a read
    // that brought some bytes but fewer than ReadPauseBelowBytes, it reads
    // nothing for ReadPauseMs, so that a sender's 1 ms writes wake the
    // program fifty times a second instead of a thousand. At the fastest
    // speed offered a pause holds back 512 bytes, far less than the system's
    // input queue (4 KiB); a large read is followed by the next at once, so
    // a fast sender is read as fast as it writes. receivePending() takes in
    // what a pause holds back.
    static constexpr int ReadPauseMs = 20;
    static constexpr size_t ReadPauseBelowBytes = 1024;
    static constexpr bool pausesAfterRead(size_t bytesRead)
    {
        return bytesRead > 0 && bytesRead < ReadPauseBelowBytes;
    }

    virtual ~SerialDevice() = default;

    void setListener(SerialDeviceListener *listener) { m_listener = listener; }

    // Opens port for this program alone, raw, and drops whatever was
    // received before.
    virtual bool open(const std::string &port) = 0;
    // Speed, 8 data bits, no parity, 1 stop bit, no flow control.
    virtual bool setLine(int32_t bitsPerSecond) = 0;
    // A device that has no modem lines (a pseudo-terminal) succeeds: there
    // is nothing to set.
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;
    // Hands the listener, at once, whatever the system already holds for
    // reading; a device that reads everything as it comes has nothing to do.
    virtual void receivePending() {}
    // Drops whatever waits to be read or written.
    virtual bool purge() = 0;
    // Releases the device; after it, nothing more reaches the listener.
    virtual void close() = 0;

    // The system's code of the last failure.
    int errorCode() const { return m_errorCode; }

protected:
    SerialDeviceListener *listener() const { return m_listener; }

    // Keeps code as the last failure's and returns false, for a failed operation.
    bool fail(int code)
    {
        m_errorCode = code;
        return false;
    }

private:
    SerialDeviceListener *m_listener = nullptr;
    int m_errorCode = 0;
};
