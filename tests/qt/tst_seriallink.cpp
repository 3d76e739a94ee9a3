// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyDevice.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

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
// and every byte it handed on.
struct Link
{
    PseudoTerminal pty;
    SerialLink link;
    QStringList said;
    QByteArray bytes;
    QSignalSpy failures{&link, &SerialLink::failed};

    explicit Link(SerialDevice *device = nullptr)
        : link(device)
    {
        QObject::connect(&link, &SerialLink::opened, [this] { said << "open"; });
        QObject::connect(&link, &SerialLink::closed, [this] { said << "close"; });
        QObject::connect(&link, &SerialLink::received, [this](const QByteArray &received) {
            said << QStringLiteral("rx %1").arg(received.size());
            bytes += received;
        });
        link.setPort(pty.name());
    }

    // Why opening failed, or an empty text when it opened.
    QString openError()
    {
        return link.setOpen(true) ? QString() : link.errorString();
    }

    QStringList failureMessages() const
    {
        QStringList messages;
        for (const QList<QVariant> &arguments : failures)
            messages << arguments.at(0).toString();
        return messages;
    }
};
}

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void opensAndClosesWithOneSignalEach()
    {
        Link l;
        QVERIFY(l.pty.isOpen());
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.link.isOpen());
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.link.setOpen(false));
        QVERIFY(!l.link.isOpen());
        QVERIFY(l.link.setOpen(false));
        QCOMPARE(l.said, (QStringList{"open", "close"}));
        QCOMPARE(l.pty.received(), QByteArray()); // it only listens
    }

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
        if (port == "<ordinary file>") {
            QVERIFY(ordinary.open());
            port = ordinary.fileName();
        }
        Link l;
        l.link.setPort(port);
        QCOMPARE(l.openError(), QStringLiteral("Unable to open com port (win error code: %1)").arg(code));
        QVERIFY(!l.link.isOpen());
        QVERIFY(l.said.isEmpty());
    }

    void secondOpenerIsRefused()
    {
        Link first;
        SerialLink second;
        second.setPort(first.pty.name());
        QVERIFY(first.link.setOpen(true));
        QVERIFY(!second.setOpen(true));
        QVERIFY(second.errorString().startsWith("Unable to open com port (win error code: "));
        QVERIFY(!second.isOpen());
        QVERIFY(first.link.isOpen());

        QVERIFY(first.link.setOpen(false));
        QVERIFY(second.setOpen(true)); // free again once closed
        QVERIFY(second.isOpen());
    }

    void everySpeedRunsAtItsRate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bitsPerSecond");
        const int bits[BaudRateCount] = {9600, 110, 300, 600, 1200, 2400, 4800, 9600,
                                         14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
        for (int rate = 0; rate < BaudRateCount; ++rate)
            QTest::newRow(baudRateToText(BaudRate(rate)).c_str()) << rate << bits[rate];
    }

    void everySpeedRunsAtItsRate()
    {
        QFETCH(int, rate);
        QFETCH(int, bitsPerSecond);
        auto *device = new FaultyDevice;
        Link l(device);
        QVERIFY(l.link.setBaudRate(BaudRate(rate)));
        QVERIFY(l.link.setOpen(true));
        QCOMPARE(device->lineSpeed, std::optional<int32_t>(bitsPerSecond));

        const bool fastest = BaudRate(rate) == BaudRate::Baud256000;
        QVERIFY(l.link.setBaudRate(fastest ? BaudRate::Baud110 : BaudRate::Baud256000)); // and changes on the open line
        QVERIFY(l.link.isOpen());
        QCOMPARE(device->lineSpeed, std::optional<int32_t>(fastest ? 110 : 256000));
    }

    void speedIsSetOnAnOpenLinkAndOnlyKeptOnAClosedOne()
    {
        auto *device = new FaultyDevice;
        Link l(device);
        QVERIFY(l.link.setBaudRate(BaudRate::Custom));
        QVERIFY(l.link.setOpen(true));
        QCOMPARE(device->lineCalls, 1);
        QVERIFY(l.link.setBaudRate(BaudRate::Baud115200));
        QCOMPARE(device->lineCalls, 2);
        QVERIFY(l.link.setOpen(false));
        QVERIFY(l.link.setBaudRate(BaudRate::Baud57600));
        QCOMPARE(device->lineCalls, 2);
        QCOMPARE(l.link.baudRate(), BaudRate::Baud57600);
    }

    void receivedBytesArriveInOrder()
    {
        Link l;
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.pty.send(QByteArray("\x0a\xc8\x14\x00", 4)));
        QTRY_COMPARE(l.bytes.size(), 4);
        QCOMPARE(l.bytes, QByteArray("\x0a\xc8\x14\x00", 4));
    }

    void bytesOutsideAnOpeningAreNeverDelivered()
    {
        Link l;
        QVERIFY(l.pty.send("before"));
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.pty.send("A"));
        QTRY_COMPARE(l.bytes, QByteArray("A"));

        QVERIFY(l.link.setOpen(false));
        QVERIFY(l.pty.send("while closed"));
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.pty.send("B"));
        QTRY_COMPARE(l.bytes, QByteArray("AB")); // B came after, and alone
    }

    void trickleAndBurstArriveWholeAndInOrder()
    {
        Link l;
        QVERIFY(l.link.setOpen(true));

        const int trickle = 2000;
        const int burst = 300000;
        QByteArray sent(trickle + burst, Qt::Uninitialized);
        for (int i = 0; i < sent.size(); ++i)
            sent[i] = char(i * 7 % 251);
        bool written = true;
        std::thread writer([&] {
            for (int i = 0; i < trickle; ++i) { // one byte at a time, as a slow sender writes
                written = written && l.pty.send(sent.mid(i, 1));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            written = written && l.pty.send(sent.mid(trickle)); // then as fast as the line takes it
        });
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
        QSignalSpy waiting(&l.link, &SerialLink::received);
        QVERIFY(l.link.setOpen(true));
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
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        connect(&l.link, &SerialLink::received, &loop, [&] {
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
        QVERIFY2(waiting.count() <= batchesAtMost,
                 qPrintable(QStringLiteral("%1 wakeups, at most %2").arg(waiting.count()).arg(batchesAtMost)));
    }

    void portNameChangesOnAnOpenLink()
    {
        Link l;
        PseudoTerminal other;
        QVERIFY(l.link.setOpen(true));

        QVERIFY(l.link.setPort(l.pty.name()));
        QCOMPARE(l.said, QStringList{"open"});
        QVERIFY(l.link.setPort(other.name()));
        QCOMPARE(l.said, (QStringList{"open", "close", "open"}));
        QVERIFY(other.send("b"));
        QTRY_COMPARE(l.bytes, QByteArray("b"));

        // a name that cannot be opened leaves the link closed, the name kept
        QVERIFY(!l.link.setPort(QStringLiteral("/dev/dvojstopa-none")));
        QVERIFY(l.link.errorString().startsWith("Unable to open com port"));
        QVERIFY(!l.link.isOpen());
        QCOMPARE(l.link.port(), QStringLiteral("/dev/dvojstopa-none"));
        QCOMPARE(l.said.last(), QStringLiteral("close"));
    }

    void refusedLineSettingsCloseTheDevice()
    {
        auto *device = new FaultyDevice;
        device->lineError = EINVAL;
        Link l(device);
        QCOMPARE(l.openError(), QStringLiteral("SetCommState function failed (win error code: %1)").arg(EINVAL));
        QVERIFY(!l.link.isOpen());
        QVERIFY(l.said.isEmpty());
        SerialLink other;
        QVERIFY(other.setPort(l.pty.name()));
        QVERIFY(other.setOpen(true)); // the device was really closed again
    }

    void refusedSpeedOnAnOpenLinkKeepsItOpen()
    {
        auto *device = new FaultyDevice;
        Link l(device);
        QVERIFY(l.link.setOpen(true));
        device->lineError = EINVAL;
        QVERIFY(!l.link.setBaudRate(BaudRate::Baud128000));
        QVERIFY(l.link.errorString().startsWith("SetCommState function failed"));
        QVERIFY(l.link.isOpen());
        QCOMPARE(l.link.baudRate(), BaudRate::Baud128000);
    }

    // After opening, DTR is raised and RTS dropped; a device without modem
    // lines (a pseudo-terminal) has nothing to set, and one whose line fails
    // stays open, but the opening fails without saying opened().
    void modemLinesAreSetAfterOpening_data()
    {
        QTest::addColumn<int>("dtrError");
        QTest::addColumn<int>("rtsError");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rtsTouched");
        QTest::newRow("set") << 0 << 0 << QString() << true;
        QTest::newRow("no modem lines") << ENOTTY << ENOTTY << QString() << true;
        QTest::newRow("DTR failed") << EIO << 0 << QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO) << false;
        QTest::newRow("RTS failed") << 0 << EIO << QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO) << true;
    }

    void modemLinesAreSetAfterOpening()
    {
        QFETCH(int, dtrError);
        QFETCH(int, rtsError);
        QFETCH(QString, message);
        QFETCH(bool, rtsTouched);
        auto *device = new FaultyDevice;
        device->dtrError = dtrError;
        device->rtsError = rtsError;
        Link l(device);
        QCOMPARE(l.openError(), message);
        QVERIFY(l.link.isOpen());
        QCOMPARE(l.said, message.isEmpty() ? QStringList{"open"} : QStringList());
        QCOMPARE(device->dtr, std::optional<bool>(true));
        QCOMPARE(device->rts, rtsTouched ? std::optional<bool>(false) : std::nullopt);
        QCOMPARE(l.pty.received(), QByteArray()); // the device receives nothing

        QVERIFY(l.link.setOpen(false)); // the open link closes as any other
        QVERIFY(!l.link.isOpen());
    }

    void closeThatCannotPurgeKeepsTheLinkOpen()
    {
        auto *device = new FaultyDevice;
        Link l(device);
        QVERIFY(l.link.setOpen(true));
        device->purgeError = EIO;
        QVERIFY(!l.link.setOpen(false));
        QCOMPARE(l.link.errorString(), QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO));
        QVERIFY(l.link.isOpen());
        QCOMPARE(l.said, QStringList{"open"});
        QVERIFY(l.pty.send("still"));
        QTRY_COMPARE(l.bytes, QByteArray("still"));
    }

    void vanishedDeviceClosesTheLinkAndSaysSoOnce()
    {
        Link l;
        QVERIFY(l.link.setOpen(true));
        l.pty.closeMaster();
        QTRY_VERIFY(!l.link.isOpen());
        // Nothing more comes: not while another link takes a byte either.
        Link later;
        QVERIFY(later.link.setOpen(true));
        QVERIFY(later.pty.send("x"));
        QTRY_COMPARE(later.bytes, QByteArray("x"));
        QCOMPARE(l.failureMessages(), QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        QCOMPARE(l.said, (QStringList{"open", "close"}));
    }

    void failedReadClosesTheLink()
    {
        auto *device = new FaultyDevice;
        device->readFails = true;
        Link l(device);
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.pty.send("x"));
        QTRY_VERIFY(!l.link.isOpen());
        QCOMPARE(l.failureMessages(), QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        QCOMPARE(l.said, (QStringList{"open", "close"}));
        QVERIFY(l.bytes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
