// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartOptions.h"
#include "ChartView.h"
#include "PaintCounter.h"
#include "SampleHistory.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QRubberBand>
#include <QTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <memory>

namespace {
constexpr int Points = 512;
const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);
const QColor Grey(0x80, 0x80, 0x80);

std::array<int32_t, Points> filled(int32_t value)
{
    std::array<int32_t, Points> values{};
    values.fill(value);
    return values;
}

std::array<int32_t, Points> ramp(int offset)
{
    std::array<int32_t, Points> values{};
    for (int i = 0; i < Points; ++i)
        values[i] = (i + offset) % 128;
    return values;
}

// Rows of column x, top to bottom, whose pixel is color; in the image's
// own (device) pixels.
QList<int> rowsOf(const QImage &image, int x, const QColor &color)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == color)
            rows << y;
    return rows;
}

// Rows of column x, top to bottom, whose pixel is tinted red: a shade of
// it blended over the panel, red well above green and blue.
QList<int> rowsTintedRed(const QImage &image, int x)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.red() >= std::max(pixel.green(), pixel.blue()) + 40)
            rows << y;
    }
    return rows;
}

// The pointer moves to pos with the buttons held down (none: it hovers).
void hover(QWidget *widget, const QPoint &pos, Qt::MouseButtons held = Qt::NoButton)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The wheel over widget at pos, turned by eighths of a degree (120: a
// notch away from the user).
void turnWheel(QWidget *widget, const QPoint &pos, int eighths)
{
    QWheelEvent wheel(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// first, first + 1 ... first + count - 1.
QList<int> run(int first, int count)
{
    QList<int> rows;
    for (int i = 0; i < count; ++i)
        rows << first + i;
    return rows;
}
}

class TestChart : public QObject
{
    Q_OBJECT

    // A chart at the size it has in the window at its design size, with the
    // two traces of the program. Its picture is in device pixels: r of them
    // to a logical pixel (1, 1.25, 1.5 or 2, as the test run's screen has
    // it), and a line is w of them wide, whole ones.
    struct Fixture
    {
        ChartView chart{Points};
        int lower;
        int upper;
        double r = 1;
        int w = 1;
        Fixture()
        {
            chart.resize(510, 455);
            lower = chart.addTrace(QStringLiteral("Vstup_2"), Green, QStringLiteral("Kanal 2"));
            upper = chart.addTrace(QStringLiteral("Vstup_1"), Red, QStringLiteral("Kanal 1"));
            chart.show();
            QVERIFY2(QTest::qWaitForWindowExposed(&chart), "chart shown");
            // the plain picture: no focus mark unless a test gives the focus
            chart.clearFocus();
            r = chart.devicePixelRatioF();
            w = std::max(1, qRound(r));
        }
        // The device pixel at which logical coordinate p starts.
        int dev(double p) const { return qRound(p * r); }
        // The plot area in device pixels.
        QRect area() const
        {
            const QRect plot = chart.plotArea();
            return QRect(dev(plot.left()), dev(plot.top()), qRound(plot.width() * r), qRound(plot.height() * r));
        }
        // Device pixels along a tick of length logical ones.
        int length(int logical) const { return qRound(logical * r); }
        QImage picture() { return chart.grab().toImage(); }
        QPoint plotPoint(double fx, double fy) const
        {
            const QRect plot = chart.plotArea();
            return QPoint(int(plot.left() + fx * plot.width()), int(plot.top() + fy * plot.height()));
        }
        // The device row at which the traces draw value: the scale's span of
        // device pixels over that of values, rounded in the plot area.
        int rowOf(double value) const
        {
            const QRect plot = chart.plotArea();
            const ChartView::Range range = chart.range();
            const double span = r * (plot.bottom() - plot.top());
            return area().top() + int(std::lround(span - (value - range.yMin) * (span / (range.yMax - range.yMin))));
        }
        // The device column at which the traces draw point x.
        int columnOf(double x) const
        {
            const QRect plot = chart.plotArea();
            const ChartView::Range range = chart.range();
            const double span = r * (plot.right() - plot.left());
            return area().left() + int(std::lround((x - range.xMin) * (span / (range.xMax - range.xMin))));
        }
        // The device rows of a flat trace at value.
        QList<int> traceRows(double value) const { return run(rowOf(value), w); }
        // First device rows of the left axis's major ticks in the picture:
        // they reach further left than the minor ones.
        QList<int> majorTickRows()
        {
            const QList<int> rows = rowsOf(picture(), area().left() - w - length(4), Grey);
            QList<int> first;
            for (int row : rows)
                if (first.isEmpty() || row > first.last() + w - 1)
                    first << row;
            return first;
        }
        // Whether a number stands left of the tick at device row: dark
        // pixels of text there.
        bool numberBeside(const QImage &image, int row) const
        {
            for (int x = 0; x < dev(chart.plotArea().left() - 6); ++x)
                for (int dy = -3 * w; dy <= 3 * w; ++dy)
                    if (qGray(image.pixel(x, row + dy)) < 0xA0)
                        return true;
            return false;
        }
    };

    static void checkHomeRange(const ChartView &chart)
    {
        QCOMPARE(chart.range(), (ChartView::Range{0, Points - 1, ChartView::AxisMinimum, ChartView::AxisMaximum}));
    }

private slots:
    void redTraceIsDrawnOverTheGreen()
    {
        Fixture f;
        const auto same = filled(64);
        f.chart.setPoints(f.lower, same.data());
        f.chart.setPoints(f.upper, same.data());
        QImage image = f.picture();
        const int x = f.dev(f.chart.plotArea().center().x());
        QCOMPARE(rowsOf(image, x, Red), f.traceRows(64));
        QVERIFY(rowsOf(image, x, Green).isEmpty());

        const auto low = filled(30);
        f.chart.setPoints(f.lower, low.data()); // apart, both show
        image = f.picture();
        QCOMPARE(rowsOf(image, x, Green), f.traceRows(30));
    }

    void extremesLieOneUnitInsideThePlotArea()
    {
        Fixture f;
        const auto bottom = filled(0);
        const auto top = filled(127);
        f.chart.setPoints(f.upper, bottom.data());
        f.chart.setPoints(f.lower, top.data());
        const QImage image = f.picture();
        const QRect plot = f.chart.plotArea();
        const double unit = double(plot.bottom() - plot.top()) / (ChartView::AxisMaximum - ChartView::AxisMinimum);
        QVERIFY(unit > 2); // one unit is visibly off the frame
        const double areaTop = f.area().top();
        QVERIFY(qAbs(f.rowOf(0) - (areaTop + f.r * (plot.bottom() - plot.top() - unit))) <= 0.5);
        QVERIFY(qAbs(f.rowOf(127) - (areaTop + f.r * unit)) <= 0.5);
        for (int x : {plot.left() + 2, plot.center().x(), plot.right() - 1}) {
            QCOMPARE(rowsOf(image, f.dev(x), Red), run(f.rowOf(0), f.w));
            QCOMPARE(rowsOf(image, f.dev(x), Green), run(f.rowOf(127), f.w));
        }
    }

    // In logical pixels, each w device pixels wide: axis lines two, a major
    // tick four long and one wide, grid dots one with two between them. The
    // ticks stand against the axis line, on the rows and columns where the
    // traces draw the values and points they mark.
    void axesAreBlackTwoPixelLinesWithGreyTicksOutside()
    {
        Fixture f;
        const QImage image = f.picture();
        const QRect plot = f.chart.plotArea();
        const QRect area = f.area();
        const int w = f.w;
        const QList<int> majors = f.majorTickRows();
        QVERIFY(majors.size() >= 2);
        const int between = (majors[0] + majors[1]) / 2 + 1; // a row without a major tick
        // left axis: two line widths of black, the plot's edge and the one before it
        for (int x = area.left() - w; x < area.left() + w; ++x)
            QCOMPARE(image.pixelColor(x, between), QColor(Qt::black));
        QVERIFY(image.pixelColor(area.left() - w - 1, between) != QColor(Qt::black));
        QVERIFY(image.pixelColor(area.left() + w, between) != QColor(Qt::black));
        // bottom axis: two line widths of black rows
        const int x = f.dev(plot.center().x() + 1);
        QList<int> bottomRows = rowsOf(image, x, Qt::black);
        bottomRows.removeIf([&](int row) { return row < area.center().y(); }); // the frame's top
        QCOMPARE(bottomRows, run(area.bottom() + 1 - w, 2 * w));
        // a major tick: four grey pixels left of the axis line, one high
        const int tickLeft = area.left() - w - f.length(4);
        for (int dx = tickLeft; dx < area.left() - w; ++dx)
            for (int dy = 0; dy < w; ++dy)
                QCOMPARE(image.pixelColor(dx, majors[0] + dy), Grey);
        QVERIFY(image.pixelColor(tickLeft - 1, majors[0]) != Grey);
        QVERIFY(image.pixelColor(tickLeft, majors[0] + w) != Grey);
        QVERIFY(image.pixelColor(tickLeft, majors[0] - 1) != Grey);
        // on the row of the value it marks: 0, the lowest at this height
        QCOMPARE(majors.last(), f.rowOf(0));
        // a tick of the bottom axis under point 0, under the axis line
        for (int dy = 0; dy < f.length(4); ++dy)
            QCOMPARE(image.pixelColor(f.columnOf(0), area.bottom() + w + 1 + dy), Grey);
        // the grid line of that tick is dotted across the plot area: dots
        // and gaps w device pixels wide, three of them a dot and its gap
        // (but where a dotted grid column crosses it: a grid column stands
        // over a major tick of the bottom axis)
        const auto gridColumnAt = [&](int px) { return image.pixelColor(px, area.bottom() + w + f.length(4)) == Grey; };
        int dots = 0;
        for (int px = area.left() + w; px + w < area.right() + 1 - w; px += 3 * w, ++dots) {
            for (int dx = 0; dx < w; ++dx)
                QCOMPARE(image.pixelColor(px + dx, majors[0]), Grey);
            for (int dx = w; dx < 3 * w; ++dx)
                QVERIFY2(image.pixelColor(px + dx, majors[0]) != Grey || gridColumnAt(px + dx), qPrintable(QString::number(px + dx)));
        }
        QVERIFY2(dots > area.width() / (4 * w), qPrintable(QString::number(dots)));
        // the frame of the plot area and the panel's bevel: one logical pixel
        const int y = between;
        QCOMPARE(image.pixelColor(area.right() + 1 - w, y), QColor(Qt::black));
        QVERIFY(image.pixelColor(area.right() - w, y) != QColor(Qt::black));
        QCOMPARE(image.pixelColor(w - 1, y), QColor(Qt::white));
        QVERIFY(image.pixelColor(w, y) != QColor(Qt::white));
    }

    // Each trace is one logical pixel thick: whole device pixels.
    void tracesAreOneLogicalPixelThick()
    {
        Fixture f;
        const auto flat = filled(40);
        f.chart.setPoints(f.upper, flat.data());
        const QImage image = f.picture();
        for (int x : {f.chart.plotArea().left() + 3, f.chart.plotArea().center().x()}) {
            QCOMPARE(rowsOf(image, f.dev(x), Red).size(), f.w);
            QCOMPARE(rowsOf(image, f.dev(x + 1) - 1, Red).size(), f.w);
        }
        // a steep stretch: no gap in any device row it crosses
        auto spike = filled(0);
        spike[256] = 127;
        f.chart.setPoints(f.upper, spike.data());
        const QImage steep = f.picture();
        const int x = f.columnOf(255.5);
        for (int y = f.rowOf(100); y < f.rowOf(30); ++y) {
            int red = 0;
            for (int dx = -3 * f.w; dx <= 3 * f.w; ++dx)
                red += steep.pixelColor(x + dx, y) == Red;
            QVERIFY2(red >= f.w, qPrintable(QStringLiteral("row %1: %2").arg(y).arg(red)));
        }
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
        const int step = int(AxisSteps::leftAxisStep(plot.bottom() - plot.top(), QFontMetrics(QFont(QStringLiteral("Arial"), 8)).height(),
                                                     ChartView::AxisMinimum, ChartView::AxisMaximum)
                                 .size());
        QCOMPARE(f.chart.leftAxisStep(), double(step));
        if (height > 2000)
            QCOMPARE(step, 1);
        // The picture: a major tick at every multiple of the step from -1 to 128.
        const int lowest = step == 1 ? -1 : 0;
        const QList<int> majors = f.majorTickRows();
        QCOMPARE(majors.size(), (128 - lowest) / step + 1);
        QCOMPARE(majors.last(), f.rowOf(lowest));
        QCOMPARE(majors.first(), f.rowOf(128 / step * step));
    }

    void zoomedScaleIsLabelledForItsRange_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("ticks");    // at least
        QTest::addColumn<double>("oneAbove"); // the step is no larger than this
        QTest::newRow("six units") << 60.0 << 66.0 << 5 << 1.0;
        QTest::newRow("half a unit: decimals") << 4.1 << 4.6 << 3 << 0.1;
        QTest::newRow("a hundredth") << 4.1 << 4.11 << 3 << 0.005;
    }

    void zoomedScaleIsLabelledForItsRange()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, ticks);
        QFETCH(double, oneAbove);
        Fixture f;
        const QRect plot = f.chart.plotArea();
        // Zoomed in steps, each a rectangle the mouse could draw.
        while (f.chart.range().yMax - f.chart.range().yMin > 2 * (high - low)) {
            const auto yAt = [&](double value) {
                const ChartView::Range range = f.chart.range();
                return plot.bottom() - (value - range.yMin) / (range.yMax - range.yMin) * (plot.bottom() - plot.top());
            };
            const double middle = (low + high) / 2;
            const double half = std::max((high - low) / 2, (f.chart.range().yMax - f.chart.range().yMin) / 8);
            QVERIFY(f.chart.zoomTo(QRectF(QPointF(plot.left() + 10, yAt(middle + half)), QPointF(plot.right() - 10, yAt(middle - half)))));
        }
        const ChartView::Range range = f.chart.range();
        QVERIFY(range.yMax - range.yMin < 2 * (high - low) + 1e-9);
        QVERIFY2(f.chart.leftAxisStep() <= oneAbove, qPrintable(QString::number(f.chart.leftAxisStep())));
        const QList<int> majors = f.majorTickRows();
        QVERIFY2(majors.size() >= ticks, qPrintable(QString::number(majors.size())));
        // each tick has its number: black pixels left of it
        const QImage image = f.picture();
        for (int row : majors)
            QVERIFY2(f.numberBeside(image, row), qPrintable(QStringLiteral("no number at row %1").arg(row)));
    }

    void axisNumbersAreWrittenInTheLocale_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 120.0 << "en_US" << "120";
        QTest::newRow("no trailing zeros") << 0.5 << "en_US" << "0.5";
        QTest::newRow("three decimals") << 4.105 << "en_US" << "4.105";
        QTest::newRow("a multiple of a tenth") << 3 * 0.1 << "en_US" << "0.3";
        QTest::newRow("grouped") << 1234.5 << "en_US" << "1,234.5";
        QTest::newRow("negative") << -1.0 << "en_US" << "-1";
        QTest::newRow("Czech decimal comma") << 4.25 << "cs_CZ" << "4,25";
        QTest::newRow("German grouping") << 12000.0 << "de_DE" << "12.000";
        QTest::newRow("Spanish: no group of one digit") << 1234.0 << "es_ES" << "1234";
        QTest::newRow("Spanish: a group of two") << 12345.0 << "es_ES" << "12.345";
        QTest::newRow("Indian grouping") << 12345678.0 << "hi_IN" << "1,23,45,678";
        QTest::newRow("C: no grouping") << -1234.5 << "C" << "-1234.5";
    }

    void axisNumbersAreWrittenInTheLocale()
    {
        QFETCH(double, value);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(ChartView::axisNumber(value, QLocale(locale)).replace(QChar(0xA0), QLatin1Char(' ')), text);
    }

    void coloursIgnoreADarkPalette()
    {
        Fixture f;
        QPalette dark;
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            dark.setColor(role, QColor(0x20, 0x20, 0x20));
        f.chart.setPalette(dark);
        const QImage image = f.picture();
        QCOMPARE(image.pixelColor(f.dev(4), f.dev(4)), QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(image.pixelColor(f.area().left(), f.area().center().y()), QColor(Qt::black));
    }

    // New points ask for a paint, one however many traces change before
    // it, and again after it.
    void newPointsArePaintedOnceEach()
    {
        Fixture f;
        PaintCounter paints;
        f.chart.installEventFilter(&paints);
        const auto first = ramp(1);
        f.chart.setPoints(f.upper, first.data());
        f.chart.setPoints(f.lower, first.data());
        QTRY_COMPARE(paints.paints, 1);
        const auto second = ramp(2);
        f.chart.setPoints(f.upper, second.data());
        QTRY_COMPARE(paints.paints, 2);
        f.chart.setPoints(f.lower, second.data());
        QTRY_COMPARE(paints.paints, 3);
    }

    void dragRightAndDownZoomsOtherDirectionsUndo()
    {
        Fixture f;
        const QPoint from = f.plotPoint(0.25, 0.25);
        const QPoint to = f.plotPoint(0.75, 0.75);

        QTest::mousePress(&f.chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(&f.chart, to);
        QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, to);
        QVERIFY(f.chart.range().xMin > 100 && f.chart.range().xMax < 400);
        QVERIFY(f.chart.range().yMin > 20 && f.chart.range().yMax < 110);

        // a zoom survives redraws
        const auto values = ramp(3);
        f.chart.setPoints(f.upper, values.data());
        QVERIFY(f.chart.range().xMin > 100);

        // a small drag does nothing
        QTest::mousePress(&f.chart, Qt::LeftButton, {}, to);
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
        QSignalSpy menus(&f.chart, &ChartView::menuRequested);
        const QPoint from = f.plotPoint(0.5, 0.5);
        const QPoint to = f.plotPoint(0.6, 0.4);

        QTest::mousePress(&f.chart, Qt::RightButton, {}, from);
        hover(&f.chart, to, Qt::RightButton);
        QTest::mouseRelease(&f.chart, Qt::RightButton, {}, to);

        // the traces followed the pointer right and up, by as far as it
        // went: earlier samples and lower values show
        const QRect plot = f.chart.plotArea();
        const ChartView::Range range = f.chart.range();
        QVERIFY(qAbs(range.xMin + double(to.x() - from.x()) / (plot.right() - plot.left()) * (Points - 1)) < 1e-9);
        QVERIFY(qAbs(range.yMin - ChartView::AxisMinimum
                     + double(from.y() - to.y()) / (plot.bottom() - plot.top()) * (ChartView::AxisMaximum - ChartView::AxisMinimum)) < 1e-9);
        QVERIFY(range.xMin < -10);
        const double span = range.xMax - range.xMin;
        QVERIFY(qAbs(span - (Points - 1)) < 1e-6); // a pan keeps the scale
        QCOMPARE(menus.count(), 0); // and asks for no menu

        f.chart.undoZoom();
        checkHomeRange(f.chart);
    }

    // A right click that moves no more than a few pixels asks for the menu,
    // where the pointer is, and pans nothing.
    void rightClickAsksForTheMenu()
    {
        Fixture f;
        QSignalSpy menus(&f.chart, &ChartView::menuRequested);
        const QPoint at = f.plotPoint(0.3, 0.6);
        QTest::mousePress(&f.chart, Qt::RightButton, {}, at);
        hover(&f.chart, at + QPoint(ChartView::ClickSlack / 2, 1), Qt::RightButton); // a hand that shakes a little
        QTest::mouseRelease(&f.chart, Qt::RightButton, {}, at + QPoint(ChartView::ClickSlack / 2, 1));
        QCOMPARE(menus.count(), 1);
        QCOMPARE(menus.at(0).at(0).toPoint(), f.chart.mapToGlobal(at + QPoint(ChartView::ClickSlack / 2, 1)));
        checkHomeRange(f.chart);
    }

    // A menu or a message box that takes the pointer during a drag keeps its
    // release: the drag ends all the same, no rubber band stays, no pan
    // follows the pointer with no button held, and the read-out works again.
    void dragThatLosesItsReleaseEndsCleanly_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("taker");
        for (const auto &[button, drag] : {std::pair(Qt::LeftButton, "zoom"), std::pair(Qt::RightButton, "pan")}) {
            for (const char *taker : {"menu", "message box", "nothing seen"})
                QTest::addRow("%s, %s", drag, taker) << button << QString::fromLatin1(taker);
        }
    }

    void dragThatLosesItsReleaseEndsCleanly()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, taker);
        Fixture f;
        const QPoint from = f.plotPoint(0.3, 0.3);
        const QPoint to = f.plotPoint(0.6, 0.6);
        QTest::mousePress(&f.chart, button, {}, from);
        hover(&f.chart, to, button);
        const auto bandShown = [&] {
            const auto *band = f.chart.findChild<QRubberBand *>();
            return band && band->isVisible();
        };
        QCOMPARE(bandShown(), button == Qt::LeftButton);
        const ChartView::Range before = f.chart.range();

        if (taker == QLatin1String("menu")) {
            QMenu menu;
            menu.addAction(QStringLiteral("Zmrazit"));
            menu.popup(f.chart.mapToGlobal(to));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            menu.close();
        } else if (taker == QLatin1String("message box")) {
            QDialog box(f.chart.window());
            box.setModal(true);
            QTimer::singleShot(0, &box, &QDialog::reject);
            box.exec();
        } // else the release went to another window unseen
        if (taker != QLatin1String("nothing seen"))
            QVERIFY(!bandShown()); // gone as soon as the pointer was taken

        const QPoint later = f.plotPoint(0.7, 0.4);
        hover(&f.chart, later);
        QVERIFY(!bandShown());
        QCOMPARE(f.chart.range(), before);
        QVERIFY(!f.chart.readoutText().isEmpty());
        hover(&f.chart, later + QPoint(-30, 20));
        QCOMPARE(f.chart.range(), before);
    }

    // The read-out shows the point nearest to the pointer's column at the
    // scale in force: x, then each trace's value, the one on top first.
    void readoutShowsThePointUnderThePointer_data()
    {
        QTest::addColumn<bool>("zoomed");
        QTest::newRow("whole scale") << false;
        QTest::newRow("zoomed") << true;
    }

    void readoutShowsThePointUnderThePointer()
    {
        QFETCH(bool, zoomed);
        Fixture f;
        const auto upper = ramp(0);
        std::array<int32_t, Points> lower{};
        for (int i = 0; i < Points; ++i)
            lower[i] = (3 * i) % 100;
        f.chart.setPoints(f.upper, upper.data());
        f.chart.setPoints(f.lower, lower.data());
        const QRect plot = f.chart.plotArea();
        if (zoomed) // to the middle half of the samples
            QVERIFY(f.chart.zoomTo(QRectF(QPointF(plot.left() + 0.25 * (plot.right() - plot.left()), plot.top()),
                                          QPointF(plot.left() + 0.75 * (plot.right() - plot.left()), plot.bottom()))));
        QCOMPARE(f.chart.readoutText(), QString());

        const QPoint pointer(plot.left() + (plot.right() - plot.left()) / 4, plot.center().y());
        hover(&f.chart, pointer);
        // a quarter of the way across what is shown: the point nearest to
        // that column, at the scale in force
        const ChartView::Range range = f.chart.range();
        const int x = int(std::lround(range.xMin + double(pointer.x() - plot.left()) / (plot.right() - plot.left()) * (range.xMax - range.xMin)));
        QVERIFY2(qAbs(x - (zoomed ? 192 : 128)) <= 1, qPrintable(QString::number(x)));
        QCOMPARE(f.chart.readoutText(), QStringLiteral("x: %1\nKanal 1: %2\nKanal 2: %3").arg(x).arg(upper[x]).arg(lower[x]));
        // the read-out shows in the picture: its column line and a white box
        const QImage image = f.picture();
        int white = 0;
        for (int y = f.dev(plot.top()); y < f.dev(plot.bottom()); ++y)
            white += image.pixelColor(f.dev(pointer.x() + 20), y) == QColor(Qt::white);
        QVERIFY(white > 10);

        // it follows a redraw under a still pointer
        const auto flat = filled(77);
        f.chart.setPoints(f.upper, flat.data());
        QCOMPARE(f.chart.readoutText(), QStringLiteral("x: %1\nKanal 1: 77\nKanal 2: %2").arg(x).arg(lower[x]));

        // and goes when a drag starts, or the pointer leaves the plot area
        QTest::mousePress(&f.chart, Qt::LeftButton, {}, pointer);
        QCOMPARE(f.chart.readoutText(), QString());
        QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, pointer);
        QVERIFY(!f.chart.readoutText().isEmpty());
        hover(&f.chart, QPoint(plot.left() - 3, plot.center().y()));
        QCOMPARE(f.chart.readoutText(), QString());
    }

    // Frozen, the chart shows a pause mark in the top right corner of the
    // plot area; its plain picture has neither the mark nor the read-out.
    void frozenChartShowsAPauseMark()
    {
        Fixture f;
        const QRect plot = f.chart.plotArea();
        const QPoint mark(f.dev(plot.right() - 6 - 1), f.dev(plot.top() + 6 + 5));
        const QColor markGrey(0x40, 0x40, 0x40);
        QVERIFY(f.picture().pixelColor(mark) != markGrey);
        f.chart.setFrozen(true);
        QCOMPARE(f.picture().pixelColor(mark), markGrey);
        hover(&f.chart, plot.center());
        QVERIFY(!f.chart.readoutText().isEmpty());
        const QImage plain = f.chart.picture().toImage();
        QCOMPARE(plain.size(), f.chart.size() * f.r);
        QVERIFY(plain.pixelColor(mark) != markGrey);
        QVERIFY(plain.pixelColor(f.columnOf(f.chart.range().xMin + 0.5 * (f.chart.range().xMax - f.chart.range().xMin)), f.dev(plot.top() + 3))
                != markGrey); // no column line
        f.chart.setFrozen(false);
        QVERIFY(f.picture().pixelColor(mark) != markGrey);
    }

    // With the keyboard focus the chart shows a dotted frame of a line width
    // inside the plot area's frame, at every scale; it is no part of the
    // copied picture, and goes with the focus.
    void focusIsMarkedInsideThePlotArea()
    {
        Fixture f;
        const QColor focusBlue(0, 0, 255);
        const QRect area = f.area();
        const auto dotsOnFrame = [&](const QImage &image) {
            int dots = 0;
            for (int x = area.left(); x < area.right(); ++x)
                dots += image.pixelColor(x, area.top() + f.w) == focusBlue;
            for (int y = area.top(); y < area.bottom(); ++y)
                dots += image.pixelColor(area.left() + f.w, y) == focusBlue;
            return dots;
        };
        QVERIFY(!f.chart.hasFocus());
        QCOMPARE(dotsOnFrame(f.picture()), 0);
        QTest::mouseClick(&f.chart, Qt::LeftButton, {}, f.plotPoint(0.5, 0.5));
        QVERIFY(f.chart.hasFocus());
        QVERIFY(f.chart.showsFocus());
        const int dots = dotsOnFrame(f.picture());
        // every other line width along the top and the left side
        QVERIFY(dots >= (area.width() + area.height()) / 2 - 4 * f.w);
        QCOMPARE(dotsOnFrame(f.chart.picture().toImage()), 0);
        f.chart.clearFocus();
        QVERIFY(!f.chart.showsFocus());
        QCOMPARE(dotsOnFrame(f.picture()), 0);
    }

    // The cursors over a kept history: 1 and 2 place one under the pointer,
    // Control and Shift with a click place one, a left drag on a line moves
    // it, Delete takes both away; drawn at their samples' columns, with
    // their box.
    void cursorsArePlacedByKeysAndClicks()
    {
        Fixture f;
        auto history = std::make_unique<SampleHistory>();
        for (int i = 0; i < 3000; ++i) {
            history->addSample(uint8_t(i % 128));
            history->addSample(uint8_t(SampleHistory::Channel2Flag + (3 * i) % 100));
        }
        HistoryView view(history->ring(1), history->ring(2));
        view.samplesAdded();
        f.chart.followHistory(&view, {2, 1});
        QTest::mouseClick(&f.chart, Qt::LeftButton, {}, f.plotPoint(0.5, 0.5)); // the keys are the chart's
        QVERIFY(f.chart.hasFocus());
        const QColor cursorColor(0xA0, 0x00, 0xC0);

        // the position the read-out gives under the pointer
        const auto positionAt = [&](const QPoint &at) {
            hover(&f.chart, at);
            return f.chart.readoutText().split(QLatin1Char('\n')).first().mid(3);
        };
        const QPoint first = f.plotPoint(0.3, 0.5);
        const QString firstPosition = positionAt(first);
        QTest::keyClick(&f.chart, Qt::Key_1);
        QVERIFY(f.chart.cursors().isSet(1));
        QStringList box = f.chart.cursorText().split(QLatin1Char('\n'));
        QCOMPARE(box.size(), 3);
        QCOMPARE(box[0], QStringLiteral("Kurzor 1: ") + firstPosition);
        const int64_t index = firstPosition.toLongLong() - 1;
        QCOMPARE(box[1], QStringLiteral("Kanal 1: %1").arg(index % 128));

        const QPoint second = f.plotPoint(0.7, 0.5);
        const QString secondPosition = positionAt(second);
        QTest::mouseClick(&f.chart, Qt::LeftButton, Qt::ShiftModifier, second);
        box = f.chart.cursorText().split(QLatin1Char('\n'));
        QCOMPARE(box.size(), 9);
        QCOMPARE(box[3], QStringLiteral("Kurzor 2: ") + secondPosition);
        QCOMPARE(box[6], QStringLiteral("dx: %1 vz").arg(secondPosition.toLongLong() - firstPosition.toLongLong()));
        QCOMPARE(view.width(), HistoryView::DefaultWidth); // no zoom

        // drawn at its column, in its colour, with the box at the top right
        hover(&f.chart, QPoint(f.chart.plotArea().left() - 3, f.chart.plotArea().center().y())); // the read-out goes
        QImage image = f.picture();
        const int mid = f.area().center().y();
        QList<int> lines;
        for (int x = f.area().left(); x <= f.area().right(); ++x)
            if (image.pixelColor(x, mid) == cursorColor && (lines.isEmpty() || x > lines.last() + f.w - 1))
                lines << x;
        QCOMPARE(lines.size(), 2);
        QVERIFY(qAbs(lines[0] - f.dev(first.x())) <= f.w + 1);
        QVERIFY(qAbs(lines[1] - f.dev(second.x())) <= f.w + 1);
        // (below the pause mark's place: 6 pixels, its 11, 6 more; then a line of frame)
        const int boxTop = f.dev(f.chart.plotArea().top() + 6 + 11 + 6);
        QCOMPARE(image.pixelColor(f.dev(f.chart.plotArea().right() - 10), boxTop), cursorColor);
        QCOMPARE(image.pixelColor(f.dev(f.chart.plotArea().right() - 10), boxTop + f.w), QColor(Qt::white));

        // Control with a click moves cursor 1; a drag from cursor 2's line moves it
        const QPoint third = f.plotPoint(0.5, 0.5);
        const QString thirdPosition = positionAt(third);
        QTest::mouseClick(&f.chart, Qt::LeftButton, Qt::ControlModifier, third);
        QCOMPARE(f.chart.cursorText().split(QLatin1Char('\n'))[0], QStringLiteral("Kurzor 1: ") + thirdPosition);
        const QPoint grab(int(lines[1] / f.r), second.y());
        const QPoint fourth = f.plotPoint(0.9, 0.5);
        const QString fourthPosition = positionAt(fourth);
        QTest::mousePress(&f.chart, Qt::LeftButton, {}, grab);
        hover(&f.chart, f.plotPoint(0.8, 0.5), Qt::LeftButton);
        hover(&f.chart, fourth, Qt::LeftButton);
        QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, fourth);
        QCOMPARE(f.chart.cursorText().split(QLatin1Char('\n'))[3], QStringLiteral("Kurzor 2: ") + fourthPosition);
        QCOMPARE(view.width(), HistoryView::DefaultWidth);

        // Delete takes both away; 2 with the pointer off the plot area goes
        // to the middle
        QTest::keyClick(&f.chart, Qt::Key_Delete);
        QVERIFY(!f.chart.cursors().any());
        QCOMPARE(f.chart.cursorText(), QString());
        hover(&f.chart, QPoint(f.chart.plotArea().left() - 3, f.chart.plotArea().center().y()));
        QTest::keyClick(&f.chart, Qt::Key_2);
        QVERIFY(f.chart.cursors().isSet(2));
        QVERIFY(!f.chart.cursors().isSet(1));
        QTest::keyClick(&f.chart, Qt::Key_Backspace);
        QVERIFY(!f.chart.cursors().any());
        image = f.picture();
        for (int x = f.area().left(); x <= f.area().right(); ++x)
            QVERIFY(image.pixelColor(x, mid) != cursorColor);
        f.chart.followHistory(nullptr, {});
    }

    // The chart over a kept history of a million channel 1 samples: the
    // wheel and the keys move its view, and the whole history shows a lone
    // spike among them.
    void wheelAndKeysMoveThroughTheHistory()
    {
        Fixture f;
        auto history = std::make_unique<SampleHistory>();
        for (int i = 0; i < 1000000; ++i)
            history->addSample(i == 377777 ? 120 : 10);
        history->addSample(SampleHistory::Channel2Flag + 5);
        HistoryView view(history->ring(1), history->ring(2));
        f.chart.followHistory(&view, {2, 1});
        QSignalSpy moved(&f.chart, &ChartView::rangeChanged);
        QVERIFY(!f.chart.isZoomed());
        QVERIFY(f.chart.historyMark().isEmpty());

        // a notch out at the right end: wider, live; half a notch waits for
        // the other half
        turnWheel(&f.chart, f.plotPoint(1, 0.5), -60);
        QCOMPARE(view.width(), HistoryView::DefaultWidth);
        turnWheel(&f.chart, f.plotPoint(1, 0.5), -60);
        QCOMPARE(view.width(), int64_t(std::llround(HistoryView::DefaultWidth * HistoryView::NotchFactor)));
        QVERIFY(view.isLive());
        QCOMPARE(moved.count(), 1);
        QVERIFY(f.chart.isZoomed());
        QCOMPARE(f.chart.historyMark(), QStringLiteral("Zive"));

        // the keys, once the chart has the focus from a click
        QCOMPARE(f.chart.focusPolicy(), Qt::WheelFocus);
        QTest::mouseClick(&f.chart, Qt::LeftButton, {}, f.plotPoint(0.5, 0.5));
        QVERIFY(f.chart.hasFocus());
        const int64_t width = view.width();
        const struct
        {
            Qt::Key key;
            int64_t newestBack;
        } keys[] = {
            {Qt::Key_Left, width / HistoryView::StepsPerView},
            {Qt::Key_PageUp, width / HistoryView::StepsPerView + width},
            {Qt::Key_Right, width},
            {Qt::Key_PageDown, 0},
            {Qt::Key_Home, 1000000 - width},
            {Qt::Key_End, 0},
        };
        for (const auto &k : keys) {
            QTest::keyClick(&f.chart, k.key);
            QCOMPARE(view.pictureCount(1) - view.last(1), k.newestBack);
            // a key that looks back stops the picture; End runs it
            QCOMPARE(f.chart.isFrozen(), k.key != Qt::Key_End);
        }
        QCOMPARE(moved.count(), 1 + int(std::size(keys)));

        // out to the whole history: the spike's column reaches 120, shaded
        while (view.width() < history->ring(1).kept())
            turnWheel(&f.chart, f.plotPoint(0.5, 0.5), -3 * 120);
        const QImage picture = f.picture();
        const int spikeRow = f.rowOf(120);
        int reaching = 0;
        for (int x = f.area().left(); x <= f.area().right(); ++x) {
            const QList<int> rows = rowsTintedRed(picture, x);
            if (!rows.isEmpty() && rows.first() <= spikeRow + f.w)
                ++reaching;
        }
        QVERIFY(reaching >= 1);
        QVERIFY(reaching <= 2 * f.w);

        // the original scale: the default view again, drawn from the points
        f.chart.originalScale();
        QVERIFY(view.isDefault());
        QVERIFY(!f.chart.isZoomed());
        QVERIFY(f.chart.historyMark().isEmpty());
        f.chart.followHistory(nullptr, {});
    }

    // The box of measurements, while the options ask for it: at the bottom
    // left of the plot area, framed in black and white inside, over the
    // traces, its lines in the channels' colours, at every scale; no part
    // of the copied picture.
    void measurementsBoxStandsAtTheBottomLeft()
    {
        Fixture f;
        auto history = std::make_unique<SampleHistory>(12);
        for (int i = 0; i < 600; ++i) {
            history->addSample(i % 64 < 32 ? 10 : 110);
            history->addSample(SampleHistory::Channel2Flag + 40);
        }
        HistoryView view(history->ring(1), history->ring(2));
        f.chart.followHistory(&view, {2, 1});
        ChartOptions options;
        f.chart.followOptions(&options);
        QVERIFY(f.chart.measurementLines().isEmpty());
        const QImage hidden = f.picture();

        options.measurements = true;
        f.chart.update();
        const QImage shown = f.picture();
        QCOMPARE(f.chart.measurementLines().size(), 2);
        QVERIFY(f.chart.measurementLines().at(0).startsWith(QStringLiteral("Kanal 1: min 10  max 110  p-p 100  ")));
        const QRect plot = f.chart.plotArea();
        const int left = f.dev(plot.left() + 6);
        const int bottom = f.dev(plot.bottom() - 6 + 1) - 1;
        QCOMPARE(shown.pixelColor(left, bottom), QColor(Qt::black));
        QVERIFY(shown.pixelColor(left - 1, bottom) != QColor(Qt::black));
        QVERIFY(shown.pixelColor(left, bottom + 1) != QColor(Qt::black));
        int top = bottom;
        while (top > 0 && shown.pixelColor(left, top - 1) == QColor(Qt::black))
            --top;
        QVERIFY2(bottom - top > f.dev(2 * 10), "two lines of text high");
        QCOMPARE(shown.pixelColor(left + 2 * f.w, bottom - 2 * f.w), QColor(Qt::white));
        QVERIFY(hidden.pixelColor(left + 2 * f.w, bottom - 2 * f.w) != QColor(Qt::white));
        int reddish = 0, greenish = 0;
        for (int y = top + f.w; y < bottom; ++y) {
            for (int x = left + f.w; x < left + f.dev(200); ++x) {
                const QColor c = shown.pixelColor(x, y);
                reddish += c.red() > 150 && c.green() < 100 && c.blue() < 100;
                greenish += c.green() > 80 && c.red() < 60 && c.blue() < 60;
            }
        }
        QVERIFY(reddish > 20);
        QVERIFY(greenish > 20);
        QCOMPARE(f.chart.picture().toImage().pixelColor(left, bottom), hidden.pixelColor(left, bottom));

        options.measurements = false;
        f.chart.update();
        QCOMPARE(f.picture(), hidden);
        f.chart.followOptions(nullptr);
    }

    // Zoomed out over a noisy sine on channel 1 and a slower square wave
    // on channel 2 inside its band: each column of the window's pixels is
    // shaded by its samples' values, channel 2 showing through channel 1,
    // at every scale of the screen.
    void noisySineShowsChannel2ThroughChannel1()
    {
        Fixture f;
        auto history = std::make_unique<SampleHistory>();
        uint32_t noise = 5;
        for (int64_t i = 0; i < 600000; ++i) {
            noise = noise * 1103515245u + 12345u;
            const int spread = int((noise >> 16) % 21) + int((noise >> 8) % 21) - 20;
            history->addSample(60 + int(std::lround(15 * std::sin(double(i) * 6.2831853 / 150000.0))) + spread);
            history->addSample(SampleHistory::Channel2Flag + ((i / 40000) % 2 ? 65 : 55));
        }
        HistoryView view(history->ring(1), history->ring(2));
        f.chart.followHistory(&view, {2, 1});
        while (view.width() < history->ring(1).kept())
            turnWheel(&f.chart, f.plotPoint(0.5, 0.5), -3 * 120);
        const QImage picture = f.picture();
        // at the rows of channel 2's two values, inside channel 1's band:
        // green above blue (a red shade over the grey panel has them alike)
        // and red above blue, in nearly every column
        int mixed = 0;
        int columns = 0;
        for (int x = f.area().left() + 2 * f.w; x < f.area().right() - 2 * f.w; ++x) {
            ++columns;
            bool green = false;
            bool red = false;
            for (const int value : {55, 65}) {
                const QColor pixel = picture.pixelColor(x, f.rowOf(value));
                green = green || pixel.green() >= pixel.blue() + 40;
                red = red || pixel.red() >= pixel.blue() + 40;
            }
            mixed += green && red;
        }
        QVERIFY2(mixed >= columns * 9 / 10, qPrintable(QStringLiteral("%1 of %2 columns").arg(mixed).arg(columns)));
        // down a column, channel 1 from full red at its most frequent
        // values to a faint but plain red at its band's edges
        const int x = f.area().center().x();
        int strongest = 0;
        int faintest = 255;
        for (const int y : rowsTintedRed(picture, x)) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.green() > pixel.blue())
                continue; // where channel 2 shows through
            strongest = std::max(strongest, pixel.red() - pixel.blue());
            faintest = std::min(faintest, pixel.red() - pixel.blue());
        }
        QVERIFY(strongest >= 0xF0 - 8);
        QVERIFY(faintest <= strongest / 2);
        f.chart.followHistory(nullptr, {});
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
