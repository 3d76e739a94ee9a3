#include "TestSignal.h"

#include <QTest>
#include <vector>

class TestTestSignal : public QObject
{
    Q_OBJECT

private slots:
    void firstTenBytesAreFixed()
    {
        TTestSignal signal;
        std::vector<int32_t> bytes;
        for (int i = 0; i < 10; ++i)
            bytes.push_back(signal.NextByte());
        QCOMPARE(bytes, (std::vector<int32_t>{0, 8, 219, 51, 69, 171, 81, 41, 94, 108}));
    }

    void bytesStayBelowTheRange()
    {
        TTestSignal signal;
        for (int i = 0; i < 100000; ++i) {
            const int32_t b = signal.NextByte();
            QVERIFY(b >= 0 && b < TTestSignal::ByteRange);
        }
        TTestSignal wide;
        wide.RandomSeed = 0xFFFFFFFFu;
        QVERIFY(wide.RandomBelow(0x7FFFFFFF) >= 0); // no signed overflow at the top
    }

    void seedAdvancesByTheLinearCongruentialStep()
    {
        TTestSignal signal;
        signal.RandomSeed = 0xFFFFFFFFu;
        signal.RandomBelow(1);
        QCOMPARE(signal.RandomSeed, 0xFFFFFFFFu * 134775813u + 1u);
    }
};

QTEST_APPLESS_MAIN(TestTestSignal)
#include "tst_testsignal.moc"
