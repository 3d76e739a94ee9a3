// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeLabels.h"

#include <QTest>

namespace {
constexpr int32_t Span = 512;
constexpr int32_t Modulus = 10000;
}

class TestRangeLabels : public QObject
{
    Q_OBJECT

private slots:
    void textsFollowTheSampleNumber_data()
    {
        QTest::addColumn<int>("sampleNumber");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // Below one span the expected left number is sampleNumber - 512 + 9999, not + 10000: 0
        // gives 9487 and 511 gives 9998.
        QTest::newRow("start") << 0 << "9487" << "0";
        QTest::newRow("one span less one") << 511 << "9998" << "511";
        QTest::newRow("one span") << 512 << "0" << "512";
        // From 512 up it is the plain difference, 9999 - 512 = 9487, so this row shares its left
        // text with sample 0.
        QTest::newRow("last before the wrap") << 9999 << "9487" << "9999";
    }

    void textsFollowTheSampleNumber()
    {
        QFETCH(int, sampleNumber);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QCOMPARE(RangeLabels::leftText(sampleNumber, Span, Modulus), left);
        QCOMPARE(RangeLabels::rightText(sampleNumber), right);
    }

    void leftTextNeverReadsTheLastNumber()
    {
        // Covers all 10000 sample numbers; wrapping by the whole modulus would give 9999 at n =
        // 511.
        for (int n = 0; n < Modulus; ++n)
            QVERIFY(RangeLabels::leftText(n, Span, Modulus) != QLatin1String("9999"));
    }
};

QTEST_APPLESS_MAIN(TestRangeLabels)
#include "tst_rangelabels.moc"
