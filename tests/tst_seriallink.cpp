// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyDevice.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TestHelpers.h"

#include <QSignalSpy>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {
// A serial link on one end of a pseudo-terminal, with what it said in order
// and every byte it announced read.
struct Link
{
    // Declared ahead of link because members are destroyed in reverse order: the terminal stays in
    // place until the link on it is gone.
    PseudoTerminal pty;
    SerialLink link;
    QStringList said;
    QByteArray bytes;
    // Connects to link as it is constructed, so it has to stay below link in this struct.
    QSignalSpy failures{&link, &SerialLink::failed};

    // A test that passes a device keeps its own pointer to it, to set faults and to look at what
    // the link asked for. The tests do not delete that pointer.
    explicit Link(SerialDevice *device = nullptr)
        : link(device)
    {
        QObject::connect(&link, &SerialLink::opened, [this] { said << "open"; });
        QObject::connect(&link, &SerialLink::closed, [this] { said << "close"; });
        // The count is noted before the read, so a read that fails still leaves its "rx" entry in
        // said while bytes gets nothing. failedReadClosesTheLink relies on that order.
        QObject::connect(&link, &SerialLink::bytesWaiting, [this](int count) {
            said << QStringLiteral("rx %1").arg(count);
            QByteArray buffer;
            link.read(buffer, count);
            bytes += buffer;
        });
        // The link is still closed here, so this stores the name and emits nothing; said is empty
        // until a test opens the link.
        link.setPort(pty.name());
    }

    // Takes the first argument of each recorded failed signal, oldest first, so comparing with a
    // one-item list checks both the text and that it came once.
    QStringList failureMessages() const
    {
        QStringList messages;
        for (const QList<QVariant> &arguments : failures)
            messages << arguments.at(0).toString();
        return messages;
    }
};
}

// Runs SerialLink against a real pseudo-terminal, so opening, reading and hanging up go through
// the system, while FaultyDevice supplies the errors a pseudo-terminal will not give on demand.
// Most tests build a Link, open it, act on the far end through pty and then compare said, bytes or
// the failure messages. Received data arrives through the event loop, so those checks have to wait
// with QTRY macros or a loop of their own; errors from direct calls come back through messageOf
// instead.
class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    // setOpen is called twice in each direction: repeating the current state must neither emit a
    // second signal nor fail.
    void opensAndClosesWithOneSignalEach()
    {
        Link l;
        QVERIFY(l.pty.isOpen());
        l.link.setOpen(true);
        QVERIFY(l.link.isOpen());
        l.link.setOpen(true);
        l.link.setOpen(false);
        QVERIFY(!l.link.isOpen());
        l.link.setOpen(false);
        QCOMPARE(l.said, (QStringList{"open", "close"}));
        QCOMPARE(l.pty.received(), QByteArray()); // it only listens
    }

    // The codes are plain errno values, although the message calls them win error codes. A folder
    // cannot be opened for writing, which gives EISDIR; an ordinary file can be opened, but
    // terminal calls on it give ENOTTY.
    void portThatIsNoSerialDeviceGivesTheSystemCode_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << "COM1" << ENOENT;
        QTest::newRow("a folder") << QDir::tempPath() << EISDIR;
        QTest::newRow("an ordinary file") << "<ordinary file>" << ENOTTY;
    }

    void portThatIsNoSerialDeviceGivesTheSystemCode()
    {
        QFETCH(QString, port);
        QFETCH(int, code);
        QTemporaryFile ordinary;
        // The row holds a placeholder because the file gets its name when it is opened. The object
        // lives to the end of the test, since its destructor removes the file.
        if (port == "<ordinary file>") {
            QVERIFY(ordinary.open());
            port = ordinary.fileName();
        }
        Link l;
        l.link.setPort(port);
        QCOMPARE(messageOf([&] { l.link.setOpen(true); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(code));
        QVERIFY(!l.link.isOpen());
        QVERIFY(l.said.isEmpty());
    }

    void secondOpenerIsRefused()
    {
        Link first;
        SerialLink second;
        second.setPort(first.pty.name());
        first.link.setOpen(true);
        // Just the start of the message is compared, so the test does not depend on which code the
        // system gives for a port in use.
        QVERIFY(messageOf([&] { second.setOpen(true); }).startsWith("Unable to open com port (win error code: "));
        QVERIFY(!second.isOpen());
        QVERIFY(first.link.isOpen());

        first.link.setOpen(false);
        second.setOpen(true); // free again once closed
        QVERIFY(second.isOpen());
    }

    void everySpeedRunsAtItsRate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bitsPerSecond");
        // Indexed by BaudRate, so the order has to match the enum. The leading 9600 is what
        // brCustom runs at. A rate added to the enum without a number here would find a
        // zero-filled entry, and its row would then expect a speed of 0.
        const int bits[BaudRateCount] = {9600, 110, 300, 600, 1200, 2400, 4800, 9600,
                                         14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
        for (int rate = brCustom; rate < BaudRateCount; ++rate)
            QTest::newRow(qPrintable(baudRateToText(BaudRate(rate)))) << rate << bits[rate];
    }

    void everySpeedRunsAtItsRate()
    {
        QFETCH(int, rate);
        QFETCH(int, bitsPerSecond);
        auto *device = new FaultyDevice;
        Link l(device);
        l.link.setBaudRate(BaudRate(rate));
        l.link.setOpen(true);
        QVERIFY(l.link.isOpen());
        // lineSpeed is an optional, so a speed that was never set fails the comparison instead of
        // passing for some number.
        QCOMPARE(device->lineSpeed, std::optional<int32_t>(bitsPerSecond));

        // The second rate must differ from the first or the change could not be seen: the 256000
        // row goes to 110, the others go to 256000.
        l.link.setBaudRate(rate == br256000 ? br110 : br256000); // and changes on the open line
        QVERIFY(l.link.isOpen());
        QCOMPARE(device->lineSpeed, std::optional<int32_t>(rate == br256000 ? 110 : 256000));
    }

    // lineCalls counts how often the device was given line settings: once for opening, once more
    // for the change to 115200, and not again for 57600, which arrives while the link is closed
    // and is merely remembered.
    void speedIsSetOnAnOpenLinkAndOnlyKeptOnAClosedOne()
    {
        auto *device = new FaultyDevice;
        Link l(device);
        l.link.setBaudRate(brCustom);
        l.link.setOpen(true);
        QCOMPARE(device->lineCalls, 1);
        l.link.setBaudRate(br115200);
        QCOMPARE(device->lineCalls, 2);
        l.link.setOpen(false);
        l.link.setBaudRate(br57600);
        QCOMPARE(device->lineCalls, 2);
        QCOMPARE(l.link.baudRate(), br57600);
    }

    void receivedBytesArriveInOrderWithTheirCount()
    {
        Link l;
        QSignalSpy waiting(&l.link, &SerialLink::bytesWaiting);
        l.link.setOpen(true);
        // The length is given because the last byte is zero, and a constructor that looks for the
        // terminator would send three bytes. The 0x0a also shows that the line passes a newline
        // through untouched.
        QVERIFY(l.pty.send(QByteArray("\x0a\xc8\x14\x00", 4)));
        QTRY_COMPARE(l.bytes.size(), 4);
        QCOMPARE(l.bytes, QByteArray("\x0a\xc8\x14\x00", 4));
        // Four bytes may be announced in one signal or in several, say 1 and then 3, so the test
        // checks the sum and not the number of signals.
        int announced = 0;
        for (const QList<QVariant> &arguments : waiting)
            announced += arguments.at(0).toInt();
        QCOMPARE(announced, 4);
    }

    // Bytes sent before the first opening or between two openings must be dropped. Comparing the
    // whole of bytes proves it: a leftover would show up as "beforeA" and the wait would time out.
    void bytesOutsideAnOpeningAreNeverDelivered()
    {
        Link l;
        QVERIFY(l.pty.send("before"));
        l.link.setOpen(true);
        QVERIFY(l.pty.send("A"));
        QTRY_COMPARE(l.bytes, QByteArray("A"));

        l.link.setOpen(false);
        QVERIFY(l.pty.send("while closed"));
        // Runs the event loop for a moment, so that a link still listening after its close would
        // have time to deliver the bytes and spoil the last comparison.
        QTest::qWait(50);
        l.link.setOpen(true);
        QVERIFY(l.pty.send("B"));
        QTRY_COMPARE(l.bytes, QByteArray("AB"));
    }

    void trickleAndBurstArriveWholeAndInOrder()
    {
        Link l;
        l.link.setOpen(true);

        const int trickle = 2000;
        const int burst = 300000;
        QByteArray sent(trickle + burst, Qt::Uninitialized);
        // The pattern repeats after 251 bytes, a prime, so it does not line up with blocks of a
        // power-of-two size, and a lost or swapped block changes the content. For example, byte 35
        // is 245 and byte 36 is 252 % 251 = 1.
        for (int i = 0; i < sent.size(); ++i)
            sent[i] = char(i * 7 % 251);
        // Touched by the writer thread while it runs and read here after join(), so it needs no
        // lock. The check itself waits for this thread, because QVERIFY in the lambda would merely
        // return from the lambda.
        bool written = true;
        std::thread writer([&] {
            for (int i = 0; i < trickle; ++i) { // one byte at a time, as a slow sender writes
                written = written && l.pty.send(sent.mid(i, 1));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            written = written && l.pty.send(sent.mid(trickle)); // then as fast as the line takes it
        });
        // The burst is far larger than a terminal's buffer, so the writer can finish only while
        // this wait keeps the event loop reading. Joining first would block both sides.
        QTRY_COMPARE_WITH_TIMEOUT(l.bytes.size(), sent.size(), 20000);
        writer.join();
        QVERIFY(written);
        QVERIFY(l.bytes == sent);
    }

    void trickleIsTakenInBatches()
    {
        // A byte every millisecond for half a second: read as it comes, that
        // is hundreds of wakeups; paused after each small read, one in
        // QtSerialDevice::PauseMs.
        Link l;
        QSignalSpy waiting(&l.link, &SerialLink::bytesWaiting);
        l.link.setOpen(true);
        const int bytes = 500;
        bool written = true;
        std::thread writer([&] {
            for (int i = 0; i < bytes; ++i) {
                written = written && l.pty.send(QByteArray(1, char(i & 0x7F)));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // A real event loop, awake whenever the line is: QTest's waits sleep
        // between their rounds and would batch the bytes themselves.
        QElapsedTimer trickle;
        trickle.start();
        QEventLoop loop;
        // A guard: if bytes go missing, the loop still ends after ten seconds and the size
        // comparison below reports it.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // Queued, so the size is checked in a later round of the loop, when Link's own handler has
        // already added the announced bytes.
        connect(&l.link, &SerialLink::bytesWaiting, &loop, [&] {
            if (l.bytes.size() >= bytes)
                loop.quit();
        }, Qt::QueuedConnection);
        loop.exec();
        writer.join();
        QVERIFY(written);
        QCOMPARE(l.bytes.size(), bytes);
        // One batch a pause, with room for timers that fire late; a slow
        // machine stretches the trickle and the allowance with it.
        const qint64 batchesAtMost = trickle.elapsed() * 3 / 2 / QtSerialDevice::PauseMs + 5;
        // The allowance is one and a half batches for each pause that fits in the measured time,
        // plus five. A trickle measured at 600 ms gives 900 / PauseMs + 5.
        QVERIFY2(waiting.count() <= batchesAtMost,
                 qPrintable(QStringLiteral("%1 wakeups, at most %2").arg(waiting.count()).arg(batchesAtMost)));
    }

    void readTakesOnlyWhatIsThere()
    {
        // Built without Link, whose own handler would take the bytes before the oversized read got
        // to them.
        PseudoTerminal pty;
        SerialLink link;
        link.setPort(pty.name());
        QByteArray buffer;
        // Asks for ten more than announced, 13 for three bytes. The buffer must come back with the
        // three that exist, without padding and without waiting for the rest.
        connect(&link, &SerialLink::bytesWaiting, [&](int count) { link.read(buffer, count + 10); });
        link.setOpen(true);
        QVERIFY(pty.send("xyz"));
        QTRY_COMPARE(buffer, QByteArray("xyz"));
    }

    void portNameChangesOnAnOpenLink()
    {
        Link l;
        PseudoTerminal other;
        l.link.setOpen(true);

        // Setting the name the link already has must not reopen it, so said stays at "open". A
        // different name closes and reopens it.
        l.link.setPort(l.pty.name());
        QCOMPARE(l.said, QStringList{"open"});
        l.link.setPort(other.name());
        QCOMPARE(l.said, (QStringList{"open", "close", "open"}));
        QVERIFY(other.send("b"));
        QTRY_COMPARE(l.bytes, QByteArray("b"));

        // a name that cannot be opened leaves the link closed, the name kept
        QVERIFY(messageOf([&] { l.link.setPort(QStringLiteral("/dev/dvojstopa-none")); }).startsWith("Unable to open com port"));
        QVERIFY(!l.link.isOpen());
        QCOMPARE(l.link.port(), QStringLiteral("/dev/dvojstopa-none"));
        QCOMPARE(l.said.last(), QStringLiteral("close"));
    }

    void refusedLineSettingsCloseTheDevice()
    {
        auto *device = new FaultyDevice;
        // Set before the opening, so the port itself opens and the line settings that follow are
        // refused. Neither open nor close may be announced for such an attempt.
        device->lineError = EINVAL;
        Link l(device);
        QCOMPARE(messageOf([&] { l.link.setOpen(true); }),
                 QStringLiteral("SetCommState function failed (win error code: %1)").arg(EINVAL));
        QVERIFY(!l.link.isOpen());
        QVERIFY(l.said.isEmpty());
        // A second link on the same terminal would be refused, as in secondOpenerIsRefused, if the
        // failed opening still held the port.
        SerialLink other;
        other.setPort(l.pty.name());
        other.setOpen(true); // the device was really closed again
        QVERIFY(other.isOpen());
    }

    // The refused rate is still what baudRate() returns, while the link stays open: the wish is
    // stored even when the device rejects it.
    void refusedSpeedOnAnOpenLinkKeepsItOpen()
    {
        auto *device = new FaultyDevice;
        Link l(device);
        l.link.setOpen(true);
        device->lineError = EINVAL;
        QVERIFY(messageOf([&] { l.link.setBaudRate(br128000); }).startsWith("SetCommState function failed"));
        QVERIFY(l.link.isOpen());
        QCOMPARE(l.link.baudRate(), br128000);
    }

    // ENOTTY means the device has no such lines, which is no failure, so the expected message is
    // empty. Another code, here EIO, has to be reported.
    void modemLinesFailOnlyWhereTheyExist_data()
    {
        QTest::addColumn<int>("dtrError");
        QTest::addColumn<QString>("message");
        QTest::newRow("no modem lines") << ENOTTY << QString();
        QTest::newRow("line failed") << EIO << QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO);
    }

    void modemLinesFailOnlyWhereTheyExist()
    {
        QFETCH(int, dtrError);
        QFETCH(QString, message);
        auto *device = new FaultyDevice;
        device->dtrError = dtrError;
        Link l(device);
        l.link.setOpen(true);
        QCOMPARE(messageOf([&] { l.link.setDtr(true); }), message);
        QCOMPARE(messageOf([&] { l.link.setRts(false); }), QString()); // a pseudo-terminal has none
        // The device notes the requested level even when it returns an error, so both rows expect
        // the same two values.
        QCOMPARE(device->dtr, std::optional<bool>(true));
        QCOMPARE(device->rts, std::optional<bool>(false));
    }

    void closeThatCannotPurgeKeepsTheLinkOpen()
    {
        auto *device = new FaultyDevice;
        Link l(device);
        l.link.setOpen(true);
        // Set after the opening, so that closing is what fails. The link must then stay fully
        // usable: no "close" is announced and bytes sent afterwards still arrive.
        device->purgeError = EIO;
        QCOMPARE(messageOf([&] { l.link.setOpen(false); }),
                 QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO));
        QVERIFY(l.link.isOpen());
        QCOMPARE(l.said, QStringList{"open"});
        QVERIFY(l.pty.send("still"));
        QTRY_COMPARE(l.bytes, QByteArray("still"));
    }

    void vanishedDeviceClosesTheLinkAndSaysSoOnce()
    {
        Link l;
        l.link.setOpen(true);
        l.pty.closeMaster();
        QTRY_VERIFY(!l.link.isOpen());
        // The dead line could keep waking the reader, so the loop runs on for a while to catch a
        // second failure or a second close.
        QTest::qWait(300); // nothing more may come
        QCOMPARE(l.failureMessages(), QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        QCOMPARE(l.said, (QStringList{"open", "close"}));
    }

    void failedReadClosesTheLink()
    {
        auto *device = new FaultyDevice;
        device->readFails = true;
        Link l(device);
        l.link.setOpen(true);
        QVERIFY(l.pty.send("x"));
        QTRY_VERIFY(!l.link.isOpen());
        QCOMPARE(l.failureMessages(), QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        QCOMPARE(l.said, (QStringList{"open", "rx 1", "close"}));
        QVERIFY(l.bytes.isEmpty());
    }
};

// Gives the tests a QCoreApplication, whose event loop the waits and the arrival of bytes need,
// without requiring a display.
QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
