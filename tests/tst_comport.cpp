/*
 * Drives the serial port component against real pseudo-terminals. A Link joins one terminal, one
 * port and an Events recorder; a test opens the port, sends bytes or breaks something at the far
 * end, and then checks what the listener was told and in which order. Received data is waited for
 * with the QTRY macros, which keep the event loop running, so comparing at once would come too
 * early. Where a system call has to fail, the test passes in a FaultyDevice with a chosen errno
 * value, and the expected message ends with that number.
 */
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
        // One entry in Said per call, but the data itself is joined in Bytes, so a test can check
        // content without depending on how the bytes were split: "still" may come as one "rx 5" or
        // as several smaller counts.
        port.OnRxChar = [this, &port](int count) {
            Said << QStringLiteral("rx %1").arg(count);
            QByteArray buffer;
            port.ReadStr(buffer, count);
            Bytes += buffer;
        };
        // An exception_ptr cannot be inspected directly, so it is rethrown here to get at its
        // text.
        port.OnError = [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                Errors << QString::fromUtf8(e.what());
            }
        };
    }
};

// A port component listening on one end of a pseudo-terminal.
struct Link
{
    // Declared before Port so that it is destroyed after it: the port goes while its terminal
    // still exists.
    PseudoTerminal Pty;
    TComPort Port;
    Events Heard;

    // The tests never delete a device they pass here, and they use their own pointer to it only
    // while the Link lives.
    explicit Link(TSerialDevice *device = nullptr)
        : Port(nullptr, device)
    {
        Heard.Listen(Port);
        Port.SetPort(Pty.Name());
    }
};

// Gives the text of an EComPort, or an empty string if the action did not throw, so comparing with
// QString() means "succeeded". Other exception types pass through and fail the test.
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
        Link link;
        QVERIFY(link.Pty.IsOpen());
        link.Port.SetConnected(true);
        QVERIFY(link.Port.Connected());
        // Repeating the current state, here and in the second closing below, must do nothing: four
        // calls leave just two events.
        link.Port.SetConnected(true);
        link.Port.SetConnected(false);
        QVERIFY(!link.Port.Connected());
        link.Port.SetConnected(false);
        QCOMPARE(link.Heard.Said, (QStringList{"open", "close"}));
        QCOMPARE(link.Pty.Received(), QByteArray()); // it only listens
    }

    void missingDeviceGivesTheSystemCode()
    {
        Link link;
        link.Port.SetPort(QStringLiteral("COM1"));
        QCOMPARE(MessageOf([&] { link.Port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOENT));
        QVERIFY(!link.Port.Connected());
        QVERIFY(link.Heard.Said.isEmpty());
    }

    void secondOpenerIsRefused()
    {
        Link first;
        TComPort second(nullptr);
        // Both ports name the same terminal, so the second open can only fail because the first
        // port holds it.
        second.SetPort(first.Pty.Name());
        first.Port.SetConnected(true);
        QVERIFY(MessageOf([&] { second.SetConnected(true); }).startsWith("Unable to open com port (win error code: "));
        QVERIFY(!second.Connected());
        QVERIFY(first.Port.Connected());

        first.Port.SetConnected(false);
        second.SetConnected(true); // free again once closed
        QVERIFY(second.Connected());
    }

    void everySpeedOpens_data()
    {
        QTest::addColumn<int>("rate");
        // Walks the enumeration as plain integers, which relies on its values running without gaps
        // from brCustom up to BaudRateCount.
        for (int rate = brCustom; rate < BaudRateCount; ++rate)
            QTest::newRow(qPrintable(BaudRateToText(TBaudRate(rate)))) << rate;
    }

    void everySpeedOpens()
    {
        QFETCH(int, rate);
        Link link;
        link.Port.SetBaudRate(TBaudRate(rate));
        link.Port.SetConnected(true);
        QVERIFY(link.Port.Connected());
        // The br256000 row switches to br110 instead, so the change is to a different speed in
        // every row.
        link.Port.SetBaudRate(rate == br256000 ? br110 : br256000); // and changes on the open line
        QVERIFY(link.Port.Connected());
    }

    void receivedBytesArriveInOrderWithTheirCount()
    {
        Link link;
        link.Port.SetConnected(true);
        // The length is given because the last byte is zero: built as a C string, the array would
        // end after three bytes.
        QVERIFY(link.Pty.Send(QByteArray("\x0a\xc8\x14\x00", 4)));
        QTRY_COMPARE(link.Heard.Bytes.size(), 4);
        QCOMPARE(link.Heard.Bytes, QByteArray("\x0a\xc8\x14\x00", 4));
        QVERIFY(link.Heard.Said.contains("rx 4") || link.Heard.Said.contains("rx 1"));
    }

    void bytesOutsideAnOpeningAreNeverDelivered()
    {
        Link link;
        QVERIFY(link.Pty.Send("before"));
        link.Port.SetConnected(true);
        QVERIFY(link.Pty.Send("A"));
        // Compares everything heard so far, so any part of "before" delivered after opening would
        // make this fail.
        QTRY_COMPARE(link.Heard.Bytes, QByteArray("A"));

        link.Port.SetConnected(false);
        QVERIFY(link.Pty.Send("while closed"));
        // Gives the bytes time to arrive while the port is closed; without the pause they might
        // come in after the reopening and count as new.
        QTest::qWait(50);
        link.Port.SetConnected(true);
        QVERIFY(link.Pty.Send("B"));
        QTRY_COMPARE(link.Heard.Bytes, QByteArray("AB"));
    }

    void trickleAndBurstArriveWholeAndInOrder()
    {
        Link link;
        link.Port.SetConnected(true);

        const int trickle = 2000;
        const int burst = 300000;
        QByteArray sent(trickle + burst, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, a prime, so a lost or swapped block of a usual
        // buffer size shifts it and shows up in the comparison.
        for (int i = 0; i < sent.size(); ++i)
            sent[i] = char(i * 7 % 251);
        bool written = true;
        // Sending needs its own thread: this one has to keep running the event loop to empty the
        // line, or a burst of 300000 bytes would fill it and block the sender.
        std::thread writer([&] {
            for (int i = 0; i < trickle; ++i) { // one byte at a time, as a slow sender writes
                written = written && link.Pty.Send(sent.mid(i, 1));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            written = written && link.Pty.Send(sent.mid(trickle)); // then as fast as the line takes it
        });
        QTRY_COMPARE_WITH_TIMEOUT(link.Heard.Bytes.size(), sent.size(), 20000);
        // The writer alone touches the flag until it has ended, so the join must come before the
        // flag is read.
        writer.join();
        QVERIFY(written);
        QVERIFY(link.Heard.Bytes == sent);
    }

    void readTakesOnlyWhatIsThere()
    {
        Link link;
        QByteArray buffer;
        bool read = false;
        link.Port.OnRxChar = [&](int count) {
            // Asks for more than was announced, 13 bytes when three are waiting; the buffer must
            // come back cut to what was read, without waiting for the rest.
            link.Port.ReadStr(buffer, count + 10);
            read = true;
        };
        link.Port.SetConnected(true);
        QVERIFY(link.Pty.Send("xyz"));
        QTRY_VERIFY(read);
        QCOMPARE(buffer, QByteArray("xyz"));
    }

    void portNameChangesOnAnOpenLink()
    {
        Link link;
        PseudoTerminal other;
        link.Port.SetConnected(true);

        link.Port.SetPort(link.Pty.Name());
        QCOMPARE(link.Heard.Said, QStringList{"open"});
        // The same name above left the link alone; a different one closes the old device and opens
        // the new one within this call.
        link.Port.SetPort(other.Name());
        QCOMPARE(link.Heard.Said, (QStringList{"open", "close", "open"}));
        QVERIFY(other.Send("b"));
        QTRY_COMPARE(link.Heard.Bytes, QByteArray("b"));

        // a name that cannot be opened leaves the link closed, the name kept
        QVERIFY(MessageOf([&] { link.Port.SetPort(QStringLiteral("/dev/dvojstopa-none")); }).startsWith("Unable to open com port"));
        QVERIFY(!link.Port.Connected());
        QCOMPARE(link.Port.Port(), QStringLiteral("/dev/dvojstopa-none"));
        QCOMPARE(link.Heard.Said.last(), QStringLiteral("close"));
    }

    void customSpeedRunsAtTheCustomRate()
    {
        auto *device = new FaultyDevice;
        Link link(device);
        link.Port.SetBaudRate(brCustom);
        QCOMPARE(link.Port.CustomBaudRate, 9600);
        QCOMPARE(BaudRateBits(brCustom, link.Port.CustomBaudRate), 9600);
        link.Port.SetConnected(true);
        // LineCalls counts the settings that reach the device, and opening accounts for the first.
        QCOMPARE(device->LineCalls, 1);

        link.Port.SetBaudRate(br115200); // set at once on the open line
        QCOMPARE(device->LineCalls, 2);
        link.Port.SetConnected(false);
        link.Port.SetBaudRate(br57600); // only kept on a closed one
        QCOMPARE(device->LineCalls, 2);
    }

    void refusedLineSettingsCloseTheDevice()
    {
        auto *device = new FaultyDevice;
        device->LineError = EINVAL;
        Link link(device);
        QCOMPARE(MessageOf([&] { link.Port.SetConnected(true); }),
                 QStringLiteral("SetCommState function failed (win error code: %1)").arg(EINVAL));
        QVERIFY(!link.Port.Connected());
        QVERIFY(link.Heard.Said.isEmpty());
        // A second port serves as the probe: an open port keeps others out, so this opening
        // succeeds only if the failed one released the terminal.
        TComPort other(nullptr);
        other.SetPort(link.Pty.Name());
        other.SetConnected(true); // the device was really closed again
        QVERIFY(other.Connected());
    }

    void refusedSpeedOnAnOpenLinkKeepsItOpen()
    {
        auto *device = new FaultyDevice;
        Link link(device);
        link.Port.SetConnected(true);
        // Set only after opening, which would otherwise fail on the same error.
        device->LineError = EINVAL;
        QVERIFY(MessageOf([&] { link.Port.SetBaudRate(br128000); }).startsWith("SetCommState function failed"));
        QVERIFY(link.Port.Connected());
        // The refused speed stays as the property's value; it is not rolled back to the one in
        // use.
        QCOMPARE(link.Port.BaudRate(), br128000);
    }

    void modemLinesFailOnlyWhereTheyExist_data()
    {
        QTest::addColumn<int>("dtrError");
        QTest::addColumn<QString>("message");
        // ENOTTY is how a device without modem lines answers, and it is passed over in silence; a
        // real failure such as EIO is reported.
        QTest::newRow("no modem lines") << ENOTTY << QString();
        QTest::newRow("line failed") << EIO << QStringLiteral("EscapeCommFunction function failed (win error code: %1)").arg(EIO);
    }

    void modemLinesFailOnlyWhereTheyExist()
    {
        QFETCH(int, dtrError);
        QFETCH(QString, message);
        auto *device = new FaultyDevice;
        device->DtrError = dtrError;
        Link link(device);
        link.Port.SetConnected(true);
        QCOMPARE(MessageOf([&] { link.Port.SetDTR(true); }), message);
        QCOMPARE(MessageOf([&] { link.Port.SetRTS(false); }), QString()); // a pseudo-terminal has none
    }

    void closeThatCannotPurgeKeepsTheLinkOpen()
    {
        auto *device = new FaultyDevice;
        Link link(device);
        link.Port.SetConnected(true);
        // The failing purge stops the close before the device is let go, so there is no "close"
        // event and data sent afterwards still arrives.
        device->PurgeError = EIO;
        QCOMPARE(MessageOf([&] { link.Port.SetConnected(false); }),
                 QStringLiteral("PurgeComm function failed (win error code: %1)").arg(EIO));
        QVERIFY(link.Port.Connected());
        QCOMPARE(link.Heard.Said, QStringList{"open"});
        QVERIFY(link.Pty.Send("still"));
        QTRY_COMPARE(link.Heard.Bytes, QByteArray("still"));
    }

    void vanishedDeviceClosesTheLinkAndSaysSoOnce()
    {
        Link link;
        link.Port.SetConnected(true);
        // With the other end gone, reading the terminal fails with EIO; the port must then close
        // by itself, with no call to SetConnected.
        link.Pty.CloseMaster();
        QTRY_VERIFY(!link.Port.Connected());
        QTest::qWait(300); // nothing more may come
        QCOMPARE(link.Heard.Errors, QStringList{QStringLiteral("ReadFile function failed (win error code: %1)").arg(EIO)});
        QCOMPARE(link.Heard.Said, (QStringList{"open", "close"}));
    }

    void failingReceiveHandlerClosesTheLink()
    {
        Link link;
        // Replaces the handler that Link installed. An exception leaving it must not escape into
        // the event loop: it goes to OnError and the port closes.
        link.Port.OnRxChar = [](int) { throw std::runtime_error("handler failed"); };
        link.Port.SetConnected(true);
        QVERIFY(link.Pty.Send("x"));
        QTRY_VERIFY(!link.Port.Connected());
        QCOMPARE(link.Heard.Errors, QStringList{"handler failed"});
    }
};

// The tests need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
