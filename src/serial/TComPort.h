#pragma once

#include "BaudRate.h"

#include <QByteArray>
#include <QObject>
#include <exception>
#include <functional>
#include <stdexcept>

class TSerialDevice;

// An error of the serial port: the failed step's text followed by
// " (win error code: %d)" with the operating system's error code.
class EComPort : public std::runtime_error
{
public:
    EComPort(const QString &step, int code);
    int Code() const { return SystemCode; }

private:
    int SystemCode;
};

// The serial port component. It only listens: the line runs at the chosen
// speed with 8 data bits, no parity, 1 stop bit and no flow control, and
// received bytes are announced, on the thread that runs the event loop, with
// the count of bytes waiting. Opening takes the device for this program alone.
class TComPort : public QObject
{
    Q_OBJECT

public:
    static constexpr int32_t DefaultCustomBaudRate = 9600;

    // Takes ownership of device; without one the port uses Qt Serial Port.
    explicit TComPort(QObject *owner, TSerialDevice *device = nullptr);
    ~TComPort() override;

    QString Port() const { return PortName; }
    // A new name on an open link closes it and opens it again on the new
    // port; the same name (letter case counts) changes nothing.
    void SetPort(const QString &port);

    TBaudRate BaudRate() const { return Rate; }
    // On an open link the new speed is set at once; the value is kept even
    // when the port refuses it.
    void SetBaudRate(TBaudRate rate);
    int32_t CustomBaudRate = DefaultCustomBaudRate;

    bool Connected() const { return IsOpen; }
    // true opens a closed link, false closes an open one; otherwise nothing.
    void SetConnected(bool connected);

    // Modem control lines; a device that has none ignores them.
    void SetDTR(bool on);
    void SetRTS(bool on);

    // Reads up to count bytes into buffer without waiting; buffer ends up
    // as long as what was read. Reuses buffer's storage.
    void ReadStr(QByteArray &buffer, int count);

    std::function<void()> OnAfterOpen;
    std::function<void()> OnAfterClose;
    std::function<void(int count)> OnRxChar;
    // An open link that failed by itself (a device that vanished, a read or
    // receive handler that failed) is closed, and the error comes here.
    std::function<void(std::exception_ptr)> OnError;

private:
    void Open();
    void Close();
    void ApplyLine(int32_t bitsPerSecond);
    void SetLineSignal(int (TSerialDevice::*set)(bool), bool on);
    void HandleDataWaiting();
    void FailLink(std::exception_ptr error);

    TSerialDevice *Device;
    QString PortName;
    TBaudRate Rate = br9600;
    bool IsOpen = false;
};
