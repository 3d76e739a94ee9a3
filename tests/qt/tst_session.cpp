// SPDX-License-Identifier: GPL-3.0-or-later
// The session in the Qt event loop, without its window: the link on a real
// terminal, the settings file on the disk, the test signal and the redraws
// on the driver's timer, and what the session tells as signals.
#include "FaultyDevice.h"
#include "HistoryTail.h"
#include "PseudoTerminal.h"
#include "SessionDriver.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>

// Runs a SessionDriver in a real event loop against pseudo-terminals and a settings file in a
// temporary folder. Each test starts from init(), which removes the settings file and opens two
// fresh terminals; start() then builds a session on whatever the file holds, and startOn() writes
// a port and speed there first. Bytes sent from a terminal reach the session's history only while
// events run, so the tests wait with QTRY macros or a signal spy before they compare. The link's
// changes collect in a list that start() empties.
class TestSession : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<PseudoTerminal> ptyA;
    std::unique_ptr<PseudoTerminal> ptyB;
    // Borrowed: the session owns the device, so this may be used only between start() and the next
    // reset of the session.
    FaultyDevice *device = nullptr;
    std::unique_ptr<SessionDriver> session;
    QList<bool> states; // each change of the link, as the window is told

    QString settingsPath() const { return dir.filePath(QLatin1String(LinkSettings::FileName)); }
    // Reads the disk anew on each call, so it shows what was saved and not what the session holds
    // in memory.
    SettingsFile::Saved saved() const { return SettingsFile::read(settingsPath()); }

    // A session on the settings as they are, its link on a FaultyDevice.
    void start()
    {
        // The old session goes before the list is cleared, so nothing it might still report can
        // count for the new one.
        session.reset();
        states.clear();
        auto faulty = std::make_unique<FaultyDevice>();
        device = faulty.get();
        session = std::make_unique<SessionDriver>(SessionDriver::Environment{settingsPath(), std::move(faulty), {}});
        // Connected after construction, so a change signalled by the constructor itself would not
        // be recorded. With the session as context, the connection ends with it.
        connect(session.get(), &SessionDriver::linkStateChanged, session.get(), [this](bool open) { states << open; });
    }

    void startOn(const QString &port, BaudRate rate)
    {
        QVERIFY(SettingsFile::write(settingsPath(), port, rate));
        start();
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        QFile::remove(settingsPath());
        ptyA = std::make_unique<PseudoTerminal>();
        ptyB = std::make_unique<PseudoTerminal>();
        QVERIFY(ptyA->isOpen() && ptyB->isOpen());
    }

    void cleanup()
    {
        // The session must go before the terminals: closing a terminal under an open link is what
        // a vanished device looks like.
        session.reset();
        ptyA.reset();
        ptyB.reset();
    }

    void startsOnTheSavedPortAndSpeedClosed()
    {
        start();
        // With no file, COM1 and 19200 are the defaults.
        QCOMPARE(session->port(), QStringLiteral("COM1"));
        QCOMPARE(session->baudRate(), BaudRate::Baud19200);
        QVERIFY(!session->isLinkOpen());
        QVERIFY(!session->isTestSignalRunning());
        QCOMPARE(session->history().sampleNumber(), 0);
        QVERIFY(session->portEntries().empty());
        QVERIFY(!QFile::exists(settingsPath())); // reading makes no file

        startOn(ptyA->name(), BaudRate::Baud38400);
        QCOMPARE(session->port(), ptyA->name());
        QCOMPARE(session->baudRate(), BaudRate::Baud38400);
        QVERIFY(!session->isLinkOpen());
        QVERIFY(states.isEmpty());
    }

    void toggleOpensWithTheModemLinesSetAndCloses()
    {
        startOn(ptyA->name(), BaudRate::Baud9600);
        QVERIFY(session->toggleLink());
        QVERIFY(session->isLinkOpen());
        QCOMPARE(device->dtr, std::optional<bool>(true));
        // The optional tells a line set to false from one never set, so opening has to lower RTS
        // explicitly.
        QCOMPARE(device->rts, std::optional<bool>(false));
        QVERIFY(session->toggleLink());
        QVERIFY(!session->isLinkOpen());
        QCOMPARE(states, (QList<bool>{true, false}));
        QCOMPARE(ptyA->received(), QByteArray());
    }

    void missingDeviceFailsAndNothingChanges()
    {
        start();
        QVERIFY(!session->toggleLink());
        // The default port COM1 names no device here, so the system's ENOENT ends up in the
        // message.
        QCOMPARE(session->errorString(), QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOENT));
        QVERIFY(!session->isLinkOpen());
        QVERIFY(states.isEmpty());
    }

    void receivedBytesEnterTheHistoryInOrder()
    {
        startOn(ptyA->name(), BaudRate::Baud9600);
        QVERIFY(session->toggleLink());
        // The length is given because the last byte is a NUL. Bytes below 128 go to channel 1 as
        // they are, the others to channel 2 less 128: 10, 200, 20, 0 gives 10, 20, 0 and 72. Only
        // the three channel 1 bytes advance the sample number.
        QVERIFY(ptyA->send(QByteArray("\x0a\xc8\x14\x00", 4)));
        QTRY_COMPARE(session->history().sampleNumber(), 3);
        QCOMPARE(tail(session->history(), 1, 3), (std::vector<int32_t>{10, 20, 0})); // a zero byte is a channel 1 sample
        QCOMPARE(tail(session->history(), 2, 1), std::vector<int32_t>{72});
    }

    // With the test signal off, received bytes after a quiet spell are drawn
    // at once; with it on, its ticks draw them.
    void receivedBytesAreDueToBeDrawn()
    {
        startOn(ptyA->name(), BaudRate::Baud9600);
        QSignalSpy due(session.get(), &SessionDriver::redrawDue);
        QVERIFY(session->toggleLink());
        QVERIFY(ptyA->send("\x2a"));
        QVERIFY(due.wait(1000)); // at once after a quiet spell
        QCOMPARE(session->history().sampleNumber(), 1);
        QCOMPARE(due.count(), 1);

        session->setTestSignalRunning(true);
        QVERIFY(ptyA->send("\x7f"));
        QTRY_COMPARE(session->history().sampleNumber(), 2);
        // Counted only once the received byte is in the history, since ticks may already have come
        // while waiting for it.
        const int before = int(due.count());
        QVERIFY(due.wait(1000)); // the next tick, which takes its own byte after the received one
        QCOMPARE(due.count(), before + 1);
        QVERIFY(session->history().sampleNumber() >= 2);
        session->setTestSignalRunning(false);
    }

    void testSignalTicksUntilStoppedAndContinuesItsSequence()
    {
        // The link stays closed throughout; the test signal needs no port.
        start();
        QSignalSpy due(session.get(), &SessionDriver::redrawDue);
        session->setTestSignalRunning(true);
        QVERIFY(session->isTestSignalRunning());
        QTRY_COMPARE_WITH_TIMEOUT(due.count(), 2, 2000); // bytes 0, 8
        // No events run between the check above and this stop, so no further tick can add a byte
        // in between.
        session->setTestSignalRunning(false);
        QVERIFY(!session->isTestSignalRunning());
        QCOMPARE(tail(session->history(), 1, 2), (std::vector<int32_t>{0, 8}));

        session->setTestSignalRunning(true); // continues: 219 to channel 2, then 51
        // The spy keeps counting from the first run, so 4 means two more ticks. Of their bytes
        // only 51 lands in channel 1; 219 becomes 91 in channel 2.
        QTRY_COMPARE_WITH_TIMEOUT(due.count(), 4, 2000);
        session->setTestSignalRunning(false);
        QCOMPARE(tail(session->history(), 1, 3), (std::vector<int32_t>{0, 8, 51}));
        QCOMPARE(tail(session->history(), 2, 1), (std::vector<int32_t>{219 - 128}));
    }

    void vanishedDeviceClosesTheLinkAndSaysSoOnce()
    {
        startOn(ptyA->name(), BaudRate::Baud9600);
        QSignalSpy failed(session.get(), &SessionDriver::linkFailed);
        QVERIFY(session->toggleLink());
        ptyA->closeMaster();
        QTRY_VERIFY(!session->isLinkOpen());
        QCOMPARE(states, (QList<bool>{true, false}));
        // Nothing more comes: not while the link takes bytes on another port either.
        QVERIFY(session->choosePort(ptyB->name()));
        QVERIFY(session->toggleLink());
        QVERIFY(ptyB->send("\x01"));
        QTRY_COMPARE(session->history().sampleNumber(), 1);
        // Checked last, after the event loop has run for the second port, so that a repeated
        // report would have been counted.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO));
    }

    void closingWritesTheSettingsAfterTheLinkIsShownClosed()
    {
        startOn(ptyA->name(), BaudRate::Baud57600);
        // Removed after the session has read it, so that the file's existence shows whether the
        // save has happened.
        QFile::remove(settingsPath());
        QVERIFY(session->toggleLink());
        // Starts as true, so the test also fails if the closed state is never signalled.
        bool writtenWhenShownClosed = true;
        connect(session.get(), &SessionDriver::linkStateChanged, session.get(), [&](bool open) {
            if (!open)
                writtenWhenShownClosed = QFile::exists(settingsPath());
        });
        QVERIFY(session->closeLinkAndSaveSettings());
        QVERIFY(!writtenWhenShownClosed);
        QVERIFY(!session->isLinkOpen());
        QCOMPARE(saved().port, ptyA->name());
        QCOMPARE(saved().baudRate, BaudRate::Baud57600);
    }

    void closeThatCannotSaveFailsWithTheLinkClosed()
    {
        startOn(ptyA->name(), BaudRate::Baud9600);
        QVERIFY(session->toggleLink());
        QFile::remove(settingsPath());
        // A folder under the file's name blocks the write; the file itself had to go first to make
        // room for it.
        QVERIFY(QDir().mkpath(settingsPath())); // the write will fail
        QVERIFY(!session->closeLinkAndSaveSettings());
        QCOMPARE(session->errorString(), QStringLiteral("Unable to write to %1").arg(settingsPath()));
        QVERIFY(!session->isLinkOpen());
        // init() removes only a file, so this folder has to be taken away here.
        QVERIFY(QDir().rmdir(settingsPath()));
        QVERIFY(session->closeLinkAndSaveSettings()); // the next one succeeds
        QCOMPARE(saved().port, ptyA->name());
    }

    void choicesSurviveARestart()
    {
        start();
        QVERIFY(session->choosePort(ptyB->name()));
        QVERIFY(session->chooseBaudRate(BaudRate::Baud57600));
        QVERIFY(session->toggleLink());
        QCOMPARE(device->lineSpeed, std::optional<int32_t>(57600));
        // 0x85 is 133, which is 5 on channel 2, in the newest slot. It is sent last, so seeing it
        // means both bytes have arrived.
        QVERIFY(ptyB->send(QByteArray("\x05\x85", 2)));
        QTRY_COMPARE(session->history().at(2, SampleHistory::Length - 1), 5);
        QVERIFY(session->closeLinkAndSaveSettings());

        // Destroys the first session, so the port and speed below can only come from the file.
        start();
        QCOMPARE(session->port(), ptyB->name());
        QCOMPARE(session->baudRate(), BaudRate::Baud57600);
        QVERIFY(!session->isLinkOpen());
        QCOMPARE(session->history().sampleNumber(), 0); // the history is not kept
    }
};

// The guiless main gives an event loop without needing a display.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
