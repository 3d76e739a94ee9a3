// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleHistory.h"
#include "HistoryTail.h"

#include <QTest>
#include <vector>

namespace {
// Index 0 is the oldest sample of a channel and this the latest.
constexpr int Newest = SampleHistory::Length - 1;

// Checks the indexes from 0 up to but not including end; with end 0 there is nothing to check and
// the result is true.
bool allZeroBelow(const SampleHistory &history, int channel, int end)
{
    for (int i = 0; i < end; ++i)
        if (history.at(channel, i) != 0)
            return false;
    return true;
}
}

// Needed so that a vector can travel through a test table, which stores its cells by meta-type.
Q_DECLARE_METATYPE(std::vector<int32_t>)

class TestSampleHistory : public QObject
{
    Q_OBJECT

private slots:
    void bytesGoToTheirChannel_data()
    {
        // The tails are listed oldest first and may differ in length from row to row; whatever
        // lies before a tail must still be zero.
        QTest::addColumn<std::vector<int32_t>>("bytes");
        QTest::addColumn<std::vector<int32_t>>("channel1Tail");
        QTest::addColumn<std::vector<int32_t>>("channel2Tail");
        QTest::addColumn<int>("sampleNumber");

        QTest::newRow("0 is channel 1 value 0") << std::vector<int32_t>{0} << std::vector<int32_t>{0} << std::vector<int32_t>{0} << 1;
        QTest::newRow("127 is channel 1 value 127") << std::vector<int32_t>{127} << std::vector<int32_t>{127} << std::vector<int32_t>{0} << 1;
        // A zero in channel 2 looks the same as an untouched history, so the count staying at 0 is
        // what tells it from channel 1.
        QTest::newRow("128 is channel 2 value 0") << std::vector<int32_t>{128} << std::vector<int32_t>{0} << std::vector<int32_t>{0} << 0;
        QTest::newRow("255 is channel 2 value 127") << std::vector<int32_t>{255} << std::vector<int32_t>{0} << std::vector<int32_t>{127} << 0;
        QTest::newRow("first sample lands newest") << std::vector<int32_t>{5} << std::vector<int32_t>{0, 5} << std::vector<int32_t>{0} << 1;
        // 200 goes to channel 2 as 200 - 128 = 72, and the two others make the count 2.
        QTest::newRow("10, 200, 20") << std::vector<int32_t>{10, 200, 20} << std::vector<int32_t>{0, 10, 20}
                                     << std::vector<int32_t>{0, 72} << 2;
    }

    void bytesGoToTheirChannel()
    {
        QFETCH(std::vector<int32_t>, bytes);
        QFETCH(std::vector<int32_t>, channel1Tail);
        QFETCH(std::vector<int32_t>, channel2Tail);
        QFETCH(int, sampleNumber);

        SampleHistory history;
        for (int32_t b : bytes)
            history.addSample(b);

        QCOMPARE(tail(history, 1, int(channel1Tail.size())), channel1Tail);
        QCOMPARE(tail(history, 2, int(channel2Tail.size())), channel2Tail);
        // For the last row this covers indexes 0 to 508 of channel 1, as its tail takes the final
        // three of 512.
        QVERIFY(allZeroBelow(history, 1, SampleHistory::Length - int(channel1Tail.size())));
        QVERIFY(allZeroBelow(history, 2, SampleHistory::Length - int(channel2Tail.size())));
        QCOMPARE(history.sampleNumber(), sampleNumber);
    }

    void sampleNumberWrapsAfter9999()
    {
        SampleHistory history;
        for (int i = 0; i < 9999; ++i)
            history.addSample(i % 128);
        QCOMPARE(history.sampleNumber(), 9999);

        history.addSample(200); // channel 2 does not count
        QCOMPARE(history.sampleNumber(), 9999);
        // The 10000th channel 1 sample brings the number back to 0, not to 1.
        history.addSample(1);
        QCOMPARE(history.sampleNumber(), 0);
        history.addSample(1);
        QCOMPARE(history.sampleNumber(), 1);
    }

    void sampleNumberCountsChannel1Only()
    {
        SampleHistory history;
        for (int i = 0; i < 25000; ++i) {
            history.addSample(i % 128);
            history.addSample(128 + i % 128);
            history.addSample(255);
        }
        // 25000 passes the wrap twice and ends at 5000.
        QCOMPARE(history.sampleNumber(), 25000 % 10000);
    }

    void channel2RunLeavesChannel1Alone()
    {
        SampleHistory history;
        // Values from 1 up, so that a shift of the channel by even one place changes what is
        // compared.
        for (int v = 1; v <= 100; ++v)
            history.addSample(v);
        std::vector<int32_t> channel1Before = tail(history, 1, SampleHistory::Length);

        // Longer than the history, so channel 2 is replaced completely: index 0 holds sample 188
        // of the run, value 60, and the last index sample 699, value 59.
        const int run = 700;
        for (int i = 0; i < run; ++i)
            history.addSample(128 + i % 128);

        QCOMPARE(tail(history, 1, SampleHistory::Length), channel1Before);
        QCOMPARE(history.sampleNumber(), 100);
        for (int index = 0; index <= Newest; ++index) {
            const int i = run - SampleHistory::Length + index; // which sample of the run
            QCOMPARE(history.at(2, index), i % 128);
        }
    }

    void oldestSampleIsDroppedAfterAFullHistory()
    {
        SampleHistory history;
        // Starts at 1, not 0, so the first sample can be told from an empty place. The last one, i
        // = 511, is 12.
        for (int i = 0; i < SampleHistory::Length; ++i)
            history.addSample(1 + i % 100);
        QCOMPARE(history.at(1, 0), 1); // the first sample is now the oldest
        QCOMPARE(history.at(1, Newest), 1 + (SampleHistory::Length - 1) % 100);

        history.addSample(127);
        QCOMPARE(history.at(1, 0), 2); // the 513th sample dropped the first
        QCOMPARE(history.at(1, Newest), 127);
    }

    void channelIsContiguousFromOldest()
    {
        SampleHistory history;
        // Nearly three full histories, so the contents have been replaced more than once before
        // the order is checked. The newest value is 1499 % 97 = 44 and the oldest 988 % 97 = 18.
        for (int i = 0; i < 1500; ++i)
            history.addSample(i % 97);
        const int32_t *channel = history.samples(1);
        for (int i = 0; i <= Newest; ++i)
            QCOMPARE(channel[i], history.at(1, i));
        QCOMPARE(channel[Newest], 1499 % 97);
        QCOMPARE(channel[0], (1499 - Newest) % 97);
    }
};

// Plain computation, so no application object or event loop is created.
QTEST_APPLESS_MAIN(TestSampleHistory)
#include "tst_samplehistory.moc"
