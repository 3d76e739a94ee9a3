// SPDX-License-Identifier: GPL-3.0-or-later
// The serial link on the system's serial device, on a real terminal: the
// slave side of a pseudo-terminal.
#include "FaultyDevice.h"
#include "LineSettings.h"
#include "PseudoTerminal.h"
#include "QtSerialDevice.h"
#include "SerialLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <climits>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {
// A serial link on one end of a pseudo-terminal, with what it said in order
// and every byte it handed on.
struct Link : SerialLinkListener
{
    PseudoTerminal pty;
    std::unique_ptr<SerialDevice> device;
    SerialLink link;
    QStringList said; // "open", "close", "rx N"
    QStringList failures;
    QByteArray bytes;
    std::function<void()> onReceived;

    explicit Link(std::unique_ptr<SerialDevice> serialDevice = std::make_unique<QtSerialDevice>())
        : device(std::move(serialDevice))
        , link(*device, *this)
    {
        link.setPort(pty.name().toStdString());
    }

    void linkOpened() override { said << "open"; }
    void linkClosed() override { said << "close"; }
    void bytesReceived(const uint8_t *data, size_t size) override
    {
        said << QStringLiteral("rx %1").arg(size);
        bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
        if (onReceived)
            onReceived();
    }
    void linkFailed(const std::string &message) override { failures << QString::fromStdString(message); }

    // Why opening failed, or an empty text when it opened.
    QString openError() { return link.setOpen(true) ? QString() : errorString(); }
    QString errorString() const { return QString::fromStdString(link.errorString()); }
};

// The device of a link, which records what it is asked and fails what it is told to.
FaultyDevice &faulty(Link &l)
{
    return static_cast<FaultyDevice &>(*l.device);
}

std::unique_ptr<SerialDevice> newFaultyDevice()
{
    return std::make_unique<FaultyDevice>();
}

// A link of its own, that is, another opener of the same port.
struct Opener : SerialLinkListener
{
    QtSerialDevice device;
    SerialLink link{device, *this};

    explicit Opener(const QString &port) { link.setPort(port.toStdString()); }
    void linkOpened() override {}
    void linkClosed() override {}
    void bytesReceived(const uint8_t *, size_t) override {}
    void linkFailed(const std::string &) override {}
};
}

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void opensAndClosesWithOneNoticeEach()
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

    // The line as the system holds it: raw, 8 data bits, no parity, 1 stop
    // bit, no flow control, at the speed asked for, also one of no B constant.
    void lineIsRawEightNoneOneAtTheSpeedAsked_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bitsPerSecond");
        QTest::newRow("Custom") << int(BaudRate::Custom) << 9600;
        QTest::newRow("110") << int(BaudRate::Baud110) << 110;
        QTest::newRow("14400") << int(BaudRate::Baud14400) << 14400;
        QTest::newRow("56000") << int(BaudRate::Baud56000) << 56000;
        QTest::newRow("115200") << int(BaudRate::Baud115200) << 115200;
        QTest::newRow("256000") << int(BaudRate::Baud256000) << 256000;
    }

    void lineIsRawEightNoneOneAtTheSpeedAsked()
    {
        QFETCH(int, rate);
        QFETCH(int, bitsPerSecond);
        Link l;
        QVERIFY(l.link.setBaudRate(BaudRate::Baud300));
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.link.setBaudRate(BaudRate(rate))); // on the open line
        const LineSettings line = LineSettings::of(l.pty.slaveDescriptor());
        QVERIFY(line.known);
        QCOMPARE(line.outputSpeed, uint32_t(bitsPerSecond));
        QCOMPARE(line.inputSpeed, uint32_t(bitsPerSecond));
        QVERIFY(line.eightDataBits);
        QVERIFY(!line.parity);
        QVERIFY(!line.twoStopBits);
        QVERIFY(!line.hardwareFlowControl);
        QVERIFY(!line.softwareFlowControl);
        QVERIFY(line.raw);
    }

    // A pseudo-terminal has no modem lines: there is nothing to set, and
    // that is no failure.
    void deviceWithoutModemLinesTakesThemWithoutFailing()
    {
        PseudoTerminal pty;
        QtSerialDevice device;
        QVERIFY(device.open(pty.name().toStdString()));
        QVERIFY(device.setDtr(true));
        QVERIFY(device.setRts(false));
        device.close();
    }

    void portThatIsNoSerialDeviceGivesTheSystemCode_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << "COM1" << ENOENT;
        QTest::newRow("no name") << "" << ENOENT;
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
        l.link.setPort(port.toStdString());
        QCOMPARE(l.openError(), QStringLiteral("Unable to open com port (win error code: %1)").arg(code));
        QVERIFY(!l.link.isOpen());
        QVERIFY(l.said.isEmpty());
    }

    void secondOpenerIsRefused()
    {
        Link first;
        Opener second(first.pty.name());
        QVERIFY(first.link.setOpen(true));
        QVERIFY(!second.link.setOpen(true));
        QCOMPARE(QString::fromStdString(second.link.errorString()),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(EBUSY));
        QVERIFY(!second.link.isOpen());
        QVERIFY(first.link.isOpen());

        QVERIFY(first.link.setOpen(false));
        QVERIFY(second.link.setOpen(true)); // free again once closed
        QVERIFY(second.link.isOpen());
    }

    // Another program that locks the device (flock) holds the port: "device
    // busy", and the port is free again once it lets go.
    void portLockedByAnotherProgramIsBusy()
    {
        Link l;
        const int other = ::open(QFile::encodeName(l.pty.name()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        QCOMPARE(l.openError(), QStringLiteral("Unable to open com port (win error code: %1)").arg(EBUSY));
        ::close(other);
        QVERIFY(l.link.setOpen(true));
    }

    // A program that reads the port without any lock (a terminal left open
    // on it) takes a share of the bytes: a wakeup that finds them gone is no
    // failure, and the link stays open and takes what it gets.
    void otherReaderWithoutALockLeavesTheLinkOpen()
    {
        Link l;
        QVERIFY(l.link.setOpen(true));
        std::atomic<bool> stop{false};
        std::atomic<int> stolen{0};
        const int other = l.pty.slaveDescriptor(); // already open: no lock refuses it
        std::thread reader([&] {
            char chunk[64];
            while (!stop) {
                pollfd line{other, POLLIN, 0};
                if (::poll(&line, 1, 10) == 1 && (line.revents & POLLIN)) {
                    const ssize_t n = ::read(other, chunk, sizeof chunk);
                    if (n > 0)
                        stolen += int(n);
                    // A breath after each take, so that the link gets a
                    // share too and does not lose every race.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        // Byte by byte, so that the two readers race for many of them.
        for (int i = 0; i < 2000 && (stolen == 0 || l.bytes.isEmpty() || i < 400); ++i) {
            QVERIFY(l.pty.send(QByteArray(1, char(i & 0x7f))));
            if (i % 20 == 0)
                QTest::qWait(1);
        }
        QTest::qWait(50);
        stop = true;
        reader.join();
        QVERIFY2(stolen > 0, "the other reader took nothing: no race to test");
        QVERIFY(!l.bytes.isEmpty());
        QVERIFY2(l.failures.isEmpty(), qPrintable(l.failures.join('\n')));
        QVERIFY(l.link.isOpen());
        QVERIFY(l.pty.send("z")); // and it goes on reading
        QTRY_VERIFY(l.bytes.endsWith('z') || !l.link.isOpen());
        QVERIFY(l.link.isOpen());
    }

    // A program that keeps to lock files holds the port: "device busy";
    // and while the link holds it, its own lock file says so, until the
    // link closes, also for a line that hung up.
    void portInALockFileIsHeld()
    {
        QTemporaryDir locks;
        auto device = std::make_unique<QtSerialDevice>(std::vector<std::string>{locks.path().toStdString()});
        QtSerialDevice &serial = *device;
        Link l(std::move(device));
        const QString lockPath = locks.filePath("LCK.." + l.pty.name().mid(5).replace('/', '_'));
        const QByteArray held = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
        {
            QFile other(lockPath);
            QVERIFY(other.open(QIODevice::WriteOnly) && other.write(held) == held.size());
        }
        QCOMPARE(l.openError(), QStringLiteral("Unable to open com port (win error code: %1)").arg(EBUSY));
        QVERIFY(l.said.isEmpty());

        QVERIFY(QFile::remove(lockPath));
        QVERIFY(l.link.setOpen(true));
        QCOMPARE(QString::fromStdString(serial.lockFilePath()), lockPath);
        QVERIFY(QFile::exists(lockPath));
        l.pty.closeMaster();
        QTRY_VERIFY(!l.link.isOpen());
        QVERIFY(!QFile::exists(lockPath));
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

    // What reached the system before the close is taken in; a pause of the
    // reading holds such bytes back for up to SerialDevice::ReadPauseMs.
    void closeTakesInWhatTheSystemHolds()
    {
        Link l;
        QVERIFY(l.link.setOpen(true));
        QVERIFY(l.pty.send(QByteArray("\x01\x02\x83", 3))); // no event loop runs from here on
        QVERIFY(l.link.setOpen(false));
        QCOMPARE(l.bytes, QByteArray("\x01\x02\x83", 3));
        QCOMPARE(l.said, (QStringList{"open", "rx 3", "close"}));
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
        // SerialDevice::ReadPauseMs.
        Link l;
        int batches = 0;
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
        l.onReceived = [&] {
            ++batches;
            if (l.bytes.size() >= bytes)
                loop.quit();
        };
        loop.exec();
        writer.join();
        QVERIFY(written);
        QCOMPARE(l.bytes.size(), bytes);
        // One batch a pause, with room for timers that fire late; a slow
        // machine stretches the trickle and the allowance with it.
        const qint64 batchesAtMost = trickle.elapsed() * 3 / 2 / SerialDevice::ReadPauseMs + 5;
        QVERIFY2(batches <= batchesAtMost, qPrintable(QStringLiteral("%1 wakeups, at most %2").arg(batches).arg(batchesAtMost)));
    }

    void portNameChangesOnAnOpenLink()
    {
        Link l;
        PseudoTerminal other;
        QVERIFY(l.link.setOpen(true));

        QVERIFY(l.link.setPort(l.pty.name().toStdString()));
        QCOMPARE(l.said, QStringList{"open"});
        QVERIFY(l.link.setPort(other.name().toStdString()));
        QCOMPARE(l.said, (QStringList{"open", "close", "open"}));
        QVERIFY(other.send("b"));
        QTRY_COMPARE(l.bytes, QByteArray("b"));

        // a name that cannot be opened leaves the link closed, the name kept
        QVERIFY(!l.link.setPort("/dev/dvojstopa-none"));
        QVERIFY(l.errorString().startsWith("Unable to open com port"));
        QVERIFY(!l.link.isOpen());
        QCOMPARE(l.link.port(), std::string("/dev/dvojstopa-none"));
        QCOMPARE(l.said.last(), QStringLiteral("close"));
    }

    // A step that fails after the device opened closes it again: another
    // opener gets the port at once.
    void failedStepReleasesTheDevice_data()
    {
        QTest::addColumn<int>("lineError");
        QTest::addColumn<int>("dtrError");
        QTest::addColumn<int>("rtsError");
        QTest::addColumn<QString>("message");
        QTest::newRow("line settings") << EINVAL << 0 << 0 << QStringLiteral("SetCommState function failed (win error code: %1)").arg(EINVAL);
        QTest::newRow("DTR") << 0 << EIO << 0 << QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO);
        QTest::newRow("RTS") << 0 << 0 << EIO << QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO);
    }

    void failedStepReleasesTheDevice()
    {
        QFETCH(int, lineError);
        QFETCH(int, dtrError);
        QFETCH(int, rtsError);
        QFETCH(QString, message);
        Link l(newFaultyDevice());
        faulty(l).lineError = lineError;
        faulty(l).dtrError = dtrError;
        faulty(l).rtsError = rtsError;
        QCOMPARE(l.openError(), message);
        QVERIFY(!l.link.isOpen());
        QVERIFY(l.said.isEmpty());
        Opener other(l.pty.name());
        QVERIFY(other.link.setOpen(true)); // the device was really closed again
    }

    void closeThatCannotPurgeStillReleasesTheDevice()
    {
        Link l(newFaultyDevice());
        QVERIFY(l.link.setOpen(true));
        faulty(l).purgeError = EIO;
        QVERIFY(!l.link.setOpen(false));
        QCOMPARE(l.errorString(), QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO));
        QVERIFY(!l.link.isOpen());
        QCOMPARE(l.said, (QStringList{"open", "close"}));
        Opener other(l.pty.name());
        QVERIFY(other.link.setOpen(true));
    }

    // A line that hung up refuses the purge: the close says so, and the link
    // is closed all the same, with no failure left to come.
    void closeOfAHungUpLineSaysWhyAndCloses()
    {
        Link l;
        QVERIFY(l.link.setOpen(true));
        l.pty.closeMaster();
        QVERIFY(!l.link.setOpen(false));
        QCOMPARE(l.errorString(), QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO));
        QVERIFY(!l.link.isOpen());
        QCoreApplication::processEvents(); // whatever the event loop still had for it
        QCOMPARE(l.said, (QStringList{"open", "close"}));
        QVERIFY(l.failures.isEmpty());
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
        QCOMPARE(l.failures, QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        QCOMPARE(l.said, (QStringList{"open", "close"}));
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
