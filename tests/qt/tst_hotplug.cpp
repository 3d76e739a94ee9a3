// SPDX-License-Identifier: GPL-3.0-or-later
// Serial adapters plugged in and pulled out while the window runs, in a
// udev test bed (umockdev): a USB device with its ids and serial number in
// sysfs and a terminal under it, whose /dev node is a pseudo-terminal. The
// program's own udev watch and listing run here, and its serial device
// opens the node. Run under umockdev-wrapper.
#include "ErrorRecorder.h"
#include "LinkIndicator.h"
#include "MainWindow.h"
#include "PortSelector.h"
#include "PortWatch.h"
#include "QtSerialDevice.h"
#include "SessionDriver.h"
#include "SettingsFile.h"
#include "WindowTexts.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
// GLib names a member as Qt names a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

namespace {
const QString Port = QStringLiteral("/dev/ttyUSB0");

// The system's serial device, its DTR settings counted.
class CountingDevice : public QtSerialDevice
{
public:
    explicit CountingDevice(std::vector<std::string> lockFolders, int &dtrRaised)
        : QtSerialDevice(std::move(lockFolders))
        , m_dtrRaised(dtrRaised)
    {
    }
    bool setDtr(bool on) override
    {
        m_dtrRaised += on;
        return QtSerialDevice::setDtr(on);
    }

private:
    int &m_dtrRaised;
};

// The bed's /dev node answers a terminal's requests as the terminal behind
// it does (umockdev answers none by itself); a pseudo-terminal has no
// modem lines.
gboolean passToTerminal(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMGET || request == TIOCMSET) {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }
    int code = 0;
    const int result = umockdev_ioctl_client_execute(client, &code, nullptr);
    umockdev_ioctl_client_complete(client, result, code);
    return TRUE;
}

struct TestbedFree
{
    void operator()(UMockdevTestbed *testbed) const { g_object_unref(testbed); }
};
}

class TestHotplug : public QObject
{
    Q_OBJECT

    std::unique_ptr<UMockdevTestbed, TestbedFree> testbed;
    QTemporaryDir dir;
    std::unique_ptr<ErrorRecorder> errors;
    std::unique_ptr<PortWatch> watch;
    std::unique_ptr<SessionDriver> session;
    std::unique_ptr<MainWindow> window;
    int dtrRaised = 0;

    // A USB adapter with serial number serial, its terminal ttyUSB0. The
    // bed makes the node's pseudo-terminal once (it cannot make a node of
    // the same name again): a later adapter finds it there.
    bool nodeMade = false;
    void plugIn(const char *serial)
    {
        QByteArray description = QByteArray("P: /devices/pci0000:00/usb1/1-1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                                            "A: idVendor=0403\nA: idProduct=6001\nA: serial=")
            + serial
            + "\nA: product=FT232R USB UART\nA: manufacturer=FTDI\n\n"
              "P: /devices/pci0000:00/usb1/1-1/1-1:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
              "P: /devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyUSB0\n";
        if (!nodeMade)
            description += "N: ttyUSB0\nA: dev=188:0\n";
        description += "\n";
        nodeMade = true;
        GError *error = nullptr;
        QVERIFY(umockdev_testbed_add_from_string(testbed.get(), description.constData(), &error));
        UMockdevIoctlBase *terminal = umockdev_ioctl_base_new();
        g_signal_connect(terminal, "handle-ioctl", G_CALLBACK(passToTerminal), nullptr);
        QVERIFY(umockdev_testbed_attach_ioctl(testbed.get(), "/dev/ttyUSB0", terminal, &error));
        g_object_unref(terminal);
    }
    // The adapter goes: udev hears it, and sysfs has it no more.
    void pullOut()
    {
        const std::unique_ptr<gchar, decltype(&g_free)> sysDir(umockdev_testbed_get_sys_dir(testbed.get()), &g_free);
        const QString sys = QString::fromUtf8(sysDir.get());
        umockdev_testbed_uevent(testbed.get(), "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", "remove");
        umockdev_testbed_detach_ioctl(testbed.get(), "/dev/ttyUSB0", nullptr);
        QVERIFY(QDir(sys + "/devices/pci0000:00").removeRecursively());
        QFile::remove(sys + "/class/tty/ttyUSB0");
        QFile::remove(sys + "/bus/usb/devices/1-1");
        QFile::remove(sys + "/bus/usb/devices/1-1:1.0");
    }
    // With reconnect on, adapter A1 plugged in, opened and pulled out: the
    // link waits for it.
    void openThenLose()
    {
        start(true);
        plugIn("A1");
        QTRY_COMPARE(listed(), QStringList{Port});
        button()->click();
        QCOMPARE(state(), Session::LinkState::Open);
        pullOut();
        QTRY_COMPARE(state(), Session::LinkState::Waiting);
    }
    // Bytes from the adapter to the program.
    bool send(const QByteArray &bytes)
    {
        const int device = umockdev_testbed_get_dev_fd(testbed.get(), "/dev/ttyUSB0");
        return device >= 0 && ::write(device, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    QStringList listed() const
    {
        auto *selector = window->findChild<PortSelector *>(QStringLiteral("portSelector"));
        QStringList entries;
        for (int i = 0; i < selector->count(); ++i)
            entries << selector->itemText(i);
        return entries;
    }
    QPushButton *button() const { return window->findChild<QPushButton *>(QStringLiteral("connectButton")); }
    Session::LinkState state() const { return session->linkState(); }
    int64_t received() const { return session->history().ring(1).count(); }

    void start(bool reconnect)
    {
        QFile::remove(dir.filePath(QLatin1String(LinkSettings::FileName)));
        QVERIFY(SettingsFile::write(dir.filePath(QLatin1String(LinkSettings::FileName)), Port, BaudRate::Baud115200));
        errors = std::make_unique<ErrorRecorder>();
        watch = std::make_unique<PortWatch>();
        QVERIFY2(watch->isWatching(), qPrintable(QString::number(watch->errorCode())));
        session = std::make_unique<SessionDriver>(SessionDriver::Environment{
            dir.filePath(QLatin1String(LinkSettings::FileName)),
            std::make_unique<CountingDevice>(std::vector<std::string>{dir.path().toStdString()}, dtrRaised),
            [this] { return watch->list(); }});
        connect(watch.get(), &PortWatch::changed, session.get(), &SessionDriver::systemPortsChanged);
        window = std::make_unique<MainWindow>(session.get());
        window->show();
        if (reconnect)
            window->findChild<QCheckBox *>(QStringLiteral("reconnectBox"))->click();
        QCOMPARE(session->reconnects(), reconnect);
    }

private slots:
    void init()
    {
        QVERIFY2(qEnvironmentVariableIsSet("LD_PRELOAD"), "run under umockdev-wrapper");
        testbed.reset(umockdev_testbed_new());
        nodeMade = false;
        dtrRaised = 0;
    }
    void cleanup()
    {
        window.reset();
        session.reset();
        watch.reset();
        errors.reset();
        testbed.reset();
    }

    // Plugged in after the start: listed at once, opened, its bytes shown;
    // pulled out while open: closed at once, with one box or, with the
    // reconnect on, waiting; back: opened again, the gap marked.
    void anAdapterComesAndGoes_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnect off") << false;
        QTest::newRow("reconnect on") << true;
    }
    void anAdapterComesAndGoes()
    {
        QFETCH(bool, reconnect);
        start(reconnect);
        QCOMPARE(listed(), QStringList{});
        plugIn("A1");
        QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList{Port}, 500);
        button()->click();
        QVERIFY2(state() == Session::LinkState::Open, qPrintable(errors->shown.join('\n')));
        QCOMPARE(dtrRaised, 1);
        QVERIFY(send("\x01\x02\x03"));
        QTRY_COMPARE(received(), int64_t(3));

        pullOut();
        QTRY_VERIFY(state() != Session::LinkState::Open);
        QCOMPARE(listed(), QStringList{Port + QString::fromUtf8(WindowTexts::AbsentPortMark)});
        if (!reconnect) {
            QCOMPARE(state(), Session::LinkState::Closed);
            QCOMPARE(errors->shown, QStringList{QString::fromStdString(WindowTexts::portGoneText(Port.toStdString()))});
            QCOMPARE(button()->text(), QString::fromUtf8(WindowTexts::Connect));
            plugIn("A1");
            QTRY_COMPARE(listed(), QStringList{Port});
            QTest::qWait(Session::ReconnectRetryMs * 2);
            QCOMPARE(state(), Session::LinkState::Closed);
            QCOMPARE(errors->shown.size(), 1);
            return;
        }
        QCOMPARE(state(), Session::LinkState::Waiting);
        QCOMPARE(button()->text(), QString::fromUtf8(WindowTexts::Cancel));
        QCOMPARE(window->findChild<LinkIndicator *>(QStringLiteral("linkIndicator"))->color(),
                 QColor(QRgb(WindowModel::LinkWaitingColor)));
        QVERIFY(errors->shown.isEmpty());

        plugIn("A1");
        QTRY_COMPARE_WITH_TIMEOUT(state(), Session::LinkState::Open, 1000);
        QCOMPARE(dtrRaised, 2);
        QVERIFY(send("\x04\x05"));
        QTRY_COMPARE(received(), int64_t(5));
        QCOMPARE(session->history().ring(1).at(3), 4);
        QCOMPARE(session->history().gaps().size(), size_t(1));
        QCOMPARE(session->history().gaps()[0].index[0], int64_t(3));
        QVERIFY(errors->shown.isEmpty());
    }

    // Another adapter that takes the name is not opened.
    void anotherAdapterUnderTheNameIsNotOpened()
    {
        openThenLose();
        plugIn("B7");
        QTRY_COMPARE(listed(), QStringList{Port});
        QTest::qWait(Session::ReconnectRetryMs * 2);
        QCOMPARE(state(), Session::LinkState::Waiting);
        QCOMPARE(dtrRaised, 1);
        // The button ends the wait.
        button()->click();
        QCOMPARE(state(), Session::LinkState::Closed);
        QCOMPARE(button()->text(), QString::fromUtf8(WindowTexts::Connect));
    }

    // Back, but held by another program (its lock file): waited for, not
    // taken, and opened once it is let go.
    void aPortHeldWhenItComesBackIsWaitedFor()
    {
        openThenLose();
        // A flasher of another process holds it now.
        const QString lock = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(qint64(getppid())).rightJustified(10, ' ') + '\n');
        file.close();
        plugIn("A1");
        QTRY_COMPARE(listed(), QStringList{Port});
        QTest::qWait(Session::ReconnectRetryMs * 3);
        QCOMPARE(state(), Session::LinkState::Waiting);
        QCOMPARE(QFile(lock).exists(), true);
        QVERIFY(QFile::remove(lock));
        QTRY_COMPARE_WITH_TIMEOUT(state(), Session::LinkState::Open, 1000);
        QVERIFY(errors->shown.isEmpty());
    }
};

QTEST_MAIN(TestHotplug)
#include "tst_hotplug.moc"
