/*
 * Checks the texts at the two ends of the chart as functions of the sample number alone, first
 * with worked cases and then by a sweep over the whole range.
 */
#include "RangeLabels.h"

#include <QTest>

class TestRangeLabels : public QObject
{
    Q_OBJECT

private slots:
    void textsFollowTheSampleNumber_data()
    {
        QTest::addColumn<int>("sampleNumber");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("start") << 0 << "9487" << "0";
        // Left is the number less 512, plus 9999 when that is negative: 511 gives 9998, the
        // highest it gets, and 512 gives 0.
        QTest::newRow("one span less one") << 511 << "9998" << "511";
        QTest::newRow("one span") << 512 << "0" << "512";
        QTest::newRow("last before the wrap") << 9999 << "9487" << "9999";
    }

    void textsFollowTheSampleNumber()
    {
        QFETCH(int, sampleNumber);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QCOMPARE(RangeLabels::LeftText(sampleNumber), left);
        QCOMPARE(RangeLabels::RightText(sampleNumber), right);
    }

    void leftTextNeverReadsTheLastNumber()
    {
        for (int n = 0; n <= RangeLabels::LastSampleNumber; ++n)
            QVERIFY(RangeLabels::LeftText(n) != QLatin1String("9999"));
    }
};

QTEST_APPLESS_MAIN(TestRangeLabels)
#include "tst_rangelabels.moc"
