// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialLink.h"

#include "QtSerialDevice.h"

#include <cerrno>

namespace {
const char *const OpenFailed = "Unable to open com port";
const char *const LineFailed = "SetCommState function failed";
const char *const SignalFailed = "EscapeCommFunction function failed";
const char *const PurgeFailed = "PurgeComm function failed";
const char *const ReadFailed = "ReadFile function failed";

// Joins the step's text and the code, such as "PurgeComm function failed (win error code: 5)".
QString failureMessage(const char *step, int code)
{
    return QStringLiteral("%1 (win error code: %2)").arg(QLatin1String(step)).arg(code);
}
}

// The device becomes a child of the link and is deleted with it.
SerialLink::SerialLink(SerialDevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device ? device : new QtSerialDevice)
{
    m_device->setParent(this);
    connect(m_device, &SerialDevice::readyRead, this, &SerialLink::readWaiting);
    connect(m_device, &SerialDevice::failed, this, [this](int code) { fail(failureMessage(ReadFailed, code)); });
}

SerialLink::~SerialLink()
{
    // Released with its owner: the link goes down without any signal.
    if (m_open)
        m_device->close();
}

bool SerialLink::stepFailed(const char *step, int code)
{
    m_errorString = failureMessage(step, code);
    return false;
}

// The name is stored before reopening, so it stays even if the new port cannot be opened. When
// closing fails, no opening is tried.
bool SerialLink::setPort(const QString &port)
{
    if (port == m_port)
        return true;
    m_port = port;
    return !m_open || (close() && open());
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

// The speed is set before the link counts as open; if that is refused, the device is closed again
// and no signal is sent.
bool SerialLink::open()
{
    if (!m_device->open(m_port))
        return stepFailed(OpenFailed, m_device->errorCode());
    if (!applyLine()) {
        m_device->close();
        return false;
    }
    // Set before the modem lines, whose failure leaves the link open but unannounced.
    m_open = true;
    if (!setModemLines())
        return false;
    emit opened();
    return true;
}

// Purging comes first, while the device is still open; if it fails, the link stays open and
// closed() is not sent.
bool SerialLink::close()
{
    if (!m_device->purge())
        return stepFailed(PurgeFailed, m_device->errorCode());
    m_device->close();
    m_open = false;
    emit closed();
    return true;
}

bool SerialLink::applyLine()
{
    return m_device->setLine(baudRateBits(m_baudRate, CustomBaudRate)) || stepFailed(LineFailed, m_device->errorCode());
}

bool SerialLink::setModemLines()
{
    // A device without modem control lines (a pseudo-terminal) answers that
    // the request does not apply to it: there is nothing to set.
    const auto set = [this](bool (SerialDevice::*line)(bool), bool on) {
        return (m_device->*line)(on) || m_device->errorCode() == ENOTTY || stepFailed(SignalFailed, m_device->errorCode());
    };
    // RTS is touched only after DTR was set or did not apply.
    return set(&SerialDevice::setDtr, true) && set(&SerialDevice::setRts, false);
}

void SerialLink::readWaiting()
{
    if (!m_open)
        return;
    // A negative count is taken as nothing waiting.
    m_buffer.resize(qMax<qint64>(m_device->bytesAvailable(), 0));
    if (m_buffer.isEmpty())
        return;
    const qint64 read = m_device->read(m_buffer.data(), m_buffer.size());
    if (read < 0) {
        // The negative result carries no code of its own, so EIO is reported.
        fail(failureMessage(ReadFailed, EIO));
        return;
    }
    // Cut to what really came: if 64 bytes were announced and 60 read, receivers get 60.
    m_buffer.resize(read);
    if (read > 0)
        emit received(m_buffer);
}

// Unlike close(), this does not purge. The link is marked closed before the signals, so receivers
// see it closed and a further failure is ignored.
void SerialLink::fail(const QString &message)
{
    if (!m_open)
        return;
    m_device->close();
    m_open = false;
    emit closed();
    emit failed(message);
}
