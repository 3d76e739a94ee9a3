// SPDX-License-Identifier: GPL-3.0-or-later
#include "Raster.h"

#include <QTest>
#include <cmath>
#include <set>

namespace {
// The alpha byte has to be FF, because pixel() returns opaque colours for Format_RGB32 and inked()
// compares the whole value.
constexpr QRgb Ink = 0xFFFF0000;
constexpr QRgb Paper = 0xFFFFFFFF;

using Pixels = std::set<std::pair<int, int>>;

Pixels inked(const QImage &image)
{
    Pixels pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == Ink)
                pixels.insert({x, y});
    return pixels;
}

// The pixels of a one-pixel line from a to b should be one at every step
// along its longer axis, each within tolerance of the true line (half a
// pixel; a pixel for a line clipped at the image's edges, whose ends are
// rounded where it leaves the image), and nothing outside the image.
bool isLine(const Pixels &pixels, QPointF a, QPointF b, const QSize &image, double tolerance, QString *why)
{
    // Equal extents count as along x, so the diagonal and the single point are both walked by
    // columns.
    const bool alongX = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y());
    const double from = alongX ? a.x() : a.y();
    const double to = alongX ? b.x() : b.y();
    const int extent = alongX ? image.width() : image.height();
    // Both bounds are limited to the image while still doubles, so ends of 1e12 never reach the
    // conversion to int. A line from x = -25 to 15 is walked from 0 to 15, whichever end is a.
    const int first = int(std::max(std::ceil(std::min(from, to)), 0.0));
    const int last = int(std::min(std::floor(std::max(from, to)), double(extent - 1)));
    Pixels expected;
    for (int major = first; major <= last; ++major) {
        // A single point has from == to, and the division would give 0 / 0; t = 0 makes its only
        // step compare with a itself.
        const double t = from == to ? 0 : (major - from) / (to - from);
        const double minor = alongX ? a.y() + t * (b.y() - a.y()) : a.x() + t * (b.x() - a.x());
        const int minorExtent = alongX ? image.height() : image.width();
        // Steps where the true line is beyond the image by more than the tolerance expect no
        // pixel. On the huge diagonal, x = 35 has y near 35, past 29 + 1, and is skipped.
        if (minor < -tolerance || minor > minorExtent - 1 + tolerance)
            continue;
        // Takes one pixel per step. The 1e-9 absorbs rounding error when the line falls halfway:
        // octant 4 at x = 11 has y = 18.5, and either 18 or 19 is accepted.
        const auto found = std::find_if(pixels.begin(), pixels.end(), [&](const std::pair<int, int> &p) {
            return (alongX ? p.first : p.second) == major && std::abs((alongX ? p.second : p.first) - minor) <= tolerance + 1e-9;
        });
        if (found == pixels.end()) {
            // A missing pixel is excused only in the outermost half pixel and beyond, which is y
            // below 0.5 or above 28.5 in an image 30 high.
            if (minor < 0.5 || minor > minorExtent - 1.5)
                continue; // where the line leaves the image across its edge
            *why = QStringLiteral("no pixel at %1 %2").arg(alongX ? "x" : "y").arg(major);
            return false;
        }
        expected.insert(*found);
    }
    // Everything in expected was taken from pixels, so a difference means surplus ink: a second
    // pixel at some step, or one beyond the line's ends.
    if (expected != pixels) {
        *why = QStringLiteral("%1 pixels, %2 expected").arg(pixels.size()).arg(expected.size());
        return false;
    }
    return true;
}
}

class TestRaster : public QObject
{
    Q_OBJECT

private slots:
    void linesOfOnePixel_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<double>("tolerance");
        // the eight octants, from the centre of a 40 x 30 image
        QTest::newRow("octant 1: shallow right down") << QPointF(20, 15) << QPointF(35, 20) << 0.5;
        QTest::newRow("octant 2: steep right down") << QPointF(20, 15) << QPointF(25, 29) << 0.5;
        QTest::newRow("octant 3: steep left down") << QPointF(20, 15) << QPointF(14, 28) << 0.5;
        QTest::newRow("octant 4: shallow left down") << QPointF(20, 15) << QPointF(2, 22) << 0.5;
        QTest::newRow("octant 5: shallow left up") << QPointF(20, 15) << QPointF(1, 9) << 0.5;
        QTest::newRow("octant 6: steep left up") << QPointF(20, 15) << QPointF(16, 0) << 0.5;
        QTest::newRow("octant 7: steep right up") << QPointF(20, 15) << QPointF(27, 1) << 0.5;
        QTest::newRow("octant 8: shallow right up") << QPointF(20, 15) << QPointF(39, 8) << 0.5;
        QTest::newRow("horizontal") << QPointF(3, 7) << QPointF(30, 7) << 0.5;
        QTest::newRow("vertical") << QPointF(12, 2) << QPointF(12, 27) << 0.5;
        QTest::newRow("diagonal") << QPointF(0, 0) << QPointF(29, 29) << 0.5;
        // The walk has the single step x = 5, so exactly one pixel is expected.
        QTest::newRow("one point") << QPointF(5, 5) << QPointF(5, 5) << 0.5;
        // clipped at each edge, ends outside
        QTest::newRow("clipped left") << QPointF(-25, 10) << QPointF(15, 20) << 1.0;
        QTest::newRow("clipped right") << QPointF(20, 3) << QPointF(70, 13) << 1.0;
        QTest::newRow("clipped top") << QPointF(10, -40) << QPointF(18, 12) << 1.0;
        QTest::newRow("clipped bottom") << QPointF(30, 20) << QPointF(22, 60) << 1.0;
        QTest::newRow("across, both ends outside") << QPointF(-10, -5) << QPointF(50, 35) << 1.0;
        QTest::newRow("far outside, huge coordinates") << QPointF(-1e12, -1e12) << QPointF(1e12, 1e12) << 1.0;
    }

    void linesOfOnePixel()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(double, tolerance);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Paper);
        Raster::drawLine(image, a, b, Ink);
        QString why;
        QVERIFY2(isLine(inked(image), a, b, image.size(), tolerance, &why), qPrintable(why));
        // isLine accepts an empty set when every step is skipped or excused, so ink is required
        // separately.
        QVERIFY(!inked(image).empty());
    }

    void nothingOutsideOrNotFinite_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::newRow("wholly left") << QPointF(-20, 5) << QPointF(-1, 25);
        // Rows run from 0 to 29, so y = 30 is the first one outside.
        QTest::newRow("wholly below") << QPointF(0, 30) << QPointF(39, 31);
        // Along this line x + y = -2, so it misses the image although the box around its ends
        // overlaps it. Comparing only the ends' ranges would not reject it.
        QTest::newRow("passing by a corner") << QPointF(-5, 3) << QPointF(3, -5);
        QTest::newRow("not a number") << QPointF(qQNaN(), 3) << QPointF(10, 10);
        // One end lies inside the image, yet not even that pixel may be drawn.
        QTest::newRow("infinite") << QPointF(0, 0) << QPointF(qInf(), 10);
    }

    void nothingOutsideOrNotFinite()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Paper);
        Raster::drawLine(image, a, b, Ink);
        QVERIFY(inked(image).empty());
    }

    // A line two pixels wide is a square of two by two at each pixel of the
    // one-pixel line, right and below it; clipped at the image's edges.
    void widerLinesAreSquaresAtEachPoint_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::newRow("shallow") << QPointF(2, 3) << QPointF(30, 12);
        QTest::newRow("steep") << QPointF(20, 1) << QPointF(11, 27);
        // Here the second column would be x = 40 and the last square's lower row y = 30, both
        // outside, so the wide line equals the thin one.
        QTest::newRow("along the right and bottom edges") << QPointF(39, 0) << QPointF(39, 29);
        // The expectation grows only from thin pixels inside the image. A square starting at x =
        // -1 adds nothing of its own, though its right half would reach column 0.
        QTest::newRow("clipped") << QPointF(-30, 10) << QPointF(70, 20);
    }

    void widerLinesAreSquaresAtEachPoint()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QImage thin(40, 30, QImage::Format_RGB32);
        thin.fill(Paper);
        Raster::drawLine(thin, a, b, Ink, 1);
        QImage wide(40, 30, QImage::Format_RGB32);
        wide.fill(Paper);
        Raster::drawLine(wide, a, b, Ink, 2);
        Pixels expected;
        // Squares of neighbouring pixels overlap, and the set merges the repeats, so only coverage
        // is compared.
        for (const auto &[x, y] : inked(thin))
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (x + dx < 40 && y + dy < 30)
                        expected.insert({x + dx, y + dy});
        // Without this, two blank images would compare equal and pass.
        QVERIFY(!expected.empty());
        QVERIFY(inked(wide) == expected);
    }
};

QTEST_GUILESS_MAIN(TestRaster)
#include "tst_raster.moc"
