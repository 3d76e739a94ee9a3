// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyDevice.h"
#include "PseudoTerminal.h"
#include "UserChoice.h"
#include "WindowFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <memory>

namespace {
// Tests the port list and the speed list, first as bare widgets and then inside a whole window
// that has pseudo-terminals for ports. The widget tests fill a selector and check order,
// selection, tooltips and signals. The window tests prepare settings, ports or a device, call
// startWindow(), pick an entry as a user would, and compare what the window shows with the
// session, the reported errors and the settings file. They share one fixture, two terminals and a
// log of button captions, so what the window needs at its start must be in place before
// startWindow().
QStringList entries(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The ports named, as a lister that knows nothing more of them gives them.
std::vector<ListedPort> listed(const QStringList &names)
{
    std::vector<ListedPort> ports;
    for (const QString &name : names)
        ports.push_back({name.toStdString(), ""});
    return ports;
}
}

// QtTest runs init() and cleanup() around every test function and every data row, so no row sees
// the window, terminals or captions of the one before.
class TestSelectors : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<PseudoTerminal> ptyA;
    std::unique_ptr<PseudoTerminal> ptyB;
    QStringList indicator; // the connect button's caption at each change of the link

    // Reads the file anew at each call, so a check sees what was really written and not what the
    // window holds in memory.
    SettingsFile::Saved saved() const { return SettingsFile::read(f->settingsPath()); }

    void startWindow()
    {
        // Must come before the connect, which takes the session and window pointers at once. Qt
        // calls slots in the order they were connected, so handlers made during start() have run
        // by the time the caption is read.
        f->start();
        connect(f->session.get(), &SessionDriver::linkStateChanged, f->window.get(), [this] { indicator << f->connectButton->text(); });
    }

    // Returns void because QVERIFY leaves a failing function with a bare return.
    void writeSettings(const QString &port, BaudRate rate) { QVERIFY(SettingsFile::write(f->settingsPath(), port, rate)); }

private slots:
    void init()
    {
        f = std::make_unique<WindowFixture>();
        ptyA = std::make_unique<PseudoTerminal>();
        ptyB = std::make_unique<PseudoTerminal>();
        // Deliberately not in sorted order. COM1 has no terminal behind it, and it stays last
        // because windowStartsWithTheSavedChoice() reaches it through back().
        f->ports = listed({ptyB->name(), ptyA->name(), QStringLiteral("COM1")});
        indicator.clear();
    }

    void cleanup()
    {
        // The window and its session go first, while the terminals they may still have open exist.
        f.reset();
        ptyA.reset();
        ptyB.reset();
    }

    void portsAreSortedLikeWords_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("sorted");
        // Compared character by character, '1' comes before '2', so COM10 lands ahead of COM2.
        QTest::newRow("numbers as text") << QStringList{"COM2", "COM10", "COM1"} << QStringList{"COM1", "COM10", "COM2"};
        // A case-sensitive sort would put COM2 first, since 'O' comes before 'o'.
        QTest::newRow("any case") << QStringList{"com3", "COM2", "Com1"} << QStringList{"Com1", "COM2", "com3"};
        QTest::newRow("equal names kept") << QStringList{"COM1", "COM1"} << QStringList{"COM1", "COM1"};
        QTest::newRow("device paths") << QStringList{"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyS0"}
                                      << QStringList{"/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyUSB0"};
    }

    void portsAreSortedLikeWords()
    {
        QFETCH(QStringList, ports);
        QFETCH(QStringList, sorted);
        PortSelector selector;
        selector.setPorts(listed(ports));
        QCOMPARE(entries(&selector), sorted);
    }

    // The index is the place after sorting: COM1 is 0, COM10 is 1 and COM2 is 2, although the test
    // hands them over as COM2, COM10, COM1.
    void currentPortIsSelected_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("toolTip");
        const QString unlisted = QStringLiteral("Pripojit otevre port %1, ktery system nenabizi.");
        QTest::newRow("listed") << "COM2" << 2 << "COM2";
        QTest::newRow("other letter case") << "com10" << 1 << "COM10";
        QTest::newRow("not listed") << "COM7" << -1 << unlisted.arg("COM7");
        // The whole name has to match; the beginning shared by all three entries selects none of
        // them.
        QTest::newRow("part of a name") << "COM" << -1 << unlisted.arg("COM");
        QTest::newRow("a name by id") << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << -1
                                      << unlisted.arg("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    }

    void currentPortIsSelected()
    {
        QFETCH(QString, port);
        QFETCH(int, index);
        QFETCH(QString, toolTip);
        PortSelector selector;
        // Set up before the list is filled, so a signal sent by setPorts() would be counted as
        // well as one from selectPort().
        QSignalSpy chosen(&selector, &PortSelector::portChosen);
        selector.setPorts(listed({"COM2", "COM10", "COM1"}));
        selector.selectPort(port);
        QCOMPARE(entries(&selector), (QStringList{"COM1", "COM10", "COM2"}));
        QCOMPARE(selector.currentIndex(), index);
        // For a listed port the tooltip column doubles as the expected text, in the list's own
        // spelling: "com10" shows as COM10.
        QCOMPARE(selector.currentText(), index < 0 ? QString() : toolTip); // nothing shown when not listed
        QCOMPARE(selector.toolTip(), toolTip); // but the port in force is named
        QCOMPARE(chosen.count(), 0); // listing chooses nothing
    }

    // The tooltip says what the lister knows of the port, and only that:
    // the selector asks the system for nothing.
    void eachPortSaysWhatItsListerKnows()
    {
        PortSelector selector;
        ListedPort usb("ttyUSB7", "a test line");
        usb.manufacturer = "Dvojstopa";
        // The USB port is given first but sorts second, so the tooltips below also prove that the
        // details move with their name. COM1 has no details and gets no empty lines for them.
        selector.setPorts({usb, {"COM1", ""}});
        QCOMPARE(entries(&selector), (QStringList{"COM1", "ttyUSB7"}));
        QCOMPARE(selector.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("COM1"));
        QCOMPARE(selector.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("ttyUSB7\nPopis: a test line\nVyrobce: Dvojstopa"));
    }

    void speedListHasAllSixteenWithOneSelected()
    {
        SpeedSelector selector;
        selector.selectBaudRate(BaudRate::Baud57600);
        QCOMPARE(selector.count(), BaudRateCount);
        QCOMPARE(selector.itemText(0), QStringLiteral("Custom"));
        QCOMPARE(selector.itemText(BaudRateCount - 1), QStringLiteral("256000"));
        QCOMPARE(selector.currentText(), QStringLiteral("57600"));
        QVERIFY(!selector.isEditable());
    }

    void onlyTheUsersChoiceIsSaid()
    {
        SpeedSelector speeds;
        QSignalSpy speedChosen(&speeds, &SpeedSelector::baudRateChosen);
        speeds.setCurrentIndex(speeds.findText("300")); // from the program
        QCOMPARE(speedChosen.count(), 0);
        // 300 is already the current entry here, so a pick counts even when it changes nothing.
        pick(&speeds, QStringLiteral("300")); // from the user
        QCOMPARE(speedChosen.count(), 1);
        QCOMPARE(speedChosen.at(0).at(0).value<BaudRate>(), BaudRate::Baud300);

        PortSelector ports;
        ports.setPorts(listed({"COM1", "COM2"}));
        QSignalSpy portChosen(&ports, &PortSelector::portChosen);
        ports.setCurrentIndex(1);
        QCOMPARE(portChosen.count(), 0);
        pick(&ports, QStringLiteral("COM2"));
        QCOMPARE(portChosen.count(), 1);
        QCOMPARE(portChosen.at(0).at(0).toString(), QStringLiteral("COM2"));
    }

    void windowStartsWithTheSavedChoice()
    {
        writeSettings(ptyA->name(), BaudRate::Baud38400);
        f->ports.back().description = "built in"; // COM1
        startWindow();
        const int com1 = f->portSelector->findText(QStringLiteral("COM1"));
        QCOMPARE(f->portSelector->itemData(com1, Qt::ToolTipRole).toString(), QStringLiteral("COM1\nPopis: built in"));
        QStringList shown = entries(f->portSelector); // the session's ports
        QStringList given{ptyB->name(), ptyA->name(), QStringLiteral("COM1")};
        // The terminals' names are up to the system, so both lists are put in one order and only
        // their contents are compared.
        shown.sort();
        given.sort();
        QCOMPARE(shown, given);
        QCOMPARE(f->portSelector->currentText(), ptyA->name());
        QCOMPARE(f->speedSelector->currentText(), QStringLiteral("38400"));
        QCOMPARE(f->portSelector->geometry(), QRect(7, 66, 82, 21));
        QCOMPARE(f->speedSelector->geometry(), QRect(7, 112, 82, 21));
        // the port and speed lists, and the trigger's three
        QCOMPARE(f->window->findChildren<QComboBox *>().size(), 5);
    }

    void pickOnAnOpenLinkAppliesThenClosesAndSaves_data()
    {
        QTest::addColumn<bool>("portSelector");
        // Letters, because QtTest calls the data function before init(), when the terminals of the
        // row do not exist yet. The test turns them into names.
        QTest::addColumn<QString>("choice"); // "A" or "B" for the pseudo-terminals
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("savedPort");
        QTest::addColumn<int>("savedRate");
        const QStringList closedOnce{"Odpojit", "Pripojit"};
        QTest::newRow("the current port: no reopening") << true << "A" << closedOnce << "A" << int(BaudRate::Baud9600);
        QTest::newRow("a speed: set on the open line") << false << "115200" << closedOnce << "A" << int(BaudRate::Baud115200);
        // Opening A gives the first caption, closing A the second, opening B the third, and the
        // close that ends every pick on an open link the fourth.
        QTest::newRow("another port: reopened there")
            << true << "B" << QStringList{"Odpojit", "Pripojit", "Odpojit", "Pripojit"} << "B" << int(BaudRate::Baud9600);
    }

    void pickOnAnOpenLinkAppliesThenClosesAndSaves()
    {
        QFETCH(bool, portSelector);
        QFETCH(QString, choice);
        QFETCH(QStringList, captions);
        QFETCH(QString, savedPort);
        QFETCH(int, savedRate);
        const auto ptyName = [this](const QString &letter) { return letter == "A" ? ptyA->name() : ptyB->name(); };

        writeSettings(ptyA->name(), BaudRate::Baud9600);
        startWindow();
        // Opens the link on A and logs the first "Odpojit".
        f->connectButton->click();
        if (portSelector)
            pick(f->portSelector, ptyName(choice));
        else
            pick(f->speedSelector, choice);

        QCOMPARE(indicator, captions);
        QVERIFY(!f->session->isLinkOpen());
        QCOMPARE(f->indicator->color(), QColor(255, 0, 0));
        QCOMPARE(saved().port, ptyName(savedPort));
        QCOMPARE(int(saved().baudRate), savedRate);
        QVERIFY(f->errors.shown.isEmpty());
    }

    void portThatCannotBeReopenedIsShownAndNotSaved()
    {
        writeSettings(ptyA->name(), BaudRate::Baud19200);
        startWindow();
        f->connectButton->click();
        pick(f->portSelector, QStringLiteral("COM1"));
        QCOMPARE(f->errors.shown.size(), 1);
        QVERIFY(f->errors.shown.first().startsWith("Unable to open com port (win error code: "));
        // The link on A was closed before COM1 was tried, and the failed opening adds no caption.
        QCOMPARE(indicator, (QStringList{"Odpojit", "Pripojit"}));
        QCOMPARE(f->portSelector->currentText(), QStringLiteral("COM1"));
        QCOMPARE(saved().port, ptyA->name()); // reaches the file at the next save
    }

    // The close before the reopening fails: the link is closed on the old
    // port, which the selector shows again.
    void portChoiceWhoseCloseFailsShowsTheOldPort()
    {
        FaultyDevice *device = nullptr;
        f->newSerialDevice = [&device] {
            auto faulty = std::make_unique<FaultyDevice>();
            // A borrowed pointer, taken before ownership is handed over; it is good only while the
            // new owner keeps the device.
            device = faulty.get();
            return faulty;
        };
        writeSettings(ptyA->name(), BaudRate::Baud9600);
        startWindow();
        f->connectButton->click();
        // Set after the link has opened, so that it is the close that meets the error.
        device->purgeError = EIO;
        pick(f->portSelector, ptyB->name());
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO)});
        f->errors.shown.clear();
        QCOMPARE(indicator, (QStringList{"Odpojit", "Pripojit"}));
        QCOMPARE(f->session->port(), ptyA->name());
        QCOMPARE(f->portSelector->currentText(), ptyA->name());
        QCOMPARE(saved().port, ptyA->name());
    }

    void failedSaveAfterAChoiceKeepsTheChoice()
    {
        startWindow();
        // A folder in the file's place makes the save fail. mkpath() would itself fail if a plain
        // file already had that name.
        QVERIFY(QDir().mkpath(f->settingsPath()));
        pick(f->speedSelector, QStringLiteral("600"));
        QCOMPARE(f->errors.shown, QStringList{QStringLiteral("Unable to write to %1.").arg(f->settingsPath())});
        f->errors.shown.clear();
        QCOMPARE(f->speedSelector->currentText(), QStringLiteral("600"));
        // rmdir() removes only an empty folder, so this also shows that the failed save left
        // nothing inside.
        QVERIFY(QDir().rmdir(f->settingsPath()));
    }
};

// Widgets need the application object this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestSelectors)
#include "tst_selectors.moc"
