#include "TChart.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <array>

namespace {
std::array<int32_t, TChart::PointCount> Ramp(int offset)
{
    std::array<int32_t, TChart::PointCount> values{};
    for (int i = 0; i < TChart::PointCount; ++i)
        values[i] = (i + offset) % 128;
    return values;
}
}

class TestChart : public QObject
{
    Q_OBJECT

    // A chart at the window's design size with the two traces of the program.
    struct Fixture
    {
        QWidget window;
        TChart *chart;
        QLineSeries *lower;
        QLineSeries *upper;
        Fixture()
        {
            window.resize(510, 430);
            chart = new TChart(&window);
            chart->resize(window.size());
            lower = chart->AddSeries(QStringLiteral("Vstup_2"), QColor(0, 128, 0));
            upper = chart->AddSeries(QStringLiteral("Vstup_1"), QColor(255, 0, 0));
            chart->HideLegend();
            window.show();
            QVERIFY2(QTest::qWaitForWindowExposed(&window), "window shown");
        }
        QPoint PlotPoint(double fx, double fy) const
        {
            const QRectF plot = chart->chart()->plotArea();
            return QPoint(int(plot.left() + fx * plot.width()), int(plot.top() + fy * plot.height()));
        }
    };

    static void CheckHomeRanges(const TChart &chart)
    {
        QCOMPARE(chart.LeftAxis()->min(), TChart::AxisMinimum);
        QCOMPARE(chart.LeftAxis()->max(), TChart::AxisMaximum);
        QCOMPARE(chart.BottomAxis()->min(), 0.0);
        QCOMPARE(chart.BottomAxis()->max(), double(TChart::PointCount - 1));
    }

private slots:
    void leftAxisStepIsTheSmallestThatFits_data()
    {
        QTest::addColumn<double>("axisHeight");
        QTest::addColumn<double>("labelHeight");
        QTest::addColumn<int>("step");
        // Labels at the multiples of the step from -1 to 128: 130 for a step
        // of 1, 65 for 2, 26 for 5, 13 for 10, 7 for 20, 3 for 50.
        QTest::newRow("all fit") << 1430.0 << 10.0 << 1;
        QTest::newRow("one short of step 1") << 1429.0 << 10.0 << 2;
        QTest::newRow("design size") << 286.0 << 10.0 << 5;
        QTest::newRow("small") << 100.0 << 10.0 << 20;
        QTest::newRow("tiny") << 30.0 << 10.0 << 100;
        QTest::newRow("nothing fits") << 1.0 << 10.0 << 200;
    }

    void leftAxisStepIsTheSmallestThatFits()
    {
        QFETCH(double, axisHeight);
        QFETCH(double, labelHeight);
        QFETCH(int, step);
        QCOMPARE(TChart::LeftAxisStep(axisHeight, labelHeight), step);
    }

    void bottomTicksStandAFiveBlankLabelApart()
    {
        // one pixel a point: a 10 px label takes 12 px with its room
        QCOMPARE(TChart::BottomTickInterval(TChart::PointCount - 1, 10.0), 12);
        QCOMPARE(TChart::BottomTickInterval(4 * (TChart::PointCount - 1), 10.0), 3);
        QCOMPARE(TChart::BottomTickInterval(100 * (TChart::PointCount - 1), 10.0), 1);
        QCOMPARE(TChart::BottomTickInterval(0, 10.0), TChart::PointCount);
    }

    void chartIsSetUpAsTheProgramNeedsIt()
    {
        Fixture f;
        QChart *chart = f.chart->chart();
        QCOMPARE(chart->series().size(), 2);
        QCOMPARE(chart->series().at(0), f.lower); // drawn first, so the other lies on top
        QCOMPARE(chart->series().at(1), f.upper);
        QCOMPARE(f.upper->pen().color(), QColor(255, 0, 0));
        QCOMPARE(f.lower->pen().color(), QColor(0, 128, 0));
        QVERIFY(f.upper->pen().widthF() <= 1.0); // a one-pixel line
        QVERIFY(!chart->legend()->isVisible());
        QVERIFY(chart->title().isEmpty());
        CheckHomeRanges(*f.chart);
        QVERIFY(!f.chart->BottomAxis()->labelsVisible());
        QVERIFY(f.chart->LeftAxis()->labelsVisible());
        QCOMPARE(f.chart->LeftAxis()->gridLinePen().style(), Qt::DotLine);
        QCOMPARE(f.chart->LeftAxis()->tickAnchor(), 0.0);
        const int step = int(f.chart->LeftAxis()->tickInterval());
        QVERIFY2(step == 5 || step == 10 || step == 20, qPrintable(QString::number(step)));
    }

    void setPointsReplacesEveryPoint()
    {
        Fixture f;
        const auto first = Ramp(0);
        const auto second = Ramp(7);
        const auto third = Ramp(50);
        for (const auto *values : {&first, &second, &third}) {
            f.chart->SetPoints(f.upper, values->data());
            QCOMPARE(f.upper->count(), TChart::PointCount);
            for (int i = 0; i < TChart::PointCount; ++i)
                QCOMPARE(f.upper->at(i), QPointF(i, (*values)[i]));
        }
        QCOMPARE(f.lower->count(), 0); // the other trace is left alone
    }

    void leftAxisStepFollowsTheHeight()
    {
        Fixture f;
        f.window.resize(510, 3200);
        f.chart->resize(f.window.size());
        QTRY_COMPARE(f.chart->LeftAxis()->tickInterval(), 1.0);
        f.window.resize(510, 200);
        f.chart->resize(f.window.size());
        QTRY_VERIFY(f.chart->LeftAxis()->tickInterval() >= 20.0);
    }

    void dragRightAndDownZoomsOtherDirectionsUndo()
    {
        Fixture f;
        QWidget *viewport = f.chart->viewport();
        const QPoint from = f.PlotPoint(0.25, 0.25);
        const QPoint to = f.PlotPoint(0.75, 0.75);

        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QVERIFY(f.chart->BottomAxis()->min() > 100 && f.chart->BottomAxis()->max() < 400);
        QVERIFY(f.chart->LeftAxis()->min() > 20 && f.chart->LeftAxis()->max() < 110);

        // a zoom survives redraws
        const auto values = Ramp(3);
        f.chart->SetPoints(f.upper, values.data());
        QVERIFY(f.chart->BottomAxis()->min() > 100);

        // a small drag does nothing
        QTest::mousePress(viewport, Qt::LeftButton, {}, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to - QPoint(10, 10));
        QVERIFY(f.chart->BottomAxis()->min() > 100);

        // up and left undoes every zoom
        QTest::mousePress(viewport, Qt::LeftButton, {}, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from);
        CheckHomeRanges(*f.chart);
    }

    void rightDragPansAndUndoReturnsHome()
    {
        Fixture f;
        QWidget *viewport = f.chart->viewport();
        const QPoint from = f.PlotPoint(0.5, 0.5);
        const QPoint to = f.PlotPoint(0.6, 0.4);

        QTest::mousePress(viewport, Qt::RightButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, to);

        // the traces followed the pointer right and up: earlier samples and lower values show
        QVERIFY(f.chart->BottomAxis()->min() < -10);
        QVERIFY(f.chart->LeftAxis()->min() < -5);
        const double span = f.chart->BottomAxis()->max() - f.chart->BottomAxis()->min();
        QVERIFY(qAbs(span - (TChart::PointCount - 1)) < 1e-6); // a pan keeps the scale

        f.chart->UndoZoom();
        CheckHomeRanges(*f.chart);
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
