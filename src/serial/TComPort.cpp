/*
 * Runs a serial device as a listening port and reports to its owner through callbacks. Calls made
 * by the owner throw EComPort, while failures that surface in the event loop go through FailLink,
 * which closes the device and hands the error to OnError. Incoming bytes travel from the device's
 * DataWaiting to OnRxChar as a count, and the handler fetches them with ReadStr. IsOpen ties these
 * paths together: it changes before the open and close callbacks run, and notifications on a
 * closed link are dropped.
 */
#include "TComPort.h"

#include "SerialDevice.h"

#include <cerrno>
#include <limits>

namespace {
const char *const OpenFailed = "Unable to open com port";
const char *const LineFailed = "SetCommState function failed";
const char *const SignalFailed = "EscapeCommFunction function failed";
const char *const PurgeFailed = "PurgeComm function failed";
const char *const ReadFailed = "ReadFile function failed";
}

EComPort::EComPort(const QString &step, int code)
    : std::runtime_error(QString(step + QStringLiteral(" (win error code: %1)")).arg(code).toStdString())
    , SystemCode(code)
{
}

TComPort::TComPort(QObject *owner, TSerialDevice *device)
    : QObject(owner)
    , Device(device ? device : new TQtSerialDevice)
{
    Device->setParent(this);
    connect(Device, &TSerialDevice::DataWaiting, this, &TComPort::HandleDataWaiting);
    // The code is wrapped as an EComPort, so OnError receives an exception here just as it does
    // when a receive handler throws.
    connect(Device, &TSerialDevice::Failed, this, [this](int code) {
        FailLink(std::make_exception_ptr(EComPort(QLatin1String(ReadFailed), code)));
    });
}

TComPort::~TComPort()
{
    // Released with its owner: the link goes down without any event.
    if (IsOpen)
        Device->Close();
}

void TComPort::SetPort(const QString &port)
{
    if (port == PortName)
        return;
    PortName = port;
    if (IsOpen) {
        Close();
        Open();
    }
}

void TComPort::SetBaudRate(TBaudRate rate)
{
    if (rate == Rate)
        return;
    Rate = rate;
    // CustomBaudRate is read at this moment and in Open; assigning it while the link is open does
    // not by itself touch the line.
    if (IsOpen)
        ApplyLine(BaudRateBits(Rate, CustomBaudRate));
}

void TComPort::SetConnected(bool connected)
{
    if (connected == IsOpen)
        return;
    if (connected)
        Open();
    else
        Close();
}

void TComPort::Open()
{
    if (const int code = Device->Open(PortName))
        throw EComPort(QLatin1String(OpenFailed), code);
    IsOpen = true;
    try {
        ApplyLine(BaudRateBits(Rate, CustomBaudRate));
    } catch (...) {
        Device->Close();
        IsOpen = false;
        throw;
    }
    // Runs outside the try block, so an exception from the handler reaches the caller with the
    // link still open.
    if (OnAfterOpen)
        OnAfterOpen();
}

void TComPort::Close()
{
    if (const int code = Device->Purge())
        throw EComPort(QLatin1String(PurgeFailed), code);
    Device->Close();
    IsOpen = false;
    if (OnAfterClose)
        OnAfterClose();
}

void TComPort::ApplyLine(int32_t bitsPerSecond)
{
    if (const int code = Device->SetLine(bitsPerSecond))
        throw EComPort(QLatin1String(LineFailed), code);
}

void TComPort::SetLineSignal(int (TSerialDevice::*set)(bool), bool on)
{
    // The member pointer names a virtual method, so the call reaches the override of the actual
    // device.
    const int code = (Device->*set)(on);
    // A device without modem control lines (a pseudo-terminal) answers that
    // the request does not apply to it: there is nothing to set.
    if (code != 0 && code != ENOTTY)
        throw EComPort(QLatin1String(SignalFailed), code);
}

void TComPort::SetDTR(bool on)
{
    SetLineSignal(&TSerialDevice::SetDtr, on);
}

void TComPort::SetRTS(bool on)
{
    SetLineSignal(&TSerialDevice::SetRts, on);
}

void TComPort::ReadStr(QByteArray &buffer, int count)
{
    buffer.resize(count);
    const qint64 read = Device->Read(buffer.data(), count);
    if (read < 0) {
        buffer.resize(0);
        // Thrown inside an OnRxChar handler and not caught there, this lands in HandleDataWaiting,
        // which closes the link. The code is EIO because Read reports a failure only as -1.
        throw EComPort(QLatin1String(ReadFailed), EIO);
    }
    buffer.resize(read);
}

void TComPort::HandleDataWaiting()
{
    if (!IsOpen)
        return;
    try {
        const qint64 waiting = Device->BytesWaiting();
        // The count is capped at the largest int, since the device counts in 64 bits; a count of 0
        // calls nobody.
        if (waiting > 0 && OnRxChar)
            OnRxChar(int(qMin<qint64>(waiting, std::numeric_limits<int>::max())));
    } catch (...) {
        FailLink(std::current_exception());
    }
}

void TComPort::FailLink(std::exception_ptr error)
{
    // An error that arrives after the link has closed is dropped, so one failure does not run the
    // callbacks twice.
    if (!IsOpen)
        return;
    Device->Close(); // no purge: the device may be gone
    IsOpen = false;
    try {
        if (OnAfterClose)
            OnAfterClose();
    } catch (...) {
        // the failure of the link is the error to report
    }
    if (OnError)
        OnError(error);
}
