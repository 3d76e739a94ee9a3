// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialLink.h"

#include "ErrorText.h"

namespace {
// Runs the device through its steps, keeps m_open true only while the link is fully set up, and
// turns a failed step into m_errorString. While the link is closed the setters just store their
// values, which open then applies. Failures the device reports by itself arrive through
// deviceFailed and end in lose, which tells the listener and leaves m_errorString alone.
const char *const OpenFailed = "Unable to open com port";
const char *const LineFailed = "SetCommState function failed";
const char *const SignalFailed = "EscapeCommFunction function failed";
const char *const PurgeFailed = "PurgeComm function failed";
const char *const ReadFailed = "ReadFile function failed";
}

SerialLink::SerialLink(SerialDevice &device, SerialLinkListener &listener)
    : m_device(device)
    , m_listener(listener)
{
    m_device.setListener(this);
}

SerialLink::~SerialLink()
{
    if (m_open)
        m_device.close();
    m_device.setListener(nullptr);
}

bool SerialLink::stepFailed(const char *step, int code)
{
    m_errorString = errorWithCode(step, code);
    return false;
}

bool SerialLink::setPort(const std::string &port)
{
    if (port == m_port)
        return true;
    const bool reopen = m_open;
    if (reopen && !close())
        return false; // closed on the old port, which it still names
    m_port = port;
    return !reopen || open();
}

bool SerialLink::setBaudRate(BaudRate rate)
{
    if (rate == m_baudRate)
        return true;
    m_baudRate = rate;
    return !m_open || applyLine();
}

bool SerialLink::setOpen(bool open)
{
    if (open == m_open)
        return true;
    return open ? this->open() : close();
}

bool SerialLink::open()
{
    if (!m_device.open(m_port))
        return stepFailed(OpenFailed, m_device.errorCode());
    if (!applyLine() || !setModemLines()) {
        m_device.close();
        return false;
    }
    // Set only after every step has succeeded: bytes handed over during the setup are dropped by
    // bytesReceived, so the listener hears linkOpened before any data.
    m_open = true;
    m_listener.linkOpened();
    return true;
}

bool SerialLink::close()
{
    // What the system already holds was received while the link was open:
    // it is taken in; only what is still on its way is dropped.
    m_device.receivePending();
    const bool purged = m_device.purge();
    // Kept before the device is closed, since closing may leave another code.
    const int purgeError = m_device.errorCode();
    m_device.close();
    // Cleared only after receivePending has run, because bytesReceived passes nothing on once
    // m_open is false.
    m_open = false;
    m_listener.linkClosed();
    return purged || stepFailed(PurgeFailed, purgeError);
}

bool SerialLink::applyLine()
{
    return m_device.setLine(baudRateBits(m_baudRate, CustomBaudRate)) || stepFailed(LineFailed, m_device.errorCode());
}

bool SerialLink::setModemLines()
{
    return (m_device.setDtr(true) && m_device.setRts(false)) || stepFailed(SignalFailed, m_device.errorCode());
}

void SerialLink::bytesReceived(const uint8_t *data, size_t size)
{
    if (m_open && size > 0)
        m_listener.bytesReceived(data, size);
}

void SerialLink::deviceFailed(int code)
{
    lose(errorWithCode(ReadFailed, code));
}

void SerialLink::lose(const std::string &message)
{
    // Whichever report of a loss comes second ends here, so the listener is told once.
    if (!m_open)
        return;
    m_device.close();
    m_open = false;
    m_listener.linkClosed();
    m_listener.linkFailed(message);
}
