// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SerialDevice.h"

#include <optional>
#include <stdexcept>

// A real serial device that records the line settings it is given and fails
// the steps it is told to, with the codes it is told: for what no device here
// can be made to show.
class FaultyDevice : public SerialDevice
{
public:
    FaultyDevice()
    {
        connect(m_real, &SerialDevice::dataWaiting, this, &SerialDevice::dataWaiting);
        connect(m_real, &SerialDevice::failed, this, &SerialDevice::failed);
    }

    // Failures to give, 0 for none.
    int lineError = 0;
    int dtrError = 0;
    int rtsError = 0;
    int purgeError = 0;
    bool readFails = false;
    bool readThrows = false;

    // What the program asked for, in the last call of each.
    std::optional<int32_t> lineSpeed;
    std::optional<bool> dtr;
    std::optional<bool> rts;
    int lineCalls = 0;

    int open(const QString &port) override { return m_real->open(port); }
    int setLine(int32_t bitsPerSecond) override
    {
        ++lineCalls;
        lineSpeed = bitsPerSecond;
        return lineError ? lineError : m_real->setLine(bitsPerSecond);
    }
    int setDtr(bool on) override
    {
        dtr = on;
        return dtrError ? dtrError : m_real->setDtr(on);
    }
    int setRts(bool on) override
    {
        rts = on;
        return rtsError ? rtsError : m_real->setRts(on);
    }
    int purge() override { return purgeError ? purgeError : m_real->purge(); }
    qint64 bytesWaiting() const override { return m_real->bytesWaiting(); }
    qint64 read(char *data, qint64 max) override
    {
        if (readThrows)
            throw std::runtime_error("handler failed");
        return readFails ? -1 : m_real->read(data, max);
    }
    void close() override { m_real->close(); }

private:
    QtSerialDevice *m_real = new QtSerialDevice(this);
};
