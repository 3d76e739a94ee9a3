/*
 * Tests the port and speed selectors, first on a bare port component and then inside the whole
 * window, where a choice has to pass through the port and end in the settings file. init gives
 * each test its own directory, two pseudo-terminals and a port list; StartForm then builds the
 * window, so a test that depends on saved settings writes them before that. Pick plays the user,
 * and Indicator collects the button's caption after each open and close event, which makes the
 * order of closing, reopening and closing again visible.
 */
#include "BaudRate.h"
#include "ErrorRecorder.h"
#include "PseudoTerminal.h"
#include "TComComboBox.h"
#include "TComPort.h"
#include "TIniFile.h"
#include "TShape.h"
#include "Unit1.h"
#include "UserChoice.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
QStringList Entries(const QComboBox *combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}
}

class TestSelectors : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<ErrorRecorder> Errors;
    std::unique_ptr<PseudoTerminal> PtyA;
    std::unique_ptr<PseudoTerminal> PtyB;
    std::unique_ptr<TForm1> Form;
    QStringList Ports;
    QStringList Indicator; // link indicator states as they came

    QString SettingsPath() const { return Dir->filePath(QStringLiteral("Dvojstopa.ini")); }

    QString Saved(const char *key) const
    {
        return TIniFile(SettingsPath()).ReadString("Serial", QLatin1String(key), QStringLiteral("<none>"));
    }

    void StartForm()
    {
        TFormEnvironment environment;
        environment.SettingsPath = SettingsPath();
        // Looks at Ports when it is called, so the list must be filled before the window asks for
        // it.
        environment.ListPorts = [this] { return Ports; };
        Form = std::make_unique<TForm1>(environment);
        Form->show();
        // follow every change of the indicator
        auto previous = Form->ComPort->OnAfterOpen;
        // The window's own handler is kept and called first: it sets the caption that is recorded
        // next, and merely replacing it would cut the window off from the port.
        Form->ComPort->OnAfterOpen = [this, previous] { previous(); Indicator << Form->Button1->text(); };
        auto previousClose = Form->ComPort->OnAfterClose;
        Form->ComPort->OnAfterClose = [this, previousClose] { previousClose(); Indicator << Form->Button1->text(); };
    }

    void WriteSettings(const QString &port, const QString &rate)
    {
        TIniFile ini(SettingsPath());
        ini.WriteString("Serial", "Com", port);
        ini.WriteString("Serial", "BaudRate", rate);
        ini.UpdateFile();
    }

private slots:
    void init()
    {
        Dir = std::make_unique<QTemporaryDir>();
        Errors = std::make_unique<ErrorRecorder>();
        PtyA = std::make_unique<PseudoTerminal>();
        PtyB = std::make_unique<PseudoTerminal>();
        // COM1 is offered but has no device behind it, so choosing it on an open link makes the
        // reopening fail.
        Ports = QStringList{PtyB->Name(), PtyA->Name(), QStringLiteral("COM1")};
        Indicator.clear();
    }

    void cleanup()
    {
        // The window goes first, while the terminals, the error recorder and the directory it
        // works with still exist.
        Form.reset();
        PtyA.reset();
        PtyB.reset();
        Errors.reset();
        Dir.reset();
    }

    void portsAreSortedLikeWords_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("sorted");
        // Digits are compared as characters, not as numbers, so COM10 comes before COM2.
        QTest::newRow("numbers as text") << QStringList{"COM2", "COM10", "COM1"} << QStringList{"COM1", "COM10", "COM2"};
        // By character code COM2 would come first, as capitals precede small letters; with case
        // ignored the digit decides.
        QTest::newRow("any case") << QStringList{"com3", "COM2", "Com1"} << QStringList{"Com1", "COM2", "com3"};
        QTest::newRow("equal names kept") << QStringList{"COM1", "COM1"} << QStringList{"COM1", "COM1"};
        QTest::newRow("device paths") << QStringList{"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyS0"}
                                      << QStringList{"/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyUSB0"};
    }

    void portsAreSortedLikeWords()
    {
        QFETCH(QStringList, ports);
        QFETCH(QStringList, sorted);
        QCOMPARE(TComComboBox::SortedPorts(ports), sorted);
    }

    void currentValueIsSelected_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("index");
        // The index counts in the sorted list COM1, COM10, COM2. Case does not matter for a match,
        // but the whole name must agree; otherwise nothing is selected and the index is -1.
        QTest::newRow("listed") << "COM2" << 2;
        QTest::newRow("other letter case") << "com10" << 1;
        QTest::newRow("not listed") << "COM7" << -1;
        QTest::newRow("part of a name") << "COM" << -1;
    }

    void currentValueIsSelected()
    {
        QFETCH(QString, port);
        QFETCH(int, index);
        TComPort comPort(nullptr);
        comPort.SetPort(port);
        TComComboBox selector(nullptr, [] { return QStringList{"COM2", "COM10", "COM1"}; });
        // Attaching the port and naming the property is enough to fill the list and select the
        // port's current value.
        selector.SetComPort(&comPort);
        selector.SetComProperty(cpPort);
        QCOMPARE(Entries(&selector), (QStringList{"COM1", "COM10", "COM2"}));
        QCOMPARE(selector.currentIndex(), index);
        // With "com10" the entry COM10 is selected, yet the port keeps its own spelling.
        QCOMPARE(comPort.Port(), port); // listing changes nothing
    }

    void speedListHasAllSixteenWithOneSelected()
    {
        TComPort comPort(nullptr);
        comPort.SetBaudRate(br57600);
        TComComboBox selector(nullptr);
        selector.SetComPort(&comPort);
        selector.SetComProperty(cpBaudRate);
        QCOMPARE(selector.count(), BaudRateCount);
        QCOMPARE(selector.itemText(0), QStringLiteral("Custom"));
        QCOMPARE(selector.itemText(BaudRateCount - 1), QStringLiteral("256000"));
        QCOMPARE(selector.currentText(), QStringLiteral("57600"));
        QVERIFY(!selector.isEditable());
    }

    void onlyTheUsersChoiceApplies()
    {
        TComPort comPort(nullptr);
        TComComboBox selector(nullptr);
        int changes = 0;
        selector.OnChange = [&] { ++changes; };
        selector.SetComPort(&comPort);
        selector.SetComProperty(cpBaudRate);
        selector.AutoApply = true;

        // Moving the selection from code is not a user's choice, so even with AutoApply set the
        // port keeps its 9600 and OnChange stays silent.
        selector.setCurrentIndex(selector.findText("300")); // from the program
        QCOMPARE(comPort.BaudRate(), br9600);
        QCOMPARE(changes, 0);

        // The entry is already selected by the call above, so this also shows that picking the
        // current entry again counts as a choice.
        Pick(&selector, QStringLiteral("300")); // from the user
        QCOMPARE(comPort.BaudRate(), br300);
        QCOMPARE(selector.Value(), QStringLiteral("300"));
        QCOMPARE(changes, 1);
    }

    void windowStartsWithTheSavedChoice()
    {
        WriteSettings(PtyA->Name(), QStringLiteral("38400"));
        StartForm();
        QCOMPARE(Form->ComPort->Port(), PtyA->Name());
        QCOMPARE(Form->ComPort->BaudRate(), br38400);
        QCOMPARE(Form->PortSelector->currentText(), PtyA->Name());
        QCOMPARE(Form->BaudSelector->currentText(), QStringLiteral("38400"));
        QCOMPARE(Form->PortSelector->geometry(), QRect(7, 66, 82, 21));
        QCOMPARE(Form->BaudSelector->geometry(), QRect(7, 112, 82, 21));
        // Both pointers are null once the window is up, so code must reach the lists through
        // PortSelector and BaudSelector.
        QVERIFY(Form->ComboBox1 == nullptr && Form->ComboBox2 == nullptr);
        QVERIFY(!Form->ComPort->Connected());
    }

    void pickingTheCurrentPortClosesAndSaves()
    {
        WriteSettings(PtyA->Name(), QStringLiteral("9600"));
        StartForm();
        Form->Button1->click();
        QCOMPARE(Indicator, QStringList{"Odpojit"});

        Pick(Form->PortSelector, PtyA->Name());
        // Setting the name it already has does not reopen the port; the single close comes from
        // the window, which shuts the link after a choice and then saves.
        QCOMPARE(Indicator, (QStringList{"Odpojit", "Pripojit"})); // no reopening
        QVERIFY(!Form->ComPort->Connected());
        QCOMPARE(Saved("Com"), PtyA->Name());
        QCOMPARE(Saved("BaudRate"), QStringLiteral("9600"));
    }

    void pickingASpeedOnAnOpenLinkAppliesItThenClosesAndSaves()
    {
        WriteSettings(PtyA->Name(), QStringLiteral("9600"));
        StartForm();
        Form->Button1->click();
        Pick(Form->BaudSelector, QStringLiteral("115200"));
        // The new speed goes to the open line without an event of its own, so only the closing
        // that follows the choice is added.
        QCOMPARE(Indicator, (QStringList{"Odpojit", "Pripojit"}));
        QCOMPARE(Form->ComPort->BaudRate(), br115200);
        QCOMPARE(Saved("BaudRate"), QStringLiteral("115200"));
        QVERIFY(Errors->Shown.isEmpty());
    }

    void pickingAnotherPortReopensThenClosesAndSaves()
    {
        WriteSettings(PtyA->Name(), QStringLiteral("19200"));
        StartForm();
        Form->Button1->click();
        Pick(Form->PortSelector, PtyB->Name());
        // In turn: the click opens the first terminal, the new name closes it and opens the
        // second, and the window closes that one after the choice.
        QCOMPARE(Indicator, (QStringList{"Odpojit", "Pripojit", "Odpojit", "Pripojit"}));
        QCOMPARE(Form->Shape1->BrushColor(), QColor(255, 0, 0));
        QCOMPARE(Saved("Com"), PtyB->Name());
    }

    void pickingCustomSavesCustom()
    {
        StartForm();
        // There is no file until the first choice. That save writes both keys, so the port appears
        // with its default name though only the speed was picked.
        QVERIFY(!QFile::exists(SettingsPath()));
        Pick(Form->BaudSelector, QStringLiteral("Custom"));
        QCOMPARE(Form->ComPort->BaudRate(), brCustom);
        QCOMPARE(Saved("BaudRate"), QStringLiteral("Custom"));
        QCOMPARE(Saved("Com"), QStringLiteral("COM1"));
    }

    void portThatCannotBeReopenedIsShownAndNotSaved()
    {
        WriteSettings(PtyA->Name(), QStringLiteral("19200"));
        StartForm();
        Form->Button1->click();
        Pick(Form->PortSelector, QStringLiteral("COM1"));
        QCOMPARE(Errors->Shown.size(), 1);
        QVERIFY(Errors->Shown.first().startsWith("Unable to open com port (win error code: "));
        // The old port is closed before the new one is tried, so the failure leaves the link
        // closed, with no second opening.
        QCOMPARE(Indicator, (QStringList{"Odpojit", "Pripojit"}));
        QCOMPARE(Form->ComPort->Port(), QStringLiteral("COM1"));
        // The error ends the choice before the save, so port and file differ here: the component
        // holds COM1, the file the earlier terminal.
        QCOMPARE(Saved("Com"), PtyA->Name()); // reaches the file at the next save
    }

    void failedSaveAfterAChoiceKeepsTheChoice()
    {
        StartForm();
        // A directory with the file's name makes the write fail.
        QVERIFY(QDir().mkpath(SettingsPath()));
        Pick(Form->BaudSelector, QStringLiteral("600"));
        QCOMPARE(Errors->Shown, QStringList{QStringLiteral("Unable to write to %1.").arg(SettingsPath())});
        // The speed is applied before the save is tried, and the failed save does not take it
        // back.
        QCOMPARE(Form->ComPort->BaudRate(), br600);
        QCOMPARE(Form->BaudSelector->currentText(), QStringLiteral("600"));
    }
};

// The window and its lists are widgets, so these tests need a full application object.
QTEST_MAIN(TestSelectors)
#include "tst_selectors.moc"
