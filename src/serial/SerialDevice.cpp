#include "SerialDevice.h"

#include <QSocketNotifier>
#include <cerrno>

namespace {
// The system's code for a Qt Serial Port error, where errno no longer tells it.
int CodeOf(QSerialPort::SerialPortError error)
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

TQtSerialDevice::TQtSerialDevice(QObject *parent)
    : TSerialDevice(parent)
{
    Port.setReadBufferSize(0); // take in everything the driver has, at every notification
    connect(&Port, &QSerialPort::readyRead, this, &TQtSerialDevice::OnReadyRead);
    connect(&Port, &QSerialPort::errorOccurred, this, &TQtSerialDevice::OnPortError);
    ResumeTimer.setSingleShot(true);
    ResumeTimer.setInterval(PauseMs);
    connect(&ResumeTimer, &QTimer::timeout, this, &TQtSerialDevice::Resume);
}

void TQtSerialDevice::OnReadyRead()
{
    const qint64 batch = Port.bytesAvailable();
    emit DataWaiting();
    if (batch < PauseBelowBytes && ReadNotifier && Port.isOpen()) {
        ReadNotifier->setEnabled(false);
        ResumeTimer.start();
    }
}

void TQtSerialDevice::Resume()
{
    if (!ReadNotifier || !Port.isOpen())
        return;
    // Bytes that came during the pause are read at once, in the same wakeup;
    // a small batch pauses again.
    if (Port.waitForReadyRead(0) && ResumeTimer.isActive())
        return;
    Port.clearError(); // nothing waiting is no error
    // The read above ran the receive handler, which may have closed the port.
    if (ReadNotifier && Port.isOpen() && !ResumeTimer.isActive())
        ReadNotifier->setEnabled(true);
}

int TQtSerialDevice::LastError(int savedErrno)
{
    const QSerialPort::SerialPortError error = Port.error();
    Port.clearError();
    // A lock held by another opener leaves an unrelated errno behind; the
    // other failures come straight from a system call.
    if (error == QSerialPort::PermissionError || savedErrno == 0)
        return CodeOf(error);
    return savedErrno;
}

int TQtSerialDevice::Open(const QString &port)
{
    FailureSaid = false;
    ++Opening;
    Port.setPortName(port);
    errno = 0;
    if (!Port.open(QIODevice::ReadWrite))
        return LastError(errno);
    errno = 0;
    if (!Port.clear(QSerialPort::Input)) {
        const int code = LastError(errno);
        Port.close();
        return code;
    }
    ReadNotifier = nullptr;
    const QList<QSocketNotifier *> notifiers = Port.findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers)
        if (notifier->type() == QSocketNotifier::Read)
            ReadNotifier = notifier; // without it, every byte is taken as it comes
    return 0;
}

int TQtSerialDevice::SetLine(int32_t bitsPerSecond)
{
    errno = 0;
    const bool ok = Port.setBaudRate(bitsPerSecond) && Port.setDataBits(QSerialPort::Data8)
        && Port.setParity(QSerialPort::NoParity) && Port.setStopBits(QSerialPort::OneStop)
        && Port.setFlowControl(QSerialPort::NoFlowControl);
    return ok ? 0 : LastError(errno);
}

int TQtSerialDevice::SetDtr(bool on)
{
    errno = 0;
    return Port.setDataTerminalReady(on) ? 0 : LastError(errno);
}

int TQtSerialDevice::SetRts(bool on)
{
    errno = 0;
    return Port.setRequestToSend(on) ? 0 : LastError(errno);
}

int TQtSerialDevice::Purge()
{
    errno = 0;
    return Port.clear(QSerialPort::AllDirections) ? 0 : LastError(errno);
}

qint64 TQtSerialDevice::BytesWaiting() const
{
    return Port.bytesAvailable();
}

qint64 TQtSerialDevice::Read(char *data, qint64 max)
{
    return Port.read(data, max);
}

void TQtSerialDevice::Close()
{
    ResumeTimer.stop();
    ReadNotifier = nullptr;
    Port.close();
    Port.clearError();
}

void TQtSerialDevice::OnPortError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return; // failures of a call are returned by the call itself
    // Qt Serial Port says this again at every notification until the port
    // is closed: say it once, and from the event loop, so that the listener
    // may close the port.
    Port.clearError();
    if (FailureSaid || !Port.isOpen())
        return;
    FailureSaid = true;
    const int code = CodeOf(error);
    QMetaObject::invokeMethod(
        this,
        [this, code, opening = Opening] {
            if (opening == Opening && Port.isOpen()) // not for a later opening
                emit Failed(code);
        },
        Qt::QueuedConnection);
}
