// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <array>
#include <cmath>

namespace {
// The chart is built for this many points and setPoints gets a bare pointer without a length, so
// the arrays handed to it here are of this size.
constexpr int Points = 512;
const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);
// Pixels are compared with these colours exactly, so a blended shade of a line would not be found.
const QColor Grey(0x80, 0x80, 0x80);

std::array<int32_t, Points> filled(int32_t value)
{
    std::array<int32_t, Points> values{};
    values.fill(value);
    return values;
}

// A sawtooth over 0 to 127: with an offset of 7 it starts at 7, reaches 127 at index 120 and falls
// to 0 at index 121.
std::array<int32_t, Points> ramp(int offset)
{
    std::array<int32_t, Points> values{};
    for (int i = 0; i < Points; ++i)
        values[i] = (i + offset) % 128;
    return values;
}

// Rows of column x, top to bottom, whose pixel is color.
QList<int> rowsOf(const QImage &image, int x, const QColor &color)
{
    // Row numbers grow downwards, so the first entry is the highest on the scale; the list is
    // empty when the colour is absent from the column.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == color)
            rows << y;
    return rows;
}
}

// Paints a real chart widget and compares the pixels of its picture with the plot area and range
// the chart reports. Tests that need a widget make their own Fixture, so zooms, palettes and
// points do not pass from one to the next; the step and interval calculations are tested without
// one.
class TestChart : public QObject
{
    Q_OBJECT

    // A chart at the size it has in the window at its design size, with the
    // two traces of the program.
    struct Fixture
    {
        ChartView chart{Points};
        int lower;
        int upper;
        Fixture()
        {
            chart.resize(510, 455);
            lower = chart.addTrace(QStringLiteral("Vstup_2"), Green);
            // Added second: redTraceIsDrawnOverTheGreen expects this trace to cover the other.
            upper = chart.addTrace(QStringLiteral("Vstup_1"), Red);
            chart.show();
            QVERIFY2(QTest::qWaitForWindowExposed(&chart), "chart shown");
        }
        // Turns fractions of the plot area, counted from its top left corner, into widget
        // coordinates for the mouse: (0.25, 0.25) lies in the upper left quarter.
        QPoint plotPoint(double fx, double fy) const
        {
            const QRect plot = chart.plotArea();
            return QPoint(int(plot.left() + fx * plot.width()), int(plot.top() + fy * plot.height()));
        }
        // The row at which value is drawn, as the scale puts it.
        int rowOf(double value) const
        {
            // yMin falls on the bottom row and yMax on the top one. With a range of -1 to 128 over
            // 286 rows, the value 64 lies 65 / 129 * 286 = 144 rows above the bottom. The range is
            // read anew, so this follows a zoom too.
            const QRect plot = chart.plotArea();
            const ChartView::Range range = chart.range();
            return int(std::lround(plot.bottom() - (value - range.yMin) / (range.yMax - range.yMin) * (plot.bottom() - plot.top())));
        }
        // Rows of the left axis's major ticks in the picture: they reach
        // further left than the minor ones.
        QList<int> majorTickRows()
        {
            // Column left - 5 is the outermost pixel of a major tick, which covers left - 2 to
            // left - 5.
            const QImage image = chart.grab().toImage();
            return rowsOf(image, chart.plotArea().left() - 5, Grey);
        }
    };

    static void checkHomeRange(const ChartView &chart)
    {
        // The inner parentheses keep the commas of the braces from splitting the macro's
        // arguments. The last x is the index of the last point, 511.
        QCOMPARE(chart.range(), (ChartView::Range{0, Points - 1, ChartView::AxisMinimum, ChartView::AxisMaximum}));
    }

private slots:
    void leftAxisStepIsTheSmallestThatFits_data()
    {
        QTest::addColumn<double>("axisHeight");
        QTest::addColumn<double>("labelHeight");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("step");
        // Labels at the multiples of the step from -1 to 128: 130 for a step
        // of 1, 65 for 2, 26 for 5, 13 for 10, 7 for 20, 3 for 50; each takes
        // its height and 10 % more.
        QTest::newRow("all fit") << 1430.0 << 10.0 << -1.0 << 128.0 << 1;
        // Step 1 needs 130 * 11 = 1430 pixels, one more than there are; step 2 needs only 65 * 11
        // = 715.
        QTest::newRow("one short of step 1") << 1429.0 << 10.0 << -1.0 << 128.0 << 2;
        // An exact fit counts: 26 labels * 11 pixels = 286.
        QTest::newRow("design size") << 286.0 << 10.0 << -1.0 << 128.0 << 5;
        QTest::newRow("small") << 100.0 << 10.0 << -1.0 << 128.0 << 20;
        // Step 50 would need 3 * 11 = 33 pixels; step 100 labels only 0 and 100, which take 22.
        QTest::newRow("tiny") << 30.0 << 10.0 << -1.0 << 128.0 << 100;
        // Even a single label needs 11 pixels, yet a usable step must come back: 200.
        QTest::newRow("nothing fits") << 1.0 << 10.0 << -1.0 << 128.0 << 200;
        // The multiples of 1 inside are 61 to 66, six labels in 66 pixels; the limits need not be
        // whole numbers.
        QTest::newRow("zoomed to six units") << 286.0 << 10.0 << 60.2 << 66.3 << 1;
        QTest::newRow("panned above") << 286.0 << 10.0 << 500.0 << 629.0 << 5;
    }

    void leftAxisStepIsTheSmallestThatFits()
    {
        QFETCH(double, axisHeight);
        QFETCH(double, labelHeight);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, step);
        QCOMPARE(ChartView::leftAxisStep(axisHeight, labelHeight, minimum, maximum), step);
    }

    void bottomTicksStandAFiveBlankLabelApart()
    {
        // one pixel a point: a 10 px label takes 12 px with its room
        QCOMPARE(ChartView::bottomTickInterval(1.0, 10.0), 12);
        // 12 pixels at 4 a point are 3 points; at 100 a point the quotient is below one, and the
        // interval must still be a whole point.
        QCOMPARE(ChartView::bottomTickInterval(4.0, 10.0), 3);
        QCOMPARE(ChartView::bottomTickInterval(100.0, 10.0), 1);
    }

    void redTraceIsDrawnOverTheGreen()
    {
        Fixture f;
        // A flat trace crosses a column in a single row, so the expected list has just one entry.
        const auto same = filled(64);
        f.chart.setPoints(f.lower, same.data());
        f.chart.setPoints(f.upper, same.data());
        QImage image = f.chart.grab().toImage();
        const int x = f.chart.plotArea().center().x();
        QCOMPARE(rowsOf(image, x, Red), QList<int>{f.rowOf(64)});
        QVERIFY(rowsOf(image, x, Green).isEmpty());

        const auto low = filled(30);
        f.chart.setPoints(f.lower, low.data()); // apart, both show
        image = f.chart.grab().toImage();
        QCOMPARE(rowsOf(image, x, Green), QList<int>{f.rowOf(30)});
    }

    void extremesLieOneUnitInsideThePlotArea()
    {
        Fixture f;
        const auto bottom = filled(0);
        const auto top = filled(127);
        f.chart.setPoints(f.upper, bottom.data());
        f.chart.setPoints(f.lower, top.data());
        const QImage image = f.chart.grab().toImage();
        const QRect plot = f.chart.plotArea();
        // QRect's bottom() is its last row, so the difference counts the steps between rows, one
        // less than height(). The data's 0 and 127 each lie one unit inside the axis limits.
        const double unit = double(plot.bottom() - plot.top()) / (ChartView::AxisMaximum - ChartView::AxisMinimum);
        QVERIFY(unit > 2); // one unit is visibly off the frame
        // The columns near both ends keep clear of the axis line, which covers plot.left().
        for (int x : {plot.left() + 2, plot.center().x(), plot.right() - 1}) {
            QCOMPARE(rowsOf(image, x, Red), QList<int>{int(std::lround(plot.bottom() - unit))});
            QCOMPARE(rowsOf(image, x, Green), QList<int>{int(std::lround(plot.top() + unit))});
        }
    }

    void axesAreBlackTwoPixelLinesWithGreyTicksOutside()
    {
        Fixture f;
        const QImage image = f.chart.grab().toImage();
        const QRect plot = f.chart.plotArea();
        const QList<int> majors = f.majorTickRows();
        QVERIFY(majors.size() >= 2);
        // A minor tick may still fall on this row; it is grey, and the check beside the axis asks
        // only that the pixel is not black.
        const int between = (majors[0] + majors[1]) / 2 + 1; // a row without a major tick
        // left axis: two black columns, the plot's edge and the one before it
        QCOMPARE(image.pixelColor(plot.left(), between), QColor(Qt::black));
        QCOMPARE(image.pixelColor(plot.left() - 1, between), QColor(Qt::black));
        QVERIFY(image.pixelColor(plot.left() - 2, between) != QColor(Qt::black));
        // bottom axis: two black rows
        const int x = plot.center().x() + 1;
        QCOMPARE(image.pixelColor(x, plot.bottom()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x, plot.bottom() + 1), QColor(Qt::black));
        // a major tick: four grey pixels left of the axis line
        for (int dx = 2; dx <= 5; ++dx)
            QCOMPARE(image.pixelColor(plot.left() - dx, majors[0]), Grey);
        QVERIFY(image.pixelColor(plot.left() - 6, majors[0]) != Grey);
        // the grid line of that tick is dotted across the plot area
        int grey = 0;
        // The topmost tick's row is free of the traces, which lie at 0 in a new chart. A solid
        // line would exceed the upper bound and a missing one would fall short of the lower.
        for (int px = plot.left() + 1; px < plot.right(); ++px)
            grey += image.pixelColor(px, majors[0]) == Grey;
        QVERIFY2(grey > plot.width() / 5 && grey < plot.width() * 2 / 3, qPrintable(QString::number(grey)));
    }

    void leftAxisStepFollowsTheHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("design size") << 455;
        QTest::newRow("enlarged") << 3200;
    }

    void leftAxisStepFollowsTheHeight()
    {
        QFETCH(int, height);
        Fixture f;
        f.chart.resize(510, height);
        const QRect plot = f.chart.plotArea();
        // The expected step comes from the same calculation, fed with the metrics of Arial 8, so
        // the chart's labels must keep to that font height.
        const int step = ChartView::leftAxisStep(plot.bottom() - plot.top(), QFontMetrics(QFont(QStringLiteral("Arial"), 8)).height(),
                                                 ChartView::AxisMinimum, ChartView::AxisMaximum);
        QCOMPARE(f.chart.leftAxisStep(), step);
        if (height > 2000)
            QCOMPARE(step, 1);
        // The picture: a major tick at every multiple of the step from -1 to 128.
        const int lowest = step == 1 ? -1 : 0;
        // -1 is a multiple only of step 1; for a larger step the lowest is 0. Step 5 gives 128 / 5
        // + 1 = 26 ticks, the top one at 125, as the integer division drops the rest.
        const QList<int> majors = f.majorTickRows();
        QCOMPARE(majors.size(), (128 - lowest) / step + 1);
        QCOMPARE(majors.last(), f.rowOf(lowest));
        QCOMPARE(majors.first(), f.rowOf(128 / step * step));
    }

    void zoomedScaleIsLabelledForItsRange()
    {
        Fixture f;
        const QRect plot = f.chart.plotArea();
        // The row of 66 lies above that of 60, so it is the rectangle's top. Rounding to whole
        // rows shifts the limits a little, hence the tolerance on the six units.
        f.chart.zoomTo(QRectF(QPointF(plot.left() + 10, f.rowOf(66)), QPointF(plot.right() - 10, f.rowOf(60))));
        const ChartView::Range range = f.chart.range();
        QVERIFY(range.yMax - range.yMin > 5.5 && range.yMax - range.yMin < 6.5);
        const QList<int> majors = f.majorTickRows();
        QVERIFY2(majors.size() >= 5, qPrintable(QString::number(majors.size())));
        // each tick has its number: black pixels left of it
        const QImage image = f.chart.grab().toImage();
        // The search ends before the ticks and the black axis line, so only a number can supply
        // the black pixel; three rows either way allow for its height.
        for (int row : majors) {
            bool text = false;
            for (int x = 0; x < plot.left() - 6 && !text; ++x)
                for (int dy = -3; dy <= 3 && !text; ++dy)
                    text = image.pixelColor(x, row + dy) == QColor(Qt::black);
            QVERIFY2(text, qPrintable(QStringLiteral("no number at row %1").arg(row)));
        }
    }

    void coloursIgnoreADarkPalette()
    {
        Fixture f;
        QPalette dark;
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            dark.setColor(role, QColor(0x20, 0x20, 0x20));
        f.chart.setPalette(dark);
        const QImage image = f.chart.grab().toImage();
        QCOMPARE(image.pixelColor(4, 4), QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(image.pixelColor(f.chart.plotArea().left(), f.chart.plotArea().center().y()), QColor(Qt::black));
    }

    void setPointsReplacesEveryPoint()
    {
        Fixture f;
        for (int offset : {0, 7, 50}) {
            // From the second offset on, each value differs from the one it replaces, so a single
            // stale point would show.
            const auto values = ramp(offset);
            f.chart.setPoints(f.upper, values.data());
            QVERIFY(std::equal(values.begin(), values.end(), f.chart.points(f.upper)));
        }
        QVERIFY(std::all_of(f.chart.points(f.lower), f.chart.points(f.lower) + Points, [](int32_t v) { return v == 0; }));
    }

    void dragRightAndDownZoomsOtherDirectionsUndo()
    {
        Fixture f;
        const QPoint from = f.plotPoint(0.25, 0.25);
        const QPoint to = f.plotPoint(0.75, 0.75);

        QTest::mousePress(&f.chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(&f.chart, to);
        QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, to);
        // The middle half of the home range is about 128 to 383 across and 31 to 96 up; the bounds
        // leave room for rounding to pixels.
        QVERIFY(f.chart.range().xMin > 100 && f.chart.range().xMax < 400);
        QVERIFY(f.chart.range().yMin > 20 && f.chart.range().yMax < 110);

        // a zoom survives redraws
        const auto values = ramp(3);
        f.chart.setPoints(f.upper, values.data());
        QVERIFY(f.chart.range().xMin > 100);

        // a small drag does nothing
        QTest::mousePress(&f.chart, Qt::LeftButton, {}, to);
        // This short drag goes up and left, the direction that undoes, so the zoom survives only
        // if the length is looked at first.
        QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, to - QPoint(10, 10));
        QVERIFY(f.chart.range().xMin > 100);

        // up and left undoes every zoom
        QTest::mousePress(&f.chart, Qt::LeftButton, {}, to);
        QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, from);
        checkHomeRange(f.chart);
    }

    void rightDragPansAndUndoReturnsHome()
    {
        Fixture f;
        const QPoint from = f.plotPoint(0.5, 0.5);
        const QPoint to = f.plotPoint(0.6, 0.4);

        QTest::mousePress(&f.chart, Qt::RightButton, {}, from);
        // A move event names no button of its own; the held right button stands in the set of
        // pressed ones.
        QMouseEvent move(QEvent::MouseMove, to, f.chart.mapToGlobal(to), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&f.chart, &move);
        QTest::mouseRelease(&f.chart, Qt::RightButton, {}, to);

        // the traces followed the pointer right and up: earlier samples and lower values show
        QVERIFY(f.chart.range().xMin < -10);
        QVERIFY(f.chart.range().yMin < -5);
        const double span = f.chart.range().xMax - f.chart.range().xMin;
        QVERIFY(qAbs(span - (Points - 1)) < 1e-6); // a pan keeps the scale

        f.chart.undoZoom();
        checkHomeRange(f.chart);
    }
};

// Widgets need a QApplication, which this macro's main creates before it runs the private slots;
// those ending in _data supply the rows for their namesakes.
QTEST_MAIN(TestChart)
#include "tst_chart.moc"
