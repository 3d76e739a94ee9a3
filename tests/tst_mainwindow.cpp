// SPDX-License-Identifier: GPL-3.0-or-later
#include "PseudoTerminal.h"
#include "HistoryTail.h"
#include "UserChoice.h"
#include "WindowFixture.h"

#include <QDir>
#include <QTest>
#include <memory>

namespace {
bool isFlatAtZero(const int32_t *points)
{
    return std::all_of(points, points + SampleHistory::Length, [](int32_t v) { return v == 0; });
}
}

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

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
        QCOMPARE(f->indicator->color(), QColor(255, 0, 0));
        QCOMPARE(f->connectButton->text(), QStringLiteral("Pripojit"));
        QCOMPARE(f->find<QLabel>("portLabel")->text(), QStringLiteral("Port:"));
        QCOMPARE(f->find<QLabel>("speedLabel")->text(), QStringLiteral("Rychlost:"));
        QCOMPARE(f->testSignalBox->text(), QStringLiteral("Test"));
        QVERIFY(!f->testSignalBox->isChecked());
        QVERIFY(!f->testTimer->isActive());
        QCOMPARE(f->testTimer->interval(), 100);
        QCOMPARE(QApplication::focusWidget(), f->connectButton);

        const ChartView *chart = f->window->chart();
        QCOMPARE(chart->traceCount(), 2);
        QCOMPARE(chart->traceName(0), QStringLiteral("Vstup_2")); // drawn first, under channel 1
        QCOMPARE(chart->traceColor(0), QColor(0, 128, 0));
        QCOMPARE(chart->traceName(1), QStringLiteral("Vstup_1"));
        QCOMPARE(chart->traceColor(1), QColor(255, 0, 0));
        QVERIFY(isFlatAtZero(chart->points(0)));
        QVERIFY(isFlatAtZero(chart->points(1)));
        QCOMPARE(chart->range().yMin, -1.0);
        QCOMPARE(chart->range().yMax, 128.0);
        QCOMPARE(f->oldestSampleLabel->text(), QStringLiteral("9487"));
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("0"));
        QCOMPARE(f->history().sampleNumber(), 0);
    }

    void layoutFollowsTheWindowSize()
    {
        MainWindow &window = *f->window;
        QCOMPARE(window.size(), QSize(MainWindow::DesignWidth, MainWindow::DesignHeight));
        window.resize(1000, 700);
        auto *controlPanel = f->find<QFrame>("controlPanel");
        auto *chartPanel = f->find<QFrame>("chartPanel");
        auto *rangeStrip = f->find<QFrame>("rangeStrip");
        QTRY_COMPARE(controlPanel->height(), 700);

        QCOMPARE(controlPanel->geometry(), QRect(0, 0, MainWindow::ControlPanelWidth, 700));
        QCOMPARE(f->indicator->pos(), QPoint(40, 8));
        QCOMPARE(f->connectButton->geometry(), QRect(8, 147, 81, 25));
        QCOMPARE(chartPanel->geometry(), QRect(MainWindow::ControlPanelWidth, 0, 1000 - MainWindow::ControlPanelWidth, 700));

        const QRect strip = rangeStrip->geometry();
        QCOMPARE(strip.height(), MainWindow::RangeStripHeight);
        QCOMPARE(strip.bottom(), chartPanel->height() - 2); // inside the bevel
        QCOMPARE(strip.width(), chartPanel->width() - 2);
        QCOMPARE(window.chart()->geometry().bottom() + 1, strip.top());
        QCOMPARE(window.chart()->width(), strip.width());
        QVERIFY(f->oldestSampleLabel->geometry().left() <= 1);
        QVERIFY(f->newestSampleLabel->geometry().right() >= strip.width() - 2);

        // no minimum size of the window's own: it shrinks as far as Qt lets it
        QCOMPARE(window.minimumSize(), QSize(0, 0));
        window.resize(90, 20);
        QTRY_COMPARE(window.size(), QSize(90, 20));
    }

    void firstTicksFollowTheTestSequence()
    {
        for (int i = 0; i < 5; ++i)
            f->window->feedTestSample(); // bytes 0, 8, 219, 51, 69
        QCOMPARE(tail(f->history(), 1, 4), (std::vector<int32_t>{0, 8, 51, 69}));
        QCOMPARE(tail(f->history(), 2, 1), (std::vector<int32_t>{91}));
        QCOMPARE(f->history().sampleNumber(), 4);
        QCOMPARE(f->drawnPoints("Vstup_1")[511], 69);
        QCOMPARE(f->drawnPoints("Vstup_2")[511], 91);
        QCOMPARE(f->oldestSampleLabel->text(), QStringLiteral("9491"));
        QCOMPARE(f->newestSampleLabel->text(), QStringLiteral("4"));
    }

    void checkingTestTicksAndClearingStops()
    {
        f->testSignalBox->click();
        QVERIFY(f->testTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(f->newestSampleLabel->text(), QStringLiteral("2"), 2000); // bytes 0, 8
        f->testSignalBox->click();
        QVERIFY(!f->testTimer->isActive());

        const int32_t number = f->history().sampleNumber();
        const QString left = f->oldestSampleLabel->text();
        QTest::qWait(250);
        QCOMPARE(f->history().sampleNumber(), number);
        QCOMPARE(f->oldestSampleLabel->text(), left);
    }

    void sequenceContinuesAfterTogglingTheBox()
    {
        f->window->feedTestSample(); // 0
        f->window->feedTestSample(); // 8
        f->testSignalBox->click();
        f->testSignalBox->click();
        f->window->feedTestSample(); // 219 goes to channel 2
        f->window->feedTestSample(); // 51
        QCOMPARE(tail(f->history(), 1, 3), (std::vector<int32_t>{0, 8, 51}));
        QCOMPARE(tail(f->history(), 2, 1), (std::vector<int32_t>{219 - 128}));
    }

    void tabVisitsButtonBoxAndSelectorsInTurn()
    {
        QStringList visited;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"testSignalBox", "portSelector", "speedSelector", "connectButton"}));
    }

    void closingWithoutASettingsFileWritesOne()
    {
        QVERIFY(!QFile::exists(f->settingsPath()));
        QVERIFY(f->window->close());
        QVERIFY(!f->window->isVisible());
        const LinkSettings saved = LinkSettings::read(f->settingsPath());
        QCOMPARE(saved.port, QStringLiteral("COM1"));
        QCOMPARE(saved.baudRate, br19200);
        QVERIFY(QFile::exists(f->settingsPath()));
    }

    void closingAnOpenLinkTurnsItRedBeforeWriting()
    {
        PseudoTerminal pty;
        f->link()->setPort(pty.name());
        f->connectButton->click();
        QCOMPARE(f->connectButton->text(), QStringLiteral("Odpojit"));

        QVERIFY(QDir().mkpath(f->settingsPath())); // the write will fail
        QVERIFY(!f->window->close());
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("Unable to write to %1.").arg(f->settingsPath())});
        f->errors.shown.clear();
        QVERIFY(f->window->isVisible()); // refused, and still working
        QVERIFY(!f->link()->isOpen());
        QCOMPARE(f->indicator->color(), QColor(255, 0, 0));
        QCOMPARE(f->connectButton->text(), QStringLiteral("Pripojit"));

        QVERIFY(QDir().rmdir(f->settingsPath()));
        QVERIFY(f->window->close()); // the next close succeeds
        QCOMPARE(LinkSettings::read(f->settingsPath()).port, pty.name());
    }

    void failedStartUpIsShownAndTheWindowOpens()
    {
        f->listPorts = []() -> QStringList { throw std::runtime_error("Registry error (win error code: 2)"); };
        f->start();
        QCOMPARE(f->errors.shown, QStringList{"Registry error (win error code: 2)"});
        f->errors.shown.clear();
        QVERIFY(f->window->isVisible());
        QVERIFY(f->link() != nullptr); // the link still works with the stored settings
        f->testSignalBox->click();
        QTRY_COMPARE(f->newestSampleLabel->text(), QStringLiteral("1")); // and the test signal draws
        f->testSignalBox->click();
    }

    void choicesSurviveARestart()
    {
        PseudoTerminal pty;
        f->ports = QStringList{QStringLiteral("COM1"), pty.name()};
        f->start();

        pick(f->portSelector, pty.name());
        pick(f->speedSelector, QStringLiteral("57600"));
        f->connectButton->click();
        QVERIFY(pty.send(QByteArray("\x05\x85", 2)));
        QTRY_COMPARE(f->history().at(2, 511), 5);
        QVERIFY(f->window->close());

        f->start();
        QCOMPARE(f->portSelector->currentText(), pty.name());
        QCOMPARE(f->speedSelector->currentText(), QStringLiteral("57600"));
        QCOMPARE(f->link()->baudRate(), br57600);
        QVERIFY(!f->link()->isOpen());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
