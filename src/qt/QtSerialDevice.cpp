// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtSerialDevice.h"

#include <QSocketNotifier>
#include <QtDebug>
#include <cerrno>

namespace {
// The system's code for a Qt Serial Port error, where errno no longer tells it.
int codeOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return 0;
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::OpenError:
        return EBUSY;
    case QSerialPort::NotOpenError:
        return EBADF;
    case QSerialPort::UnsupportedOperationError:
        return ENOTTY;
    case QSerialPort::TimeoutError:
        return ETIMEDOUT;
    default:
        return EIO;
    }
}
}

QtSerialDevice::QtSerialDevice(QObject *parent)
    : SerialDevice(parent)
{
    m_port.setReadBufferSize(0); // take in everything the driver has, at every notification
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialDevice::handleReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialDevice::handlePortError);
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(PauseMs);
    connect(&m_resumeTimer, &QTimer::timeout, this, &QtSerialDevice::resume);
}

void QtSerialDevice::handleReadyRead()
{
    const qint64 batch = m_port.bytesAvailable();
    emit readyRead();
    if (batch < PauseBelowBytes && m_readNotifier && m_port.isOpen()) {
        m_readNotifier->setEnabled(false);
        m_resumeTimer.start();
    }
}

void QtSerialDevice::resume()
{
    if (!m_readNotifier || !m_port.isOpen())
        return;
    // Bytes that came during the pause are read at once, in the same wakeup;
    // a small batch pauses again.
    if (m_port.waitForReadyRead(0) && m_resumeTimer.isActive())
        return;
    m_port.clearError(); // nothing waiting is no error
    // The read above ran the receive handler, which may have closed the port.
    if (m_readNotifier && m_port.isOpen() && !m_resumeTimer.isActive())
        m_readNotifier->setEnabled(true);
}

template <typename Call>
bool QtSerialDevice::attempt(Call call)
{
    errno = 0;
    if (call())
        return true;
    const int savedErrno = errno;
    const QSerialPort::SerialPortError error = m_port.error();
    m_port.clearError();
    // A lock held by another opener leaves an unrelated errno behind; the
    // other failures come straight from a system call.
    return fail(error == QSerialPort::PermissionError || savedErrno == 0 ? codeOf(error) : savedErrno);
}

bool QtSerialDevice::open(const QString &port)
{
    m_failureSaid = false;
    ++m_opening;
    m_port.setPortName(port);
    if (!attempt([&] { return m_port.open(QIODevice::ReadWrite); }))
        return false;
    if (!attempt([&] { return m_port.clear(QSerialPort::Input); })) {
        m_port.close();
        return false;
    }
    findReadNotifier();
    return true;
}

void QtSerialDevice::findReadNotifier()
{
    // Qt Serial Port has no public way to pause reading. On Unix its private
    // part watches the descriptor with a read QSocketNotifier that it creates
    // as a child of the port when the port opens; that notifier is what the
    // pause switches off. If a Qt version builds the port otherwise, every
    // byte is still taken, but as it comes, and the program wakes far more
    // often: say so once.
    m_readNotifier = nullptr;
    const QList<QSocketNotifier *> notifiers = m_port.findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers)
        if (notifier->type() == QSocketNotifier::Read)
            m_readNotifier = notifier;
    if (!m_readNotifier && !m_notifierMissingSaid) {
        m_notifierMissingSaid = true;
        qWarning("Dvojstopa: the serial port has no read notifier to pause; small reads are not batched");
    }
}

bool QtSerialDevice::setLine(int32_t bitsPerSecond)
{
    return attempt([&] {
        return m_port.setBaudRate(bitsPerSecond) && m_port.setDataBits(QSerialPort::Data8)
            && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop)
            && m_port.setFlowControl(QSerialPort::NoFlowControl);
    });
}

bool QtSerialDevice::setDtr(bool on)
{
    return attempt([&] { return m_port.setDataTerminalReady(on); });
}

bool QtSerialDevice::setRts(bool on)
{
    return attempt([&] { return m_port.setRequestToSend(on); });
}

bool QtSerialDevice::purge()
{
    return attempt([&] { return m_port.clear(QSerialPort::AllDirections); });
}

qint64 QtSerialDevice::bytesAvailable() const
{
    return m_port.bytesAvailable();
}

qint64 QtSerialDevice::read(char *data, qint64 max)
{
    return m_port.read(data, max);
}

void QtSerialDevice::close()
{
    m_resumeTimer.stop();
    m_readNotifier = nullptr;
    m_port.close();
    m_port.clearError();
}

void QtSerialDevice::handlePortError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return; // failures of a call are returned by the call itself
    // Qt Serial Port says this again at every notification until the port
    // is closed: say it once, and from the event loop, so that the listener
    // may close the port.
    m_port.clearError();
    if (m_failureSaid || !m_port.isOpen())
        return;
    m_failureSaid = true;
    const int code = codeOf(error);
    QMetaObject::invokeMethod(
        this,
        [this, code, opening = m_opening] {
            if (opening == m_opening && m_port.isOpen()) // not for a later opening
                emit failed(code);
        },
        Qt::QueuedConnection);
}
