// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SerialDevice.h"

#include <utility>
#include <vector>

// A serial device whose received bytes are whatever fill put there.
class MemoryDevice : public SerialDevice
{
public:
    // Puts count bytes 0, 1, 2 ... in wait.
    void fill(int count)
    {
        m_pending.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            m_pending[size_t(i)] = uint8_t(i & 0xFF);
    }

    // Puts bytes in wait.
    void put(std::vector<uint8_t> bytes) { m_pending = std::move(bytes); }

    // Hands what waits to the listener, as a wakeup of the event loop
    // that read it from the line would.
    void deliver()
    {
        if (listener())
            listener()->bytesReceived(m_pending.data(), m_pending.size());
        m_pending.clear();
    }

    bool open(const std::string &) override { return true; }
    bool setLine(int32_t) override { return true; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool purge() override { return true; }
    void close() override {}

private:
    std::vector<uint8_t> m_pending;
};
