// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a view of its session: its controls, their layout and
// order, what they show, and the errors it shows.
#include "FailingAllocations.h"
#include "FaultyDevice.h"
#include "PaintCounter.h"
#include "PseudoTerminal.h"
#include "WindowFixture.h"
#include "WindowLayout.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cerrno>
#include <memory>

namespace {
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);

bool isFlatAtZero(const int32_t *points)
{
    return std::all_of(points, points + SampleHistory::Length, [](int32_t v) { return v == 0; });
}

std::vector<int32_t> pointsOf(const int32_t *points)
{
    return std::vector<int32_t>(points, points + SampleHistory::Length);
}

// The history that count test bytes make from the start.
SampleHistory afterTestBytes(int count)
{
    SampleHistory history;
    TestSignal signal;
    for (int i = 0; i < count; ++i)
        history.addSample(signal.nextByte());
    return history;
}

// The user presses keys in the window.
void pressKeys(QWidget *window, const QKeySequence &keys)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : window, keys);
}
}

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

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
        QCOMPARE(f->chart->range().yMin, -1.0);
        QCOMPARE(f->chart->range().yMax, 128.0);
        QCOMPARE(f->oldestSampleLabel->text(), QStringLiteral("9487"));
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("0"));
    }

    void layoutFollowsTheWindowSize()
    {
        MainWindow &window = *f->window;
        QCOMPARE(window.size(), QSize(WindowLayout::DesignWidth, WindowLayout::DesignHeight));
        window.resize(1000, 700);
        auto *controlPanel = f->find<QFrame>("controlPanel");
        auto *chartPanel = f->find<QFrame>("chartPanel");
        auto *rangeStrip = f->find<QFrame>("rangeStrip");
        QTRY_COMPARE(controlPanel->height(), 700);

        QCOMPARE(controlPanel->geometry(), QRect(0, 0, WindowLayout::ControlPanelWidth, 700));
        QCOMPARE(f->indicator->pos(), QPoint(40, 8));
        QCOMPARE(f->connectButton->geometry(), QRect(8, 147, 81, 25));
        QCOMPARE(chartPanel->geometry(), QRect(WindowLayout::ControlPanelWidth, 0, 1000 - WindowLayout::ControlPanelWidth, 700));

        // the strip along the bottom inside the bevel, the chart above it,
        // the labels at its ends
        const QRect strip = rangeStrip->geometry();
        QCOMPARE(strip.height(), WindowLayout::RangeStripHeight);
        QCOMPARE(strip.bottom(), chartPanel->height() - 2);
        QCOMPARE(strip.width(), chartPanel->width() - 2);
        QCOMPARE(f->chart->geometry().bottom() + 1, strip.top());
        QCOMPARE(f->chart->width(), strip.width());
        QVERIFY(f->oldestSampleLabel->geometry().left() <= 1);
        QVERIFY(f->newestSampleLabel->geometry().right() >= strip.width() - 2);

        // Narrower than the panel and both labels: the chart gives way, the
        // panel keeps its width and controls, and the newest number is
        // whole at the strip's right end, over the oldest.
        const auto whole = [](QLabel *label) { return label->width() >= label->sizeHint().width(); };
        window.resize(140, 481);
        QTRY_COMPARE(chartPanel->width(), 140 - WindowLayout::ControlPanelWidth);
        QCOMPARE(controlPanel->geometry(), QRect(0, 0, WindowLayout::ControlPanelWidth, 481));
        QCOMPARE(f->connectButton->geometry(), QRect(8, 147, 81, 25));
        QCOMPARE(f->portSelector->geometry(), QRect(7, 66, 82, 21));
        QVERIFY(f->connectButton->geometry().right() < controlPanel->contentsRect().right());
        QVERIFY(whole(f->find<QLabel>("portLabel")) && whole(f->find<QLabel>("speedLabel")));
        QVERIFY(whole(f->newestSampleLabel) && whole(f->oldestSampleLabel));
        QCOMPARE(f->newestSampleLabel->geometry().right(), rangeStrip->contentsRect().right());
        QCOMPARE(f->newestSampleLabel->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(rangeStrip->childAt(rangeStrip->contentsRect().center()) == f->newestSampleLabel);

        // no minimum size of the window's own: it shrinks as far as Qt lets it
        QCOMPARE(window.minimumSize(), QSize(0, 0));
        window.resize(90, 20);
        QTRY_COMPARE(window.size(), QSize(90, 20));
    }

    void tabVisitsButtonBoxAndSelectorsInTurn()
    {
        QStringList visited;
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"testSignalBox", "reconnectBox", "portSelector", "speedSelector", "triggerMode",
                                       "triggerChannel", "triggerEdge", "triggerLevel", "triggerHoldoff", "triggerBack",
                                       "triggerForward", "chart", "connectButton"}));
    }

    void testBoxRunsTheTicksThatDraw()
    {
        f->testSignalBox->click();
        QVERIFY(f->session->isTestSignalRunning());
        QTRY_COMPARE_WITH_TIMEOUT(f->newestSampleLabel->text(), QStringLiteral("2"), 2000); // bytes 0, 8
        QCOMPARE(f->drawnPoints("Vstup_1")[SampleHistory::Length - 1], 8);
        f->testSignalBox->click();
        QVERIFY(!f->session->isTestSignalRunning());
    }

    void buttonOpensAndClosesTheLinkAndShowsIt()
    {
        PseudoTerminal pty;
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
        QTRY_COMPARE(f->session->history().sampleNumber(), 1);
        QTRY_COMPARE(f->newestSampleLabel->text(), QStringLiteral("1")); // drawn at once after a quiet spell
        QCOMPARE(f->drawnPoints("Vstup_1")[SampleHistory::Length - 1], 42);
    }

    // Bytes from the line, about ten thousand a second, show their rate
    // between the range labels; once they stop and the link closes, the
    // rate goes.
    void receivedBytesShowTheirRate()
    {
        QLabel *rate = f->find<QLabel>("rateLabel");
        QVERIFY(rate->text().isEmpty());
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        QCOMPARE(rate->text(), QStringLiteral("Kanal 1: 0 vz/s   Kanal 2: 0 vz/s"));

        QElapsedTimer clock;
        clock.start();
        int64_t sent = 0;
        QTimer pace;
        connect(&pace, &QTimer::timeout, [&] {
            if (pty.send(QByteArray(100, '\x05')))
                sent += 100;
        });
        pace.start(10);
        const QRegularExpression shown(QStringLiteral("^Kanal 1: ([0-9 ]+) vz/s   Kanal 2: 0 vz/s$"));
        const auto shownRate = [&] {
            const QRegularExpressionMatch match = shown.match(rate->text());
            return match.hasMatch() ? match.captured(1).remove(QLatin1Char(' ')).toLongLong() : -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownRate() > 0 && clock.elapsed() > 2000, 10000);
        const double sentRate = double(sent) * 1000.0 / double(clock.elapsed());
        QVERIFY2(shownRate() > sentRate / 2 && shownRate() < sentRate * 3 / 2,
                 qPrintable(QStringLiteral("%1 shown, %2 sent").arg(shownRate()).arg(sentRate)));
        pace.stop();
        f->connectButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(rate->text().isEmpty(), 5000);
    }

    void failuresAreShownAndTheIndicatorKeepsTheTruth()
    {
        // a missing device
        f->connectButton->click();
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOENT)});
        f->errors.shown.clear();
        expectIndicator(Red, "Pripojit");

        // a link whose DTR cannot be set: closed again, never shown open
        PseudoTerminal pty;
        FaultyDevice *device = nullptr;
        f->newSerialDevice = [&device] {
            auto faulty = std::make_unique<FaultyDevice>();
            device = faulty.get();
            return faulty;
        };
        f->start();
        QVERIFY(f->session->choosePort(pty.name()));
        device->dtrError = EIO;
        f->connectButton->click();
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO)});
        f->errors.shown.clear();
        QVERIFY(!f->session->isLinkOpen());
        expectIndicator(Red, "Pripojit");
        device->dtrError = 0;
        f->connectButton->click(); // the next press opens it
        QVERIFY(f->session->isLinkOpen());
        expectIndicator(Lime, "Odpojit");
    }

    // The line hung up and the failure is still on its way: the button
    // closes the link all the same and shows why the close was not clean,
    // and the window closes at once.
    void hungUpLineClosesAtOnce()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        expectIndicator(Lime, "Odpojit");
        pty.closeMaster();
        f->connectButton->click();
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO)});
        f->errors.shown.clear();
        QVERIFY(!f->session->isLinkOpen());
        expectIndicator(Red, "Pripojit");
        QVERIFY(f->window->close());
    }

    void vanishedDeviceIsShownOnce()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        expectIndicator(Lime, "Odpojit");
        pty.closeMaster();
        QTRY_COMPARE(f->errors.shown, QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        f->errors.shown.clear();
        expectIndicator(Red, "Pripojit");
    }

    // A history that cannot have its memory says so in a box, once, from
    // the event loop; the test signal and the chart go on.
    void historyShortOfMemoryIsShownOnce()
    {
        FailingAllocations noMemory(Allocation::Site::HistorySamples, 1);
        QSignalSpy ticks(f->session.get(), &SessionDriver::redrawDue);
        f->testSignalBox->click();
        const QStringList box{QStringLiteral("Nedostatek pameti: historie uz neroste a uchovava jen poslednich 0 vzorku "
                                             "kanalu 1 a 0 vzorku kanalu 2.")};
        QTRY_COMPARE(f->errors.shown, box);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 2000);
        f->testSignalBox->click();
        QCOMPARE(f->errors.shown, box);
        f->errors.shown.clear();
        const SampleHistory expected = afterTestBytes(int(ticks.count()));
        QCOMPARE(pointsOf(f->drawnPoints("Vstup_1")), pointsOf(expected.samples(1)));
        QCOMPARE(pointsOf(f->drawnPoints("Vstup_2")), pointsOf(expected.samples(2)));
        QCOMPARE(f->newestSampleLabel->text(), QString::number(expected.sampleNumber()));
    }

    // Frozen, the picture holds while every tick still enters the history;
    // released, it shows the history at once.
    void freezeHoldsThePictureWhileTheSessionGoesOn()
    {
        QSignalSpy ticks(f->session.get(), &SessionDriver::redrawDue);
        f->testSignalBox->click();
        QVERIFY(ticks.wait(1000));
        pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_P));
        QVERIFY(f->window->isFrozen());
        QVERIFY(f->chart->isFrozen()); // its pause mark
        f->chart->repaint(); // the pause mark, and whatever the last tick left to paint
        const int frozenAt = int(ticks.count());
        const std::vector<int32_t> channel1 = pointsOf(f->drawnPoints("Vstup_1"));
        const std::vector<int32_t> channel2 = pointsOf(f->drawnPoints("Vstup_2"));
        const QString left = f->oldestSampleLabel->text();
        const QString right = f->newestSampleLabel->text();
        PaintCounter paints;
        f->chart->installEventFilter(&paints);

        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), frozenAt + 3, 2000);
        QCOMPARE(pointsOf(f->drawnPoints("Vstup_1")), channel1);
        QCOMPARE(pointsOf(f->drawnPoints("Vstup_2")), channel2);
        QCOMPARE(f->oldestSampleLabel->text(), left);
        QCOMPARE(f->newestSampleLabel->text(), right);
        QCOMPARE(paints.paints, 0); // a frozen picture costs no paints
        // every tick went into the history, frozen or not
        const SampleHistory expected = afterTestBytes(int(ticks.count()));
        QCOMPARE(pointsOf(f->session->history().samples(1)), pointsOf(expected.samples(1)));
        QCOMPARE(pointsOf(f->session->history().samples(2)), pointsOf(expected.samples(2)));

        f->testSignalBox->click();
        pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_P));
        QVERIFY(!f->window->isFrozen());
        QVERIFY(!f->chart->isFrozen());
        QCOMPARE(pointsOf(f->drawnPoints("Vstup_1")), pointsOf(f->session->history().samples(1)));
        QCOMPARE(pointsOf(f->drawnPoints("Vstup_2")), pointsOf(f->session->history().samples(2)));
        QCOMPARE(f->newestSampleLabel->text(), QString::number(f->session->history().sampleNumber()));
    }

    // One clipboard entry: the chart's picture as PNG, and its points as
    // text, a header line and a line a point; while frozen, the frozen ones.
    void copyPutsThePictureAndThePointsOnTheClipboard()
    {
        for (int i = 0; i < 5; ++i)
            f->session->feedTestSample(); // bytes 0, 8, 219, 51, 69
        pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_C));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        const QImage image = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        QCOMPARE(image.size(), f->chart->size() * f->chart->devicePixelRatio());
        QVERIFY(data->hasImage());
        QStringList lines = data->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.takeLast(), QString()); // every line ends
        QCOMPARE(lines.size(), SampleHistory::Length + 1);
        QCOMPARE(lines[0], QStringLiteral("x\tVstup_1\tVstup_2"));
        // numbered as the samples of channel 1: its four are 1 .. 4
        QCOMPARE(lines[1], QStringLiteral("-507\t0\t0"));
        QCOMPARE(lines[SampleHistory::Length - 1], QStringLiteral("3\t51\t0"));
        QCOMPARE(lines[SampleHistory::Length], QStringLiteral("4\t69\t91"));

        f->window->setFrozen(true);
        f->session->feedTestSample();
        f->window->copyChart();
        QVERIFY(QGuiApplication::clipboard()->mimeData()->text().endsWith(QStringLiteral("4\t69\t91\n")));
        f->window->setFrozen(false);
    }

    // A right click on the chart opens its menu; the original scale is
    // offered while the chart is zoomed, and Escape restores it.
    void rightClickOpensTheChartMenu()
    {
        const QPoint at = f->chart->plotArea().center();
        QTest::mouseClick(f->chart, Qt::RightButton, {}, at);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList items;
        for (const QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + QLatin1Char('|') + action->shortcut().toString() + QLatin1Char('|')
                          + QString::number(action->isEnabled()));
        QCOMPARE(items, (QStringList{"Zmrazit|Ctrl+P|1", "Kopirovat|Ctrl+C|1", "Puvodni meritko|Esc|0", "-", "Zaznamenat...|Ctrl+R|1",
                                     "Otevrit zaznam...|Ctrl+O|1", "Ulozit CSV...|Ctrl+S|1"}));
        menu->actions().at(0)->trigger();
        menu->close();
        QVERIFY(f->window->isFrozen());
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Rozmrazit"));
        f->window->setFrozen(false);

        const QRect plot = f->chart->plotArea();
        QVERIFY(f->chart->zoomTo(QRectF(plot.center() - QPoint(50, 50), plot.center() + QPoint(50, 50))));
        QVERIFY(menu->actions().at(2)->isEnabled());
        pressKeys(f->window.get(), QKeySequence(Qt::Key_Escape));
        QVERIFY(!f->chart->isZoomed());
        QCOMPARE(f->chart->range().yMax, 128.0);
        QVERIFY(!menu->actions().at(2)->isEnabled());
    }

    // A screen reader reads the link state, the freezing and the range
    // labels' numbers as they change, and each list by its caption. (The
    // announcement of a change needs a platform bridge, which a headless
    // run has not.)
    // Bytes from a real line, looked back at from the window: the keys and
    // the wheel reach the view, the labels and the chart's name say where it
    // stands, Esc brings the default view back.
    void keysAndWheelLookBackThroughTheHistory()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        QByteArray bytes(20000, char(10));
        bytes[7777] = char(120);
        // in parts the line takes while the window reads them
        constexpr int Part = 1000;
        for (int from = 0; from < bytes.size(); from += Part) {
            QVERIFY(pty.send(bytes.mid(from, Part)));
            QTRY_COMPARE(f->session->history().ring(1).count(), int64_t(from + Part));
        }
        QTRY_COMPARE(f->newestSampleLabel->text(), QString::number(f->session->history().sampleNumber()));
        const auto name = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
        QCOMPARE(name(f->chart), QStringLiteral("Graf"));
        QAction *originalScale = f->window->actions().value(2);
        QVERIFY(originalScale && !originalScale->isEnabled());

        // Home pressed in the speed list is the chart's: the chart takes the
        // focus and shows it, the speed stays
        const BaudRate speed = f->session->baudRate();
        f->speedSelector->setFocus();
        QVERIFY(f->speedSelector->hasFocus());
        QVERIFY(!f->chart->showsFocus());
        QTest::keyClick(f->speedSelector, Qt::Key_Home);
        QVERIFY(f->chart->hasFocus());
        QVERIFY(f->chart->showsFocus());
        QCOMPARE(f->session->baudRate(), speed);
        QCOMPARE(f->oldestSampleLabel->text(), QStringLiteral("1"));
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("512"));
        // Home looks back: it stops the picture first
        QCOMPARE(name(f->chart), QStringLiteral("Graf, zmrazeno, Pohled do historie: Historie"));
        QVERIFY(f->window->isFrozen());
        QVERIFY(originalScale->isEnabled());

        // out to the whole history: the spike stands in the window's pixels
        const QPoint middle = f->chart->plotArea().center();
        for (int turn = 0; turn < 20; ++turn) {
            QWheelEvent wheel(QPointF(middle), QPointF(f->chart->mapToGlobal(middle)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f->chart, &wheel);
        }
        QCOMPARE(f->oldestSampleLabel->text(), QStringLiteral("1"));
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("20000"));
        const QImage picture = f->window->grab().toImage();
        const double r = picture.devicePixelRatio();
        const QRect plot(f->chart->mapTo(f->window.get(), f->chart->plotArea().topLeft()), f->chart->plotArea().size());
        int topRed = picture.height();
        for (int x = qRound(plot.left() * r); x <= qRound(plot.right() * r); ++x)
            for (int y = qRound(plot.top() * r); y < topRed; ++y)
                if (picture.pixelColor(x, y) == QColor(255, 0, 0))
                    topRed = y;
        // 120 of the scale's -1 .. 128 is near the top; 10 near the bottom
        QVERIFY(topRed < qRound((plot.top() + 0.15 * plot.height()) * r));

        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QCOMPARE(f->newestSampleLabel->text(), QString::number(f->session->history().sampleNumber()));
        QCOMPARE(name(f->chart), QStringLiteral("Graf"));
        QVERIFY(!originalScale->isEnabled());
        QVERIFY(!f->window->isFrozen());
        f->connectButton->click();
    }

    // A square wave from the line scrolls through the rolling picture; the
    // trigger, chosen in its list, holds it still on its rising edge: the
    // plot's pixels stay the same from one redraw to the next while the
    // bytes go on arriving.
    void triggerHoldsARepeatingSignalStill()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        QVERIFY(f->session->isLinkOpen());
        int64_t sent = 0;
        const auto plotAfter = [&](int64_t count) {
            QByteArray bytes;
            for (int64_t i = sent; i < sent + count; ++i)
                bytes.append(char(i % 100 < 50 ? 10 : 110));
            sent += count;
            if (!pty.send(bytes))
                return QImage();
            const HistoryView &view = f->session->model().historyView();
            if (!QTest::qWaitFor([&] { return view.pictureCount(1) == sent; }))
                return QImage();
            const QImage picture = f->window->grab().toImage();
            const double r = picture.devicePixelRatio();
            const QRect plot(f->chart->mapTo(f->window.get(), f->chart->plotArea().topLeft()), f->chart->plotArea().size());
            return picture.copy(QRect(qRound(plot.left() * r), qRound(plot.top() * r), qRound(plot.width() * r),
                                      qRound(plot.height() * r)));
        };
        // Rolling: each batch of 130 moves the wave on.
        const QImage rolling = plotAfter(1300);
        QVERIFY(!rolling.isNull());
        QVERIFY(plotAfter(130) != rolling);

        auto *mode = f->find<QComboBox>("triggerMode");
        mode->setFocus();
        QTest::keyClick(mode, Qt::Key_Down); // Auto
        QTest::keyClick(mode, Qt::Key_Down); // Normal
        QCOMPARE(mode->currentText(), QStringLiteral("Normalni"));
        QCOMPARE(f->session->model().trigger().settings().mode, Trigger::Mode::Normal);
        const QImage held = plotAfter(1300);
        QVERIFY(!held.isNull());
        for (const int64_t batch : {130, 77, 301, 130}) {
            QCOMPARE(plotAfter(batch), held);
            QCOMPARE(f->session->model().trigger().state(), Trigger::State::Holding);
        }
        QVERIFY(!f->window->isFrozen());
        // kept in the settings file
        QFile settings(f->settingsPath());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("Trigger=normal,1,rising,64,2,50,0"));

        // Off again: rolling.
        QTest::keyClick(mode, Qt::Key_Home);
        QCOMPARE(f->session->model().trigger().settings().mode, Trigger::Mode::Off);
        const QImage again = plotAfter(130);
        QVERIFY(plotAfter(130) != again);
        f->connectButton->click();
    }

    // The level line shows once a mode is chosen; dragged on the chart it
    // sets the trigger's level, its box, and the settings file's key.
    void triggerLevelLineIsDraggedOnTheChart()
    {
        auto *mode = f->find<QComboBox>("triggerMode");
        mode->setFocus();
        QTest::keyClick(mode, Qt::Key_Down); // Auto
        QCOMPARE(f->session->model().trigger().settings().mode, Trigger::Mode::Auto);
        QVERIFY(f->chart->triggerMarks().shown);
        const QRect plot = f->chart->plotArea();
        const ChartRange range = f->chart->range();
        const auto rowOf = [&](double value) {
            return plot.top() + qRound((range.yMax - value) / (range.yMax - range.yMin) * (plot.bottom() - plot.top()));
        };
        const int x = plot.left() + plot.width() / 3;
        const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(x, y), f->chart->mapToGlobal(QPointF(x, y)), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(f->chart, &event);
        };
        send(QEvent::MouseButtonPress, rowOf(Trigger::DefaultLevel), Qt::LeftButton);
        send(QEvent::MouseMove, rowOf(100), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, rowOf(100), Qt::NoButton);
        QCOMPARE(f->session->model().trigger().settings().crossing.level, 100);
        QCOMPARE(f->find<QSpinBox>("triggerLevel")->value(), 100);
        QVERIFY(!f->chart->isZoomed()); // a drag of the line, not a zoom
        QFile settings(f->settingsPath());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("Trigger=auto,1,rising,100,2,50,0"));
    }

    void windowIsReadAloud()
    {
        const auto name = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
        QCOMPARE(name(f->indicator), QStringLiteral("Odpojeno"));
        QCOMPARE(name(f->chart), QStringLiteral("Graf"));
        QVERIFY(!QAccessible::queryAccessibleInterface(f->chart)->text(QAccessible::Description).isEmpty());
        QCOMPARE(name(f->oldestSampleLabel), QStringLiteral("Vzorek vlevo: 9487"));
        QCOMPARE(name(f->newestSampleLabel), QStringLiteral("Vzorek vpravo: 0"));
        QVERIFY(!QAccessible::queryAccessibleInterface(f->oldestSampleLabel)->text(QAccessible::Description).isEmpty());
        const auto caption = [](QWidget *widget) {
            const auto labels = QAccessible::queryAccessibleInterface(widget)->relations(QAccessible::Label);
            return labels.size() == 1 ? labels.front().first->text(QAccessible::Name) : QString();
        };
        QCOMPARE(caption(f->portSelector), QStringLiteral("Port:"));
        QCOMPARE(caption(f->speedSelector), QStringLiteral("Rychlost:"));

        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        QCOMPARE(name(f->indicator), QStringLiteral("Pripojeno"));
        f->window->setFrozen(true);
        QCOMPARE(name(f->chart), QStringLiteral("Graf, zmrazeno"));
        f->window->setFrozen(false);
        f->connectButton->click();
        QCOMPARE(name(f->indicator), QStringLiteral("Odpojeno"));

        // the numbers move on with the redraws, and their names with them
        f->testSignalBox->setChecked(true);
        QTRY_VERIFY(f->newestSampleLabel->text() != QStringLiteral("0"));
        f->testSignalBox->setChecked(false);
        QVERIFY(f->newestSampleLabel->text() != QStringLiteral("0"));
        QCOMPARE(name(f->newestSampleLabel), QStringLiteral("Vzorek vpravo: %1").arg(f->newestSampleLabel->text()));
        QCOMPARE(name(f->oldestSampleLabel), QStringLiteral("Vzorek vlevo: %1").arg(f->oldestSampleLabel->text()));
    }

    void closeThatCannotSaveIsRefusedAndShown()
    {
        PseudoTerminal pty;
        QVERIFY(f->session->choosePort(pty.name()));
        f->connectButton->click();
        QVERIFY(QFile::remove(f->settingsPath()));
        QVERIFY(QDir().mkpath(f->settingsPath())); // the write will fail
        QVERIFY(!f->window->close());
        QVERIFY(f->errors.shown.isEmpty()); // shown once the close has returned, not inside it
        QTRY_COMPARE(f->errors.shown, QStringList{QStringLiteral("Unable to write to %1.").arg(f->settingsPath())});
        f->errors.shown.clear();
        QVERIFY(f->window->isVisible()); // refused, and still working
        expectIndicator(Red, "Pripojit");

        QVERIFY(QDir().rmdir(f->settingsPath()));
        QVERIFY(f->window->close()); // the next close succeeds
        QVERIFY(!f->window->isVisible());
        QCOMPARE(SettingsFile::read(f->settingsPath()).port, pty.name());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
