#pragma once

#include "SerialDevice.h"

#include <QByteArray>

// A serial device whose received bytes are whatever Fill put there.
class MemoryDevice : public TSerialDevice
{
public:
    void Fill(int count)
    {
        Pending.resize(count);
        for (int i = 0; i < count; ++i)
            Pending[i] = char(i & 0xFF);
    }

    int Open(const QString &) override { return 0; }
    int SetLine(int32_t) override { return 0; }
    int SetDtr(bool) override { return 0; }
    int SetRts(bool) override { return 0; }
    int Purge() override { return 0; }
    qint64 BytesWaiting() const override { return Pending.size(); }
    qint64 Read(char *data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, Pending.size());
        std::copy(Pending.constData(), Pending.constData() + n, data);
        Pending.resize(0);
        return n;
    }
    void Close() override {}

private:
    QByteArray Pending;
};
