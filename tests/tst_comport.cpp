#include "FaultyDevice.h"
#include "PseudoTerminal.h"
#include "TComPort.h"

#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {
// What the component told its listener, in order.
struct Events
{
    QStringList Said;
    QStringList Errors;
    QByteArray Bytes;

    void Listen(TComPort &port)
    {
        port.OnAfterOpen = [this] { Said << "open"; };
        port.OnAfterClose = [this] { Said << "close"; };
        port.OnRxChar = [this, &port](int count) {
            Said << QStringLiteral("rx %1").arg(count);
            QByteArray buffer;
            port.ReadStr(buffer, count);
            Bytes += buffer;
        };
        port.OnError = [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                Errors << QString::fromUtf8(e.what());
            }
        };
    }
};

QString MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EComPort &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
}

class TestComPort : public QObject
{
    Q_OBJECT

private slots:
    void opensAndClosesWithOneEventEach()
    {
        PseudoTerminal pty;
        QVERIFY(pty.IsOpen());
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.SetPort(pty.Name());

        port.SetConnected(true);
        QVERIFY(port.Connected());
        port.SetConnected(true);
        port.SetConnected(false);
        QVERIFY(!port.Connected());
        port.SetConnected(false);
        QCOMPARE(events.Said, (QStringList{"open", "close"}));
        QCOMPARE(pty.Received(), QByteArray()); // it only listens
    }

    void missingDeviceGivesTheSystemCode()
    {
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.SetPort(QStringLiteral("COM1"));
        QCOMPARE(MessageOf([&] { port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOENT));
        QVERIFY(!port.Connected());
        QVERIFY(events.Said.isEmpty());
    }

    void secondOpenerIsRefused()
    {
        PseudoTerminal pty;
        TComPort first(nullptr);
        TComPort second(nullptr);
        first.SetPort(pty.Name());
        second.SetPort(pty.Name());
        first.SetConnected(true);
        QVERIFY(MessageOf([&] { second.SetConnected(true); }).startsWith("Unable to open com port (win error code: "));
        QVERIFY(!second.Connected());
        QVERIFY(first.Connected());

        first.SetConnected(false);
        second.SetConnected(true); // free again once closed
        QVERIFY(second.Connected());
    }

    void everySpeedOpens_data()
    {
        QTest::addColumn<int>("rate");
        for (int rate = brCustom; rate < BaudRateCount; ++rate)
            QTest::newRow(qPrintable(BaudRateToText(TBaudRate(rate)))) << rate;
    }

    void everySpeedOpens()
    {
        QFETCH(int, rate);
        PseudoTerminal pty;
        TComPort port(nullptr);
        port.SetPort(pty.Name());
        port.SetBaudRate(TBaudRate(rate));
        port.SetConnected(true);
        QVERIFY(port.Connected());
        port.SetBaudRate(rate == br256000 ? br110 : br256000); // and changes on the open line
        QVERIFY(port.Connected());
    }

    void receivedBytesArriveInOrderWithTheirCount()
    {
        PseudoTerminal pty;
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.SetPort(pty.Name());
        port.SetConnected(true);

        QVERIFY(pty.Send(QByteArray("\x0a\xc8\x14\x00", 4)));
        QTRY_COMPARE(events.Bytes.size(), 4);
        QCOMPARE(events.Bytes, QByteArray("\x0a\xc8\x14\x00", 4));
        QVERIFY(events.Said.contains("rx 4") || events.Said.contains("rx 1"));
    }

    void bytesOutsideAnOpeningAreNeverDelivered()
    {
        PseudoTerminal pty;
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.SetPort(pty.Name());

        QVERIFY(pty.Send("before"));
        port.SetConnected(true);
        QVERIFY(pty.Send("A"));
        QTRY_COMPARE(events.Bytes, QByteArray("A"));

        port.SetConnected(false);
        QVERIFY(pty.Send("while closed"));
        QTest::qWait(50);
        port.SetConnected(true);
        QVERIFY(pty.Send("B"));
        QTRY_COMPARE(events.Bytes, QByteArray("AB"));
    }

    void trickleAndBurstArriveWholeAndInOrder()
    {
        PseudoTerminal pty;
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.SetPort(pty.Name());
        port.SetConnected(true);

        const int trickle = 2000;
        const int burst = 300000;
        QByteArray sent(trickle + burst, Qt::Uninitialized);
        for (int i = 0; i < sent.size(); ++i)
            sent[i] = char(i * 7 % 251);
        bool written = true;
        std::thread writer([&] {
            for (int i = 0; i < trickle; ++i) { // one byte at a time, as a slow sender writes
                written = written && pty.Send(sent.mid(i, 1));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            written = written && pty.Send(sent.mid(trickle)); // then as fast as the line takes it
        });
        QTRY_COMPARE_WITH_TIMEOUT(events.Bytes.size(), sent.size(), 20000);
        writer.join();
        QVERIFY(written);
        QVERIFY(events.Bytes == sent);
    }

    void readTakesOnlyWhatIsThere()
    {
        PseudoTerminal pty;
        TComPort port(nullptr);
        QByteArray buffer;
        bool read = false;
        port.OnRxChar = [&](int count) {
            port.ReadStr(buffer, count + 10);
            read = true;
        };
        port.SetPort(pty.Name());
        port.SetConnected(true);
        QVERIFY(pty.Send("xyz"));
        QTRY_VERIFY(read);
        QCOMPARE(buffer, QByteArray("xyz"));
    }

    void portNameChangesOnAnOpenLink()
    {
        PseudoTerminal a;
        PseudoTerminal b;
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.SetPort(a.Name());
        port.SetConnected(true);

        port.SetPort(a.Name());
        QCOMPARE(events.Said, QStringList{"open"});
        port.SetPort(b.Name());
        QCOMPARE(events.Said, (QStringList{"open", "close", "open"}));
        QVERIFY(b.Send("b"));
        QTRY_COMPARE(events.Bytes, QByteArray("b"));

        // a name that cannot be opened leaves the link closed, the name kept
        QVERIFY(MessageOf([&] { port.SetPort(QStringLiteral("/dev/dvojstopa-none")); }).startsWith("Unable to open com port"));
        QVERIFY(!port.Connected());
        QCOMPARE(port.Port(), QStringLiteral("/dev/dvojstopa-none"));
        QCOMPARE(events.Said.last(), QStringLiteral("close"));
    }

    void customSpeedRunsAtTheCustomRate()
    {
        PseudoTerminal pty;
        auto *device = new FaultyDevice;
        TComPort port(nullptr, device);
        port.SetPort(pty.Name());
        port.SetBaudRate(brCustom);
        QCOMPARE(port.CustomBaudRate, 9600);
        QCOMPARE(BaudRateBits(brCustom, port.CustomBaudRate), 9600);
        port.SetConnected(true);
        QCOMPARE(device->LineCalls, 1);

        port.SetBaudRate(br115200); // set at once on the open line
        QCOMPARE(device->LineCalls, 2);
        port.SetConnected(false);
        port.SetBaudRate(br57600); // only kept on a closed one
        QCOMPARE(device->LineCalls, 2);
    }

    void refusedLineSettingsCloseTheDevice()
    {
        PseudoTerminal pty;
        auto *device = new FaultyDevice;
        device->LineError = EINVAL;
        TComPort port(nullptr, device);
        Events events;
        events.Listen(port);
        port.SetPort(pty.Name());

        QCOMPARE(MessageOf([&] { port.SetConnected(true); }),
                 QStringLiteral("SetCommState function failed (win error code: %1)").arg(EINVAL));
        QVERIFY(!port.Connected());
        QVERIFY(events.Said.isEmpty());
        TComPort other(nullptr);
        other.SetPort(pty.Name());
        other.SetConnected(true); // the device was really closed again
        QVERIFY(other.Connected());
    }

    void refusedSpeedOnAnOpenLinkKeepsItOpen()
    {
        PseudoTerminal pty;
        auto *device = new FaultyDevice;
        TComPort port(nullptr, device);
        port.SetPort(pty.Name());
        port.SetConnected(true);
        device->LineError = EINVAL;
        QVERIFY(MessageOf([&] { port.SetBaudRate(br128000); }).startsWith("SetCommState function failed"));
        QVERIFY(port.Connected());
        QCOMPARE(port.BaudRate(), br128000);
    }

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
        PseudoTerminal pty;
        auto *device = new FaultyDevice;
        device->DtrError = dtrError;
        TComPort port(nullptr, device);
        port.SetPort(pty.Name());
        port.SetConnected(true);
        QCOMPARE(MessageOf([&] { port.SetDTR(true); }), message);
        QCOMPARE(MessageOf([&] { port.SetRTS(false); }), QString()); // a pseudo-terminal has none
    }

    void closeThatCannotPurgeKeepsTheLinkOpen()
    {
        PseudoTerminal pty;
        auto *device = new FaultyDevice;
        TComPort port(nullptr, device);
        Events events;
        events.Listen(port);
        port.SetPort(pty.Name());
        port.SetConnected(true);
        device->PurgeError = EIO;
        QCOMPARE(MessageOf([&] { port.SetConnected(false); }),
                 QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO));
        QVERIFY(port.Connected());
        QCOMPARE(events.Said, QStringList{"open"});
        QVERIFY(pty.Send("still"));
        QTRY_COMPARE(events.Bytes, QByteArray("still"));
    }

    void vanishedDeviceClosesTheLinkAndSaysSoOnce()
    {
        PseudoTerminal pty;
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.SetPort(pty.Name());
        port.SetConnected(true);

        pty.CloseMaster();
        QTRY_VERIFY(!port.Connected());
        QTest::qWait(300); // nothing more may come
        QCOMPARE(events.Errors, QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        QCOMPARE(events.Said, (QStringList{"open", "close"}));
    }

    void failingReceiveHandlerClosesTheLink()
    {
        PseudoTerminal pty;
        TComPort port(nullptr);
        Events events;
        events.Listen(port);
        port.OnRxChar = [](int) { throw std::runtime_error("handler failed"); };
        port.SetPort(pty.Name());
        port.SetConnected(true);
        QVERIFY(pty.Send("x"));
        QTRY_VERIFY(!port.Connected());
        QCOMPARE(events.Errors, QStringList{"handler failed"});
    }
};

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
