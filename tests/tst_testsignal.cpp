// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSignal.h"

#include <QTest>
#include <vector>

// Pins the generator's output: a new TestSignal starts from the same state, so its first bytes can
// be listed exactly, while a long run checks the limits.
class TestTestSignal : public QObject
{
    Q_OBJECT

private slots:
    void firstTenBytesAreFixed()
    {
        TestSignal signal;
        std::vector<int32_t> bytes;
        for (int i = 0; i < 10; ++i)
            bytes.push_back(signal.nextByte());
        QCOMPARE(bytes, (std::vector<int32_t>{0, 8, 219, 51, 69, 171, 81, 41, 94, 108}));
    }

    void bytesStayBelowTheRange()
    {
        TestSignal signal;
        for (int i = 0; i < 100000; ++i) {
            const int32_t b = signal.nextByte();
            // ByteRange itself is excluded; zero is allowed and is in fact the first byte.
            QVERIFY(b >= 0 && b < TestSignal::ByteRange);
        }
    }
};

QTEST_APPLESS_MAIN(TestTestSignal)
#include "tst_testsignal.moc"
