#include "ErrorRecorder.h"
#include "PseudoTerminal.h"
#include "TChart.h"
#include "TComComboBox.h"
#include "TComPort.h"
#include "TIniFile.h"
#include "TShape.h"
#include "Unit1.h"
#include "UserChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <memory>

namespace {
std::vector<int32_t> Tail(const TSampleHistory &history, int channel, int count)
{
    std::vector<int32_t> tail;
    for (int i = TSampleHistory::HistoryLength - count; i < TSampleHistory::HistoryLength; ++i)
        tail.push_back(history.At(channel, i));
    return tail;
}

bool IsFlatAtZero(const QLineSeries *series)
{
    if (series->count() != TSampleHistory::HistoryLength)
        return false;
    for (int i = 0; i < series->count(); ++i)
        if (series->at(i) != QPointF(i, 0))
            return false;
    return true;
}
}

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ErrorRecorder> Errors;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TForm1> Form;
    QStringList Ports{QStringLiteral("COM1")};

    QString SettingsPath() const { return Dir->filePath(QStringLiteral("Dvojstopa.ini")); }

    TFormEnvironment Environment()
    {
        TFormEnvironment environment;
        environment.SettingsPath = SettingsPath();
        environment.ListPorts = [this] { return Ports; };
        return environment;
    }

    void ShowForm()
    {
        Form = std::make_unique<TForm1>(Environment());
        Form->show();
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }

private slots:
    void init()
    {
        Errors = std::make_unique<ErrorRecorder>();
        Dir = std::make_unique<QTemporaryDir>();
        ShowForm();
    }

    void cleanup()
    {
        Form.reset();
        QVERIFY2(Errors->Shown.isEmpty(), qPrintable(Errors->Shown.join('\n')));
        Errors.reset();
        Dir.reset();
    }

    void startsClosedFlatAndCountingFromZero()
    {
        QCOMPARE(Form->windowTitle(), QStringLiteral("Dvojstopa"));
        QCOMPARE(Form->Shape1->BrushColor(), QColor(255, 0, 0));
        QCOMPARE(Form->Button1->text(), QStringLiteral("Pripojit"));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Port:"));
        QCOMPARE(Form->Label2->text(), QStringLiteral("Rychlost:"));
        QCOMPARE(Form->CheckBox1->text(), QStringLiteral("Test"));
        QVERIFY(!Form->CheckBox1->isChecked());
        QVERIFY(!Form->Timer1->isActive());
        QCOMPARE(Form->Timer1->interval(), 100);
        QCOMPARE(QApplication::focusWidget(), Form->Button1);

        QVERIFY(IsFlatAtZero(Form->Series1));
        QVERIFY(IsFlatAtZero(Form->Series2));
        QCOMPARE(Form->Series1->objectName(), QStringLiteral("Vstup_1"));
        QCOMPARE(Form->Series2->objectName(), QStringLiteral("Vstup_2"));
        QCOMPARE(Form->Chart->chart()->series().first(), Form->Series2);
        QCOMPARE(Form->Series1->pen().color(), QColor(255, 0, 0));
        QCOMPARE(Form->Series2->pen().color(), QColor(0, 128, 0));
        QCOMPARE(Form->Chart->LeftAxis()->min(), -1.0);
        QCOMPARE(Form->Chart->LeftAxis()->max(), 128.0);
        QCOMPARE(Form->Label3->text(), QStringLiteral("9487"));
        QCOMPARE(Form->Label4->text(), QStringLiteral("0"));
        QCOMPARE(Form->Samples.SampleNumber(), 0);
    }

    void layoutFollowsTheWindowSize()
    {
        QCOMPARE(Form->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));
        Form->resize(1000, 700);
        QTRY_COMPARE(Form->Panel1->height(), 700);

        QCOMPARE(Form->Panel1->geometry(), QRect(0, 0, TForm1::Panel1Width, 700));
        QCOMPARE(Form->Shape1->pos(), QPoint(40, 8));
        QCOMPARE(Form->Button1->geometry(), QRect(8, 147, 81, 25));
        QCOMPARE(Form->Panel2->geometry(), QRect(TForm1::Panel1Width, 0, 1000 - TForm1::Panel1Width, 700));

        const QRect strip = Form->Panel3->geometry();
        QCOMPARE(strip.height(), TForm1::Panel3Height);
        QCOMPARE(strip.bottom(), Form->Panel2->height() - 2); // inside the bevel
        QCOMPARE(strip.width(), Form->Panel2->width() - 2);
        QCOMPARE(Form->Chart->geometry().bottom() + 1, strip.top());
        QCOMPARE(Form->Chart->width(), strip.width());
        QVERIFY(Form->Label3->geometry().left() <= 1);
        QVERIFY(Form->Label4->geometry().right() >= strip.width() - 2);
    }

    void firstTicksFollowTheTestSequence()
    {
        for (int i = 0; i < 5; ++i)
            Form->Timer1Timer(); // bytes 0, 8, 219, 51, 69
        QCOMPARE(Tail(Form->Samples, 1, 4), (std::vector<int32_t>{0, 8, 51, 69}));
        QCOMPARE(Tail(Form->Samples, 2, 1), (std::vector<int32_t>{91}));
        QCOMPARE(Form->Samples.SampleNumber(), 4);
        QCOMPARE(Form->Series1->at(511), QPointF(511, 69));
        QCOMPARE(Form->Series2->at(511), QPointF(511, 91));
        QCOMPARE(Form->Label3->text(), QStringLiteral("9491"));
        QCOMPARE(Form->Label4->text(), QStringLiteral("4"));
    }

    void checkingTestTicksAndClearingStops()
    {
        Form->CheckBox1->click();
        QVERIFY(Form->Timer1->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(Form->Label4->text(), QStringLiteral("2"), 2000); // bytes 0, 8
        Form->CheckBox1->click();
        QVERIFY(!Form->Timer1->isActive());

        const int32_t number = Form->Samples.SampleNumber();
        const QString left = Form->Label3->text();
        QTest::qWait(250);
        QCOMPARE(Form->Samples.SampleNumber(), number);
        QCOMPARE(Form->Label3->text(), left);
    }

    void sequenceContinuesAfterTogglingTheBox()
    {
        Form->Timer1Timer(); // 0
        Form->Timer1Timer(); // 8
        Form->CheckBox1->click();
        Form->CheckBox1->click();
        Form->Timer1Timer(); // 219 goes to channel 2
        Form->Timer1Timer(); // 51
        QCOMPARE(Tail(Form->Samples, 1, 3), (std::vector<int32_t>{0, 8, 51}));
        QCOMPARE(Tail(Form->Samples, 2, 1), (std::vector<int32_t>{219 - 128}));
    }

    void tabVisitsButtonBoxAndSelectorsInTurn()
    {
        QStringList visited;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->metaObject()->className();
        }
        QCOMPARE(visited, (QStringList{"QCheckBox", "TComComboBox", "TComComboBox", "QPushButton"}));
        QCOMPARE(QApplication::focusWidget(), Form->Button1);
    }

    void closingWithoutASettingsFileWritesOne()
    {
        QVERIFY(!QFile::exists(SettingsPath()));
        QVERIFY(Form->close());
        QVERIFY(!Form->isVisible());
        const TIniFile saved(SettingsPath());
        QCOMPARE(saved.ReadString("Serial", "Com", ""), QStringLiteral("COM1"));
        QCOMPARE(saved.ReadString("Serial", "BaudRate", ""), QStringLiteral("19200"));
    }

    void closingAnOpenLinkTurnsItRedBeforeWriting()
    {
        PseudoTerminal pty;
        Form->ComPort->SetPort(pty.Name());
        Form->Button1->click();
        QCOMPARE(Form->Button1->text(), QStringLiteral("Odpojit"));

        QVERIFY(QDir().mkpath(SettingsPath())); // the write will fail
        QVERIFY(!Form->close());
        QCOMPARE(Errors->Shown, QStringList{QStringLiteral("Unable to write to %1.").arg(SettingsPath())});
        Errors->Shown.clear();
        QVERIFY(Form->isVisible()); // refused, and still working
        QVERIFY(!Form->ComPort->Connected());
        QCOMPARE(Form->Shape1->BrushColor(), QColor(255, 0, 0));
        QCOMPARE(Form->Button1->text(), QStringLiteral("Pripojit"));

        QVERIFY(QDir().rmdir(SettingsPath()));
        QVERIFY(Form->close()); // the next close succeeds
        QCOMPARE(TIniFile(SettingsPath()).ReadString("Serial", "Com", ""), pty.Name());
    }

    void failedStartUpIsShownAndTheWindowOpens()
    {
        Form.reset();
        TFormEnvironment environment = Environment();
        environment.ListPorts = []() -> QStringList { throw std::runtime_error("Registry error (win error code: 2)"); };
        Form = std::make_unique<TForm1>(environment);
        Form->show();
        QCOMPARE(Errors->Shown, QStringList{"Registry error (win error code: 2)"});
        Errors->Shown.clear();
        QVERIFY(Form->isVisible());
        QVERIFY(Form->ComPort != nullptr); // the link still works with the stored settings
        Form->CheckBox1->click();
        QTRY_COMPARE(Form->Label4->text(), QStringLiteral("1")); // and the test signal draws
        Form->CheckBox1->click();
    }

    void choicesSurviveARestart()
    {
        PseudoTerminal pty;
        Ports = QStringList{QStringLiteral("COM1"), pty.Name()};
        Form.reset();
        ShowForm();

        Pick(Form->PortSelector, pty.Name());
        Pick(Form->BaudSelector, QStringLiteral("57600"));
        Form->Button1->click();
        QVERIFY(pty.Send(QByteArray("\x05\x85", 2)));
        QTRY_COMPARE(Form->Samples.At(2, 511), 5);
        QVERIFY(Form->close());

        Form.reset();
        ShowForm();
        QCOMPARE(Form->PortSelector->currentText(), pty.Name());
        QCOMPARE(Form->BaudSelector->currentText(), QStringLiteral("57600"));
        QCOMPARE(Form->ComPort->BaudRate(), br57600);
        QVERIFY(!Form->ComPort->Connected());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
