// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a view of its session: its controls, their layout and
// order, what they show, and the errors it shows.
#include "FaultyDevice.h"
#include "PseudoTerminal.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cerrno>
#include <memory>

namespace {
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);

// The pointer must lead to a full history of SampleHistory::Length values.
bool isFlatAtZero(const int32_t *points)
{
    return std::all_of(points, points + SampleHistory::Length, [](int32_t v) { return v == 0; });
}
}

// Every test starts with a new fixture and a started window. cleanup fails a test that leaves an
// error in errors.shown, so a test that provokes one has to compare it and then clear the list.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

    // A failed QCOMPARE returns from this helper only: the test is marked as failed, but the
    // calling function goes on.
    void expectIndicator(const QColor &color, const char *caption)
    {
        QCOMPARE(f->indicator->color(), color);
        QCOMPARE(f->connectButton->text(), QString::fromLatin1(caption));
    }

private slots:
    void init()
    {
        f = std::make_unique<WindowFixture>();
        f->start();
    }

    void cleanup()
    {
        // The window is destroyed before the list is checked, so that errors shown while it goes
        // down count too, and before the fixture whose recorder they are written to.
        f->window.reset();
        QVERIFY2(f->errors.shown.isEmpty(), qPrintable(f->errors.shown.join('\n')));
        f.reset();
    }

    void startsClosedFlatAndCountingFromZero()
    {
        QCOMPARE(f->window->windowTitle(), QStringLiteral("Dvojstopa"));
        expectIndicator(Red, "Pripojit");
        QCOMPARE(f->find<QLabel>("portLabel")->text(), QStringLiteral("Port:"));
        QCOMPARE(f->find<QLabel>("speedLabel")->text(), QStringLiteral("Rychlost:"));
        QCOMPARE(f->testSignalBox->text(), QStringLiteral("Test"));
        QVERIFY(!f->testSignalBox->isChecked());
        QCOMPARE(QApplication::focusWidget(), f->connectButton);

        QCOMPARE(f->chart->traceCount(), 2);
        QCOMPARE(f->chart->traceName(0), QStringLiteral("Vstup_2")); // drawn first, under channel 1
        QCOMPARE(f->chart->traceColor(0), QColor(0, 128, 0));
        QCOMPARE(f->chart->traceName(1), QStringLiteral("Vstup_1"));
        QCOMPARE(f->chart->traceColor(1), Red);
        QVERIFY(isFlatAtZero(f->chart->points(0)));
        QVERIFY(isFlatAtZero(f->chart->points(1)));
        // The channels hold 0 to 127, so this range leaves one unit free below and above the
        // traces.
        QCOMPARE(f->chart->range().yMin, -1.0);
        QCOMPARE(f->chart->range().yMax, 128.0);
        // The left end lies 512 samples back, counted round past zero: 0 - 512 + 9999 = 9487.
        QCOMPARE(f->oldestSampleLabel->text(), QStringLiteral("9487"));
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("0"));
    }

    void layoutFollowsTheWindowSize()
    {
        MainWindow &window = *f->window;
        QCOMPARE(window.size(), QSize(MainWindow::DesignWidth, MainWindow::DesignHeight));
        window.resize(1000, 700);
        auto *controlPanel = f->find<QFrame>("controlPanel");
        auto *chartPanel = f->find<QFrame>("chartPanel");
        auto *rangeStrip = f->find<QFrame>("rangeStrip");
        // The layout is applied when events are processed, not inside resize, so the panel's new
        // height is awaited before the other positions are read.
        QTRY_COMPARE(controlPanel->height(), 700);

        QCOMPARE(controlPanel->geometry(), QRect(0, 0, MainWindow::ControlPanelWidth, 700));
        QCOMPARE(f->indicator->pos(), QPoint(40, 8));
        QCOMPARE(f->connectButton->geometry(), QRect(8, 147, 81, 25));
        QCOMPARE(chartPanel->geometry(), QRect(MainWindow::ControlPanelWidth, 0, 1000 - MainWindow::ControlPanelWidth, 700));

        // the strip along the bottom inside the bevel, the chart above it,
        // the labels at its ends
        const QRect strip = rangeStrip->geometry();
        QCOMPARE(strip.height(), MainWindow::RangeStripHeight);
        // QRect::bottom() is the last row inside the rectangle. A panel 700 high ends at row 699,
        // so a strip ending at 698 leaves one pixel for the bevel; the width loses one pixel on
        // each side in the same way.
        QCOMPARE(strip.bottom(), chartPanel->height() - 2);
        QCOMPARE(strip.width(), chartPanel->width() - 2);
        QCOMPARE(f->chart->geometry().bottom() + 1, strip.top());
        QCOMPARE(f->chart->width(), strip.width());
        QVERIFY(f->oldestSampleLabel->geometry().left() <= 1);
        QVERIFY(f->newestSampleLabel->geometry().right() >= strip.width() - 2);

        // no minimum size of the window's own: it shrinks as far as Qt lets it
        QCOMPARE(window.minimumSize(), QSize(0, 0));
        window.resize(90, 20);
        QTRY_COMPARE(window.size(), QSize(90, 20));
    }

    void tabVisitsButtonBoxAndSelectorsInTurn()
    {
        QStringList visited;
        // The button has the focus at the start, so four steps make a full round and end on it
        // again.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"testSignalBox", "portSelector", "speedSelector", "connectButton"}));
    }

    void testBoxRunsTheTicksThatDraw()
    {
        f->testSignalBox->click();
        QVERIFY(f->session->isTestSignalRunning());
        // Both bytes are below 128 and so belong to channel 1: the number rises to 2 and the
        // second byte, 8, is the newest point.
        QTRY_COMPARE_WITH_TIMEOUT(f->newestSampleLabel->text(), QStringLiteral("2"), 2000); // bytes 0, 8
        QCOMPARE(f->drawnPoints("Vstup_1")[SampleHistory::Length - 1], 8);
        f->testSignalBox->click();
        QVERIFY(!f->session->isTestSignalRunning());
    }

    void buttonOpensAndClosesTheLinkAndShowsIt()
    {
        PseudoTerminal pty;
        // The port is set on the session directly, without going through the selector.
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        QVERIFY(f->session->isLinkOpen());
        expectIndicator(Lime, "Odpojit");
        f->connectButton->click();
        QVERIFY(!f->session->isLinkOpen());
        expectIndicator(Red, "Pripojit");
    }

    void receivedBytesReachTheChartWithTestClear()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        QVERIFY(pty.send(QByteArray("\x2a")));
        // 0x2a is 42, a channel 1 value, so it counts. The history takes it on arrival, while the
        // label waits for a redraw.
        QTRY_COMPARE(f->session->history().sampleNumber(), 1);
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("0")); // not drawn at once...
        QTRY_COMPARE(f->newestSampleLabel->text(), QStringLiteral("1")); // ...but by the next redraw
        QCOMPARE(f->drawnPoints("Vstup_1")[SampleHistory::Length - 1], 42);
    }

    void failuresAreShownAndTheIndicatorKeepsTheTruth()
    {
        // a missing device
        f->connectButton->click();
        // No port was chosen, so the click tries the default name, which has no device here.
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOENT)});
        f->errors.shown.clear();
        expectIndicator(Red, "Pripojit");

        // a link whose DTR cannot be set: open, but not shown open
        PseudoTerminal pty;
        FaultyDevice *device = nullptr;
        // The factory has to be in place before start(), which builds the window anew with it. The
        // lambda also hands the device out through the captured pointer, so its error can be set
        // only after that.
        f->newSerialDevice = [&device] { return device = new FaultyDevice; };
        f->start();
        QVERIFY(f->session->choosePort(pty.name()));
        device->dtrError = EIO;
        f->connectButton->click();
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO)});
        f->errors.shown.clear();
        QVERIFY(f->session->isLinkOpen());
        expectIndicator(Red, "Pripojit");
        f->connectButton->click(); // the button follows the link, not the indicator
        QVERIFY(!f->session->isLinkOpen());
        expectIndicator(Red, "Pripojit");
    }

    void vanishedDeviceIsShownOnce()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        expectIndicator(Lime, "Odpojit");
        pty.closeMaster();
        // The comparison covers the whole list, so a second message for the same loss would not
        // match.
        QTRY_COMPARE(f->errors.shown, QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        f->errors.shown.clear();
        expectIndicator(Red, "Pripojit");
    }

    void closeThatCannotSaveIsRefusedAndShown()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        // remove() fails on a file that does not exist, so this also shows that settings had been
        // written by now. A directory then takes the file's place and makes the next write fail.
        QVERIFY(QFile::remove(f->settingsPath()));
        QVERIFY(QDir().mkpath(f->settingsPath())); // the write will fail
        QVERIFY(!f->window->close());
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("Unable to write to %1.").arg(f->settingsPath())});
        f->errors.shown.clear();
        QVERIFY(f->window->isVisible()); // refused, and still working
        // The click had opened the link, yet the indicator is red: the refused close has already
        // shut the link and does not reopen it.
        expectIndicator(Red, "Pripojit");

        // With the directory out of the way the path can be written again, and the port read back
        // below must come from this second close.
        QVERIFY(QDir().rmdir(f->settingsPath()));
        QVERIFY(f->window->close()); // the next close succeeds
        QVERIFY(!f->window->isVisible());
        QCOMPARE(LinkSettings::read(f->settingsPath()).port, pty.name());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
