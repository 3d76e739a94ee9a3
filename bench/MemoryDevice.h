// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtSerialDevice.h"

#include <QByteArray>

// A serial device whose received bytes are whatever fill put there.
class MemoryDevice : public SerialDevice
{
public:
    // Puts count bytes 0, 1, 2 ... in wait; readyRead() then says so, as
    // a notification from the line would.
    void fill(int count)
    {
        m_pending.resize(count);
        for (int i = 0; i < count; ++i)
            m_pending[i] = char(i & 0xFF);
    }

    bool open(const QString &) override { return true; }
    bool setLine(int32_t) override { return true; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool purge() override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size(); }
    qint64 read(char *data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_pending.size());
        std::copy(m_pending.constData(), m_pending.constData() + n, data);
        m_pending.resize(0);
        return n;
    }
    void close() override {}

private:
    QByteArray m_pending;
};
