#include "SampleHistory.h"

#include <QTest>
#include <vector>

namespace {
constexpr int Newest = TSampleHistory::HistoryLength - 1;

// The newest count entries of a channel, oldest first.
std::vector<int32_t> Tail(const TSampleHistory &history, int channel, int count)
{
    std::vector<int32_t> tail;
    for (int i = TSampleHistory::HistoryLength - count; i <= Newest; ++i)
        tail.push_back(history.At(channel, i));
    return tail;
}

bool AllZeroBelow(const TSampleHistory &history, int channel, int end)
{
    for (int i = 0; i < end; ++i)
        if (history.At(channel, i) != 0)
            return false;
    return true;
}
}

Q_DECLARE_METATYPE(std::vector<int32_t>)

class TestSampleHistory : public QObject
{
    Q_OBJECT

private slots:
    void bytesGoToTheirChannel_data()
    {
        QTest::addColumn<std::vector<int32_t>>("bytes");
        QTest::addColumn<std::vector<int32_t>>("channel1Tail");
        QTest::addColumn<std::vector<int32_t>>("channel2Tail");
        QTest::addColumn<int>("sampleNumber");

        QTest::newRow("0 is channel 1 value 0") << std::vector<int32_t>{0} << std::vector<int32_t>{0} << std::vector<int32_t>{0} << 1;
        QTest::newRow("127 is channel 1 value 127") << std::vector<int32_t>{127} << std::vector<int32_t>{127} << std::vector<int32_t>{0} << 1;
        QTest::newRow("128 is channel 2 value 0") << std::vector<int32_t>{128} << std::vector<int32_t>{0} << std::vector<int32_t>{0} << 0;
        QTest::newRow("255 is channel 2 value 127") << std::vector<int32_t>{255} << std::vector<int32_t>{0} << std::vector<int32_t>{127} << 0;
        QTest::newRow("first sample lands newest") << std::vector<int32_t>{5} << std::vector<int32_t>{0, 5} << std::vector<int32_t>{0} << 1;
        QTest::newRow("10, 200, 20") << std::vector<int32_t>{10, 200, 20} << std::vector<int32_t>{0, 10, 20}
                                     << std::vector<int32_t>{0, 72} << 2;
    }

    void bytesGoToTheirChannel()
    {
        QFETCH(std::vector<int32_t>, bytes);
        QFETCH(std::vector<int32_t>, channel1Tail);
        QFETCH(std::vector<int32_t>, channel2Tail);
        QFETCH(int, sampleNumber);

        TSampleHistory history;
        for (int32_t b : bytes)
            history.PridejData(b);

        QCOMPARE(Tail(history, 1, int(channel1Tail.size())), channel1Tail);
        QCOMPARE(Tail(history, 2, int(channel2Tail.size())), channel2Tail);
        QVERIFY(AllZeroBelow(history, 1, TSampleHistory::HistoryLength - int(channel1Tail.size())));
        QVERIFY(AllZeroBelow(history, 2, TSampleHistory::HistoryLength - int(channel2Tail.size())));
        QCOMPARE(history.SampleNumber(), sampleNumber);
    }

    void sampleNumberWrapsAfter9999()
    {
        TSampleHistory history;
        for (int i = 0; i < 9999; ++i)
            history.PridejData(i % 128);
        QCOMPARE(history.SampleNumber(), 9999);

        history.PridejData(200); // channel 2 does not count
        QCOMPARE(history.SampleNumber(), 9999);
        history.PridejData(1);
        QCOMPARE(history.SampleNumber(), 0);
        history.PridejData(1);
        QCOMPARE(history.SampleNumber(), 1);
    }

    void sampleNumberCountsChannel1Only()
    {
        TSampleHistory history;
        for (int i = 0; i < 25000; ++i) {
            history.PridejData(i % 128);
            history.PridejData(128 + i % 128);
            history.PridejData(255);
        }
        QCOMPARE(history.SampleNumber(), 25000 % 10000);
    }

    void channel2RunLeavesChannel1Alone()
    {
        TSampleHistory history;
        for (int v = 1; v <= 100; ++v)
            history.PridejData(v);
        std::vector<int32_t> channel1Before = Tail(history, 1, TSampleHistory::HistoryLength);

        const int run = 700;
        for (int i = 0; i < run; ++i)
            history.PridejData(128 + i % 128);

        QCOMPARE(Tail(history, 1, TSampleHistory::HistoryLength), channel1Before);
        QCOMPARE(history.SampleNumber(), 100);
        for (int index = 0; index <= Newest; ++index) {
            const int i = run - TSampleHistory::HistoryLength + index; // which sample of the run
            QCOMPARE(history.At(2, index), i % 128);
        }
    }

    void oldestSampleIsDroppedAfterAFullHistory()
    {
        TSampleHistory history;
        for (int i = 0; i < TSampleHistory::HistoryLength; ++i)
            history.PridejData(1 + i % 100);
        QCOMPARE(history.At(1, 0), 1); // the first sample is now the oldest
        QCOMPARE(history.At(1, Newest), 1 + (TSampleHistory::HistoryLength - 1) % 100);

        history.PridejData(127);
        QCOMPARE(history.At(1, 0), 2); // the 513th sample dropped the first
        QCOMPARE(history.At(1, Newest), 127);
    }

    void channelIsContiguousFromOldest()
    {
        TSampleHistory history;
        for (int i = 0; i < 1500; ++i)
            history.PridejData(i % 97);
        const int32_t *channel = history.Channel(1);
        for (int i = 0; i <= Newest; ++i)
            QCOMPARE(channel[i], history.At(1, i));
        QCOMPARE(channel[Newest], 1499 % 97);
        QCOMPARE(channel[0], (1499 - Newest) % 97);
    }

    void clearZeroesEntriesButKeepsTheNumber()
    {
        TSampleHistory history;
        for (int i = 0; i < 700; ++i)
            history.PridejData(i % 256);
        const int32_t number = history.SampleNumber();
        history.Clear();
        QVERIFY(AllZeroBelow(history, 1, TSampleHistory::HistoryLength));
        QVERIFY(AllZeroBelow(history, 2, TSampleHistory::HistoryLength));
        QCOMPARE(history.SampleNumber(), number);
        history.PridejData(9);
        QCOMPARE(history.At(1, Newest), 9);
        QCOMPARE(history.At(1, Newest - 1), 0);
    }
};

QTEST_APPLESS_MAIN(TestSampleHistory)
#include "tst_samplehistory.moc"
