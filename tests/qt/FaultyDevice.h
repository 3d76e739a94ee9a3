// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtSerialDevice.h"

#include <optional>

// A real serial device that records the line settings it is given and fails
// the steps it is told to, with the codes it is told: for what no device here
// can be made to show.
class FaultyDevice : public SerialDevice, private SerialDeviceListener
{
public:
    FaultyDevice() { m_real.setListener(this); }

    // Failures to give, 0 for none.
    int lineError = 0;
    int dtrError = 0;
    int rtsError = 0;
    int purgeError = 0;

    // What the program asked for, in the last call of each.
    std::optional<int32_t> lineSpeed;
    std::optional<bool> dtr;
    std::optional<bool> rts;
    int lineCalls = 0;

    bool open(const std::string &port) override { return m_real.open(port) || fail(m_real.errorCode()); }
    bool setLine(int32_t bitsPerSecond) override
    {
        ++lineCalls;
        lineSpeed = bitsPerSecond;
        return pass(lineError, m_real.setLine(bitsPerSecond));
    }
    bool setDtr(bool on) override
    {
        dtr = on;
        return pass(dtrError, m_real.setDtr(on));
    }
    bool setRts(bool on) override
    {
        rts = on;
        return pass(rtsError, m_real.setRts(on));
    }
    void receivePending() override { m_real.receivePending(); }
    bool purge() override { return pass(purgeError, m_real.purge()); }
    void close() override { m_real.close(); }

private:
    // The real device's answer, or the failure told to give.
    bool pass(int error, bool real) { return error ? fail(error) : real || fail(m_real.errorCode()); }

    void bytesReceived(const uint8_t *data, size_t size) override
    {
        if (listener())
            listener()->bytesReceived(data, size);
    }
    void deviceFailed(int code) override
    {
        if (listener())
            listener()->deviceFailed(code);
    }

    QtSerialDevice m_real;
};
