// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtSerialDevice.h"

QtSerialDevice::QtSerialDevice(QObject *parent)
    : QtSerialDevice(PortLock::standardFolders(), parent)
{
}

QtSerialDevice::QtSerialDevice(std::vector<std::string> lockFolders, QObject *parent)
    : QObject(parent)
    , m_port(std::move(lockFolders))
{
    m_readNotifier.setEnabled(false);
    connect(&m_readNotifier, &QSocketNotifier::activated, this, &QtSerialDevice::readAndPace);
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(ReadPauseMs);
    connect(&m_resumeTimer, &QTimer::timeout, this, &QtSerialDevice::readAndPace);
}

QtSerialDevice::~QtSerialDevice()
{
    close();
}

// The port's answer, with its code kept when it failed.
bool QtSerialDevice::answer(bool done)
{
    return done || fail(m_port.errorCode());
}

bool QtSerialDevice::open(const std::string &port)
{
    close();
    ++m_opening;
    m_failureSaid = false;
    if (!m_port.open(port))
        return answer(false);
    m_readNotifier.setSocket(m_port.descriptor());
    m_readNotifier.setEnabled(true);
    return true;
}

bool QtSerialDevice::setLine(int32_t bitsPerSecond)
{
    return answer(m_port.setLine(bitsPerSecond));
}

bool QtSerialDevice::setDtr(bool on)
{
    return answer(m_port.setDtr(on));
}

bool QtSerialDevice::setRts(bool on)
{
    return answer(m_port.setRts(on));
}

bool QtSerialDevice::purge()
{
    return answer(m_port.purge());
}

void QtSerialDevice::close()
{
    ++m_opening;
    m_resumeTimer.stop();
    if (!m_port.isOpen())
        return;
    m_readNotifier.setEnabled(false);
    m_readNotifier.setSocket(-1);
    m_port.close();
}

void QtSerialDevice::receivePending()
{
    if (m_port.isOpen() && !m_failureSaid)
        readWaiting();
}

// Reads everything the system holds and hands it to the listener; the
// number of bytes read.
size_t QtSerialDevice::readWaiting()
{
    const quint64 opening = m_opening;
    size_t total = 0;
    for (;;) {
        const TerminalPort::Chunk chunk = m_port.read();
        if (chunk.failure != 0)
            failLater(chunk.failure);
        if (chunk.size == 0)
            return total;
        total += chunk.size;
        if (listener())
            listener()->bytesReceived(chunk.data, chunk.size);
        if (opening != m_opening || !chunk.full)
            return total; // all of it, or the listener closed the device
    }
}

// Reads what waits. After a small batch the line is not watched for a
// pause; then whatever came meanwhile is read at once, in the same wakeup,
// and a small batch pauses again.
void QtSerialDevice::readAndPace()
{
    if (!m_port.isOpen())
        return;
    const quint64 opening = m_opening;
    const size_t batch = readWaiting();
    if (opening != m_opening || m_failureSaid)
        return;
    const bool pause = pausesAfterRead(batch);
    m_readNotifier.setEnabled(!pause);
    if (pause)
        m_resumeTimer.start();
}

void QtSerialDevice::failLater(int code)
{
    // Said once per opening, and from the event loop, so that the listener
    // may close the device; nothing more is read until then.
    if (m_failureSaid)
        return;
    m_failureSaid = true;
    m_readNotifier.setEnabled(false);
    m_resumeTimer.stop();
    QMetaObject::invokeMethod(
        this,
        [this, code, opening = m_opening] {
            if (opening == m_opening && listener())
                listener()->deviceFailed(code);
        },
        Qt::QueuedConnection);
}
