#pragma once

#include "SerialDevice.h"

#include <cerrno>

// A real serial device that fails the steps it is told to, with the codes it
// is told: for the failures no device here can be made to give.
class FaultyDevice : public TSerialDevice
{
public:
    FaultyDevice()
    {
        connect(Real, &TSerialDevice::DataWaiting, this, &TSerialDevice::DataWaiting);
        connect(Real, &TSerialDevice::Failed, this, &TSerialDevice::Failed);
    }

    int LineError = 0;
    int DtrError = 0;
    int RtsError = 0;
    int PurgeError = 0;
    int LineCalls = 0;
    int RtsCalls = 0;

    int Open(const QString &port) override { return Real->Open(port); }
    int SetLine(int32_t bitsPerSecond) override
    {
        ++LineCalls;
        return LineError ? LineError : Real->SetLine(bitsPerSecond);
    }
    int SetDtr(bool on) override { return DtrError ? DtrError : Real->SetDtr(on); }
    int SetRts(bool on) override
    {
        ++RtsCalls;
        return RtsError ? RtsError : Real->SetRts(on);
    }
    int Purge() override { return PurgeError ? PurgeError : Real->Purge(); }
    qint64 BytesWaiting() const override { return Real->BytesWaiting(); }
    qint64 Read(char *data, qint64 max) override { return Real->Read(data, max); }
    void Close() override { Real->Close(); }

private:
    TQtSerialDevice *Real = new TQtSerialDevice(this);
};
