// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyDevice.h"
#include "PseudoTerminal.h"
#include "WindowFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <cerrno>

namespace {
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
}

// The main window's serial link, on a pseudo-terminal.
class TestWindowLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    // Declared after f, so it would be destroyed first by default; cleanup() therefore resets the
    // two by hand in the right order.
    std::unique_ptr<PseudoTerminal> pty;
    // Filled in when the window asks for its device, which has happened by the end of init(), so
    // tests can set faults before the first click. Not deleted here, and not to be used once f is
    // reset.
    FaultyDevice *device = nullptr;

    // Checks colour and caption together, since the two must change as a pair: lime with
    // "Odpojit", red with "Pripojit".
    void expectIndicator(const QColor &color, const char *caption)
    {
        QCOMPARE(f->indicator->color(), color);
        QCOMPARE(f->connectButton->text(), QString::fromLatin1(caption));
    }

private slots:
    void init()
    {
        pty = std::make_unique<PseudoTerminal>();
        QVERIFY(pty->isOpen());
        f = std::make_unique<WindowFixture>();
        f->ports.clear();
        // Has to be in place before start(), or the window would get its link without the faulty
        // device.
        f->newSerialDevice = [this] { return device = new FaultyDevice; };
        f->start();
        f->link()->setPort(pty->name());
    }

    void cleanup()
    {
        // The window goes first, while its terminal still exists; the other way round the link
        // would see the line vanish during the teardown.
        f.reset();
        pty.reset();
    }

    void startsOnCom1At19200Closed()
    {
        MainWindow::Environment environment;
        // Points at a file that does not exist in the fixture's directory, so the window shows its
        // built-in defaults and not settings found elsewhere.
        environment.settingsPath = f->dir.filePath(QStringLiteral("none.ini"));
        MainWindow plain(environment);
        QCOMPARE(plain.link()->port(), QStringLiteral("COM1"));
        QCOMPARE(plain.link()->baudRate(), br19200);
        QVERIFY(!plain.link()->isOpen());
    }

    void buttonOpensWithDtrUpAndRtsDownAndCloses()
    {
        f->connectButton->click();
        QVERIFY(f->link()->isOpen());
        expectIndicator(Lime, "Odpojit");
        QCOMPARE(device->dtr, std::optional<bool>(true));
        QCOMPARE(device->rts, std::optional<bool>(false));

        f->connectButton->click();
        QVERIFY(!f->link()->isOpen());
        expectIndicator(Red, "Pripojit");
        QVERIFY(f->errors.shown.isEmpty());
        // Connecting and disconnecting must send nothing down the line.
        QCOMPARE(pty->received(), QByteArray());
    }

    void missingDeviceIsShownAndNothingChanges()
    {
        f->link()->setPort(QStringLiteral("COM1"));
        f->connectButton->click();
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOENT)});
        expectIndicator(Red, "Pripojit");
    }

    void receivedBytesEnterTheHistoryInOrder()
    {
        f->connectButton->click();
        // The bytes are 10, 200, 20 and 0. Three of them are channel 1 samples, which is why the
        // sample number reaches 3 and they fill places 509 to 511, newest last. The 200 goes to
        // channel 2 as 200 - 128 = 72 and does not advance the number.
        QVERIFY(pty->send(QByteArray("\x0a\xc8\x14\x00", 4)));
        QTRY_COMPARE(f->history().sampleNumber(), 3);
        QCOMPARE(f->history().at(1, 509), 10);
        QCOMPARE(f->history().at(1, 510), 20);
        QCOMPARE(f->history().at(1, 511), 0); // a zero byte is a channel 1 sample
        QCOMPARE(f->history().at(2, 511), 72);
    }

    void receivedBytesReachTheChartWithTestClear()
    {
        f->connectButton->click();
        QVERIFY(pty->send(QByteArray("\x2a")));
        QTRY_COMPARE(f->history().sampleNumber(), 1);
        // Holds because the history is filled as the bytes are read, while the label waits for the
        // redraw timer. 0x2a is 42, the value then drawn at the newest place.
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("0")); // not drawn at once...
        QTRY_COMPARE(f->newestSampleLabel->text(), QStringLiteral("1")); // ...but by the next redraw
        QCOMPARE(f->drawnPoints("Vstup_1")[511], 42);
        QVERIFY(MainWindow::ReceivedRedrawMs <= 100);
    }

    void testTickShowsReceivedAndTestBytesTogether()
    {
        f->connectButton->click();
        f->testSignalBox->click();
        QVERIFY(pty->send(QByteArray("\x7f")));
        QTRY_COMPARE(f->history().at(1, 511), 127);
        // 127 is already in the history at this point, so the tick made by hand below has to draw
        // it along with its own byte.
        f->testSignalBox->click(); // stop the ticks; the next one is drawn by hand
        f->window->feedTestSample(); // the test byte comes after the received one
        const int32_t *drawn = f->drawnPoints("Vstup_1");
        // Searches the whole drawn line, because test samples that came after the 127 may have
        // moved it away from the last place.
        QVERIFY(std::find(drawn, drawn + SampleHistory::Length, 127) != drawn + SampleHistory::Length);
    }

    void lineThatCannotBeSetLeavesTheLinkOpenButRed()
    {
        // Opening succeeds and raising DTR then fails, which leaves a link that is open but shown
        // as not connected.
        device->dtrError = EIO;
        f->connectButton->click();
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO)});
        QVERIFY(f->link()->isOpen());
        expectIndicator(Red, "Pripojit");
        QVERIFY(!device->rts.has_value()); // RTS is not touched after DTR failed

        f->connectButton->click(); // the button follows the link, not the indicator
        QVERIFY(!f->link()->isOpen());
        expectIndicator(Red, "Pripojit");
    }

    void vanishedDeviceClosesTheLinkWithOneError()
    {
        f->connectButton->click();
        expectIndicator(Lime, "Odpojit");
        pty->closeMaster();
        QTRY_VERIFY(!f->link()->isOpen());
        // Gives a second report of the same lost line time to appear; the list below must hold
        // exactly one error.
        QTest::qWait(300);
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        expectIndicator(Red, "Pripojit");
    }

    void failingReceiveHandlerClosesTheLinkWithItsError()
    {
        f->connectButton->click();
        // Set after the opening, so the exception is thrown while received bytes are handled
        // inside the event loop. It has to end as one shown error and a closed link, not escape
        // from the loop.
        device->readThrows = true;
        QVERIFY(pty->send("x"));
        QTRY_VERIFY(!f->link()->isOpen());
        QCOMPARE(f->errors.shown, QStringList{"handler failed."});
        expectIndicator(Red, "Pripojit");
    }
};

// Creates a full QApplication, which the window's widgets need, unlike the tests that manage with
// a core application.
QTEST_MAIN(TestWindowLink)
#include "tst_windowlink.moc"
