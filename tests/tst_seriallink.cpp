#include "ErrorRecorder.h"
#include "FaultyDevice.h"
#include "PseudoTerminal.h"
#include "TComPort.h"
#include "TShape.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>

namespace {
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
}

class TestSerialLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<ErrorRecorder> Errors;
    QTemporaryDir Dir;
    std::unique_ptr<PseudoTerminal> Pty;
    std::unique_ptr<TForm1> Form;
    FaultyDevice *Device = nullptr;

    void ExpectIndicator(const QColor &colour, const char *caption)
    {
        QCOMPARE(Form->Shape1->BrushColor(), colour);
        QCOMPARE(Form->Button1->text(), QString::fromLatin1(caption));
    }

private slots:
    void init()
    {
        Errors = std::make_unique<ErrorRecorder>();
        Pty = std::make_unique<PseudoTerminal>();
        QVERIFY(Pty->IsOpen());
        TFormEnvironment environment;
        environment.NewSerialDevice = [this] { return Device = new FaultyDevice; };
        environment.SettingsPath = Dir.filePath(QStringLiteral("Dvojstopa.ini"));
        environment.ListPorts = [] { return QStringList(); };
        Form = std::make_unique<TForm1>(environment);
        Form->ComPort->SetPort(Pty->Name());
        Form->show();
    }

    void cleanup()
    {
        Form.reset();
        Pty.reset();
        Errors.reset();
    }

    void startsOnCom1At19200Closed()
    {
        TFormEnvironment environment;
        environment.SettingsPath = Dir.filePath(QStringLiteral("none.ini"));
        TForm1 plain(environment);
        QCOMPARE(plain.ComPort->Port(), QStringLiteral("COM1"));
        QCOMPARE(plain.ComPort->BaudRate(), br19200);
        QVERIFY(!plain.ComPort->Connected());
    }

    void buttonOpensAndClosesTheLink()
    {
        Form->Button1->click();
        QVERIFY(Form->ComPort->Connected());
        ExpectIndicator(Lime, "Odpojit");
        QCOMPARE(Device->RtsCalls, 1);

        Form->Button1->click();
        QVERIFY(!Form->ComPort->Connected());
        ExpectIndicator(Red, "Pripojit");
        QVERIFY(Errors->Shown.isEmpty());
        QCOMPARE(Pty->Received(), QByteArray());
    }

    void missingDeviceIsShownAndNothingChanges()
    {
        Form->ComPort->SetPort(QStringLiteral("COM1"));
        Form->Button1->click();
        QCOMPARE(Errors->Shown, QStringList{QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOENT)});
        ExpectIndicator(Red, "Pripojit");
    }

    void receivedBytesEnterTheHistoryInOrder()
    {
        Form->Button1->click();
        QVERIFY(Pty->Send(QByteArray("\x0a\xc8\x14\x00", 4)));
        QTRY_COMPARE(Form->Samples.SampleNumber(), 3);
        QCOMPARE(Form->Samples.At(1, 509), 10);
        QCOMPARE(Form->Samples.At(1, 510), 20);
        QCOMPARE(Form->Samples.At(1, 511), 0); // a zero byte is a channel 1 sample
        QCOMPARE(Form->Samples.At(2, 511), 72);
    }

    void receivedBytesReachTheChartWithTestClear()
    {
        Form->Button1->click();
        QVERIFY(Pty->Send(QByteArray("\x2a")));
        QTRY_COMPARE(Form->Samples.SampleNumber(), 1);
        QCOMPARE(Form->Series1->at(511).y(), 0.0); // not drawn at once...
        QTRY_COMPARE(Form->Series1->at(511).y(), 42.0); // ...but by the next redraw
        QCOMPARE(Form->Label4->text(), QStringLiteral("1"));
        QVERIFY(TForm1::ReceivedRedrawMs <= 100);
    }

    void testTickShowsReceivedAndTestBytesTogether()
    {
        Form->Button1->click();
        Form->CheckBox1->click();
        QVERIFY(Pty->Send(QByteArray("\x7f")));
        QTRY_COMPARE(Form->Samples.At(1, 511), 127);
        Form->CheckBox1->click(); // stop the ticks; the next one is drawn by hand
        Form->Timer1Timer();      // the test byte comes after the received one
        const QLineSeries *series1 = Form->Series1;
        bool receivedShown = false;
        for (int i = 0; i < series1->count(); ++i)
            receivedShown = receivedShown || series1->at(i).y() == 127.0;
        QVERIFY(receivedShown);
    }

    void lineThatCannotBeSetLeavesTheLinkOpenButRed()
    {
        Device->DtrError = EIO;
        Form->Button1->click();
        QCOMPARE(Errors->Shown, QStringList{QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO)});
        QVERIFY(Form->ComPort->Connected());
        ExpectIndicator(Red, "Pripojit");
        QCOMPARE(Device->RtsCalls, 0); // RTS is not touched after DTR failed

        Form->Button1->click(); // the button follows the link, not the indicator
        QVERIFY(!Form->ComPort->Connected());
        ExpectIndicator(Red, "Pripojit");
    }

    void vanishedDeviceClosesTheLinkWithOneError()
    {
        Form->Button1->click();
        ExpectIndicator(Lime, "Odpojit");
        Pty->CloseMaster();
        QTRY_VERIFY(!Form->ComPort->Connected());
        QTest::qWait(300);
        QCOMPARE(Errors->Shown, QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        ExpectIndicator(Red, "Pripojit");
    }
};

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
