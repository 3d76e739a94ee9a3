// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtSerialDevice.h"

#include <optional>

// A real serial device that records the line settings it is given and fails
// the steps it is told to, with the codes it is told: for what no device here
// can be made to show.
class FaultyDevice : public SerialDevice
{
public:
    FaultyDevice()
    {
        connect(m_real, &SerialDevice::readyRead, this, &SerialDevice::readyRead);
        connect(m_real, &SerialDevice::failed, this, &SerialDevice::failed);
    }

    // Failures to give, 0 for none.
    int lineError = 0;
    int dtrError = 0;
    int rtsError = 0;
    int purgeError = 0;
    bool readFails = false;

    // What the program asked for, in the last call of each.
    std::optional<int32_t> lineSpeed;
    std::optional<bool> dtr;
    std::optional<bool> rts;
    int lineCalls = 0;

    bool open(const QString &port) override { return m_real->open(port) || fail(m_real->errorCode()); }
    bool setLine(int32_t bitsPerSecond) override
    {
        ++lineCalls;
        lineSpeed = bitsPerSecond;
        return pass(lineError, m_real->setLine(bitsPerSecond));
    }
    bool setDtr(bool on) override
    {
        dtr = on;
        return pass(dtrError, m_real->setDtr(on));
    }
    bool setRts(bool on) override
    {
        rts = on;
        return pass(rtsError, m_real->setRts(on));
    }
    bool purge() override { return pass(purgeError, m_real->purge()); }
    qint64 read(char *data, qint64 max) override { return readFails ? -1 : m_real->read(data, max); }
    qint64 bytesAvailable() const override { return m_real->bytesAvailable(); }
    void close() override { m_real->close(); }

private:
    // The real device's answer, or the failure told to give.
    bool pass(int error, bool real) { return error ? fail(error) : real || fail(m_real->errorCode()); }

    QtSerialDevice *m_real = new QtSerialDevice(this);
};
