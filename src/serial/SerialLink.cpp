// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialLink.h"

#include "SerialDevice.h"

#include <cerrno>
#include <limits>

namespace {
const char *const OpenFailed = "Unable to open com port";
const char *const LineFailed = "SetCommState function failed";
const char *const SignalFailed = "EscapeCommFunction function failed";
const char *const PurgeFailed = "PurgeComm function failed";
const char *const ReadFailed = "ReadFile function failed";

QString messageOf(const char *step, int code)
{
    // The first arg fills %1 and the second fills %2: OpenFailed with code 2 gives "Unable to open
    // com port (win error code: 2)".
    return QStringLiteral("%1 (win error code: %2)").arg(QLatin1String(step)).arg(code);
}
}

SerialLinkError::SerialLinkError(const char *step, int code)
    : std::runtime_error(messageOf(step, code).toStdString())
{
}

SerialLink::SerialLink(SerialDevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device ? device : new QtSerialDevice)
{
    // Parenting passes ownership to the link. QObject deletes children after the destructor's body
    // has run, so the device still exists when that body closes it.
    m_device->setParent(this);
    connect(m_device, &SerialDevice::dataWaiting, this, &SerialLink::handleDataWaiting);
    connect(m_device, &SerialDevice::failed, this, [this](int code) { fail(messageOf(ReadFailed, code)); });
}

SerialLink::~SerialLink()
{
    // Released with its owner: the link goes down without any signal.
    if (m_open)
        m_device->close();
}

void SerialLink::setPort(const QString &port)
{
    if (port == m_port)
        return;
    // Stored before reopening because open() reads m_port. If open() throws, the link stays closed
    // and keeps the new name.
    m_port = port;
    if (m_open) {
        close();
        open();
    }
}

void SerialLink::setBaudRate(BaudRate rate)
{
    if (rate == m_baudRate)
        return;
    m_baudRate = rate;
    if (m_open)
        applyLine();
}

void SerialLink::setOpen(bool open)
{
    if (open == m_open)
        return;
    if (open)
        this->open();
    else
        close();
}

void SerialLink::open()
{
    if (const int code = m_device->open(m_port))
        throw SerialLinkError(OpenFailed, code);
    m_open = true;
    try {
        applyLine();
    } catch (...) {
        // A device that refuses the line settings is closed again, so a failed open leaves the
        // link closed and emits neither opened() nor closed().
        m_device->close();
        m_open = false;
        throw;
    }
    emit opened();
}

void SerialLink::close()
{
    // A refused purge throws before anything changes: the link stays open and closed() is not
    // emitted.
    if (const int code = m_device->purge())
        throw SerialLinkError(PurgeFailed, code);
    m_device->close();
    m_open = false;
    emit closed();
}

void SerialLink::applyLine()
{
    if (const int code = m_device->setLine(baudRateBits(m_baudRate, m_customBaudRate)))
        throw SerialLinkError(LineFailed, code);
}

void SerialLink::setLineSignal(int (SerialDevice::*set)(bool), bool on)
{
    const int code = (m_device->*set)(on);
    // A device without modem control lines (a pseudo-terminal) answers that
    // the request does not apply to it: there is nothing to set.
    if (code != 0 && code != ENOTTY)
        throw SerialLinkError(SignalFailed, code);
}

void SerialLink::setDtr(bool on)
{
    setLineSignal(&SerialDevice::setDtr, on);
}

void SerialLink::setRts(bool on)
{
    setLineSignal(&SerialDevice::setRts, on);
}

void SerialLink::read(QByteArray &buffer, int count)
{
    // The device writes straight into the buffer, so it needs its full size first. Asking for 100
    // bytes and getting 37 leaves it 37 long; a result of -1 becomes length 0.
    buffer.resize(count);
    const qint64 read = m_device->read(buffer.data(), count);
    buffer.resize(qMax<qint64>(read, 0));
    if (read < 0)
        fail(messageOf(ReadFailed, EIO));
}

void SerialLink::handleDataWaiting()
{
    if (!m_open)
        return;
    const qint64 waiting = m_device->bytesWaiting();
    if (waiting > 0)
        emit bytesWaiting(int(qMin<qint64>(waiting, std::numeric_limits<int>::max())));
}

void SerialLink::fail(const QString &message)
{
    // One broken device can be reported both by read() and by the device's own signal; the second
    // report finds the link closed and ends here.
    if (!m_open)
        return;
    m_device->close();
    // Cleared before the signals, so that receivers find isOpen() false.
    m_open = false;
    emit closed();
    emit failed(message);
}
