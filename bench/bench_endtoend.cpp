// SPDX-License-Identifier: GPL-3.0-or-later
// The whole receive path on a real pseudo-terminal: the main window (headless)
// opens the link through its connect button, and a writer process feeds
// channel 1 bytes at the 25600-byte/s line rate of a tenth of the fastest
// speed and at the fastest itself, in 100 ms chunks or 1 ms writes, with
// "Test" clear and checked, then as fast as the pty takes them. Reports what
// was fed, what reached the history, the program's CPU time per second of
// feed, paints of the chart per second and the peak resident memory. The
// window watches the system's ports through udev, as the program does; the
// last rows are what it costs while nothing comes, with the link open and
// closed. Then the time from a serial adapter's arrival to the port list
// showing it, and from its departure to the list without it: in a udev test
// bed (umockdev: a USB adapter with a terminal under it, as the tests plug
// in), in a process of its own run under umockdev-wrapper.
#include "ChartView.h"
#include "MainWindow.h"
#include "PaintCounter.h"
#include "PortSelector.h"
#include "PortWatch.h"
#include "PseudoTerminal.h"
#include "QtSerialDevice.h"
#include "SessionDriver.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>
// GLib names a member as Qt names a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

namespace {

constexpr int ChunkAtFullSpeed = 4096;

// How the writer feeds: bytes per second and the time between two writes;
// no rate at all is as fast as the pty goes.
struct Feed
{
    long bytesPerSecond;
    int everyMs;
};
constexpr Feed AsFastAsItGoes{0, 0};

// The real device, counting the channel 1 bytes it hands to the program.
class CountingDevice : public SerialDevice, private SerialDeviceListener
{
public:
    long long channel1Read = 0;
    int lastByte = -1;

    CountingDevice() { m_real.setListener(this); }

    bool open(const std::string &port) override { return m_real.open(port) || fail(m_real.errorCode()); }
    bool setLine(int32_t bitsPerSecond) override { return m_real.setLine(bitsPerSecond) || fail(m_real.errorCode()); }
    bool setDtr(bool on) override { return m_real.setDtr(on) || fail(m_real.errorCode()); }
    bool setRts(bool on) override { return m_real.setRts(on) || fail(m_real.errorCode()); }
    void receivePending() override { m_real.receivePending(); }
    bool purge() override { return m_real.purge() || fail(m_real.errorCode()); }
    void close() override { m_real.close(); }

private:
    void bytesReceived(const uint8_t *data, size_t size) override
    {
        for (size_t i = 0; i < size; ++i)
            if (data[i] < 128)
                ++channel1Read;
        if (size > 0)
            lastByte = data[size - 1];
        if (listener())
            listener()->bytesReceived(data, size);
    }
    void deviceFailed(int code) override
    {
        if (listener())
            listener()->deviceFailed(code);
    }

    QtSerialDevice m_real;
};

// Runs the event loop for ms milliseconds, sleeping while there is nothing to do.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of the whole process, all its threads: the clock behind
// getrusage's user and system time, read to the nanosecond.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Times the program went to sleep and was woken again.
long wakeups()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void addMs(timespec &t, long ms)
{
    t.tv_nsec += ms * 1000000L;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

// The writer process: bytes i % 128 for i = 0, 1, 2 ... for the given time,
// as feed says. Sends the count back on report.
[[noreturn]] void write(int master, int report, Feed feed, int seconds)
{
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) & ~O_NONBLOCK);
    const bool lineRate = feed.bytesPerSecond > 0;
    std::vector<char> chunk(size_t(lineRate ? feed.bytesPerSecond * feed.everyMs / 1000 + 1 : ChunkAtFullSpeed));
    long long sent = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    timespec next = start;
    const long long totalMs = seconds * 1000LL;
    for (long long ms = 0;; ms += feed.everyMs) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long elapsedMs = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if ((lineRate ? ms : elapsedMs) >= totalMs)
            break;
        const long long due = lineRate ? (ms + feed.everyMs) * feed.bytesPerSecond / 1000 - sent : ChunkAtFullSpeed;
        for (long long i = 0; i < due; ++i)
            chunk[i] = char((sent + i) % 128);
        long long done = 0;
        while (done < due) {
            const ssize_t n = ::write(master, chunk.data() + done, size_t(due - done));
            if (n <= 0)
                _exit(1);
            done += n;
        }
        sent += due;
        if (lineRate) {
            addMs(next, feed.everyMs);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    if (::write(report, &sent, sizeof sent) != sizeof sent)
        _exit(1);
    _exit(0);
}

struct Result
{
    long long fed = 0;
    long long reached = 0;
    double seconds = 0;
    double cpuPerSecond = 0;
    double paintsPerSecond = 0;
    double wakeupsPerSecond = 0;
    bool tailRight = false;
};

// The window under measure, with the parts that the runs drive and count.
struct Bench
{
    SessionDriver &session;
    CountingDevice &device;
    QCheckBox *testSignalBox;
    const PaintCounter &chartPaints;
    int master;

    void setTest(bool on)
    {
        if (testSignalBox->isChecked() != on)
            testSignalBox->click();
        QApplication::processEvents();
    }
};

Result run(Bench &bench, Feed feed, bool test, int seconds)
{
    bench.setTest(test);
    bench.device.channel1Read = 0;
    const int paintsBefore = bench.chartPaints.paints;

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const double cpuBefore = cpuSeconds();
    const long wakeupsBefore = wakeups();
    QElapsedTimer wall;
    wall.start();
    // The writer runs as a program of its own, so that nothing it does is
    // counted here, not even copies of pages shared after the fork.
    const pid_t writer = fork();
    if (writer == 0) {
        const std::string fd = std::to_string(bench.master);
        const std::string report = std::to_string(pipeFds[1]);
        const std::string rate = std::to_string(feed.bytesPerSecond);
        const std::string every = std::to_string(feed.everyMs);
        const std::string time = std::to_string(seconds);
        execl("/proc/self/exe", "bench_endtoend", "--write", fd.c_str(), report.c_str(), rate.c_str(), every.c_str(),
              time.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(pipeFds[1]);

    // Sleep until the writer reports, so that waiting costs nothing here.
    {
        QEventLoop loop;
        QSocketNotifier report(pipeFds[0], QSocketNotifier::Read);
        QObject::connect(&report, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        loop.exec();
    }
    int status = 0;
    waitpid(writer, &status, 0);
    Result result;
    if (::read(pipeFds[0], &result.fed, sizeof result.fed) != sizeof result.fed)
        result.fed = -1;
    ::close(pipeFds[0]);
    // What is still on its way in the pty.
    QElapsedTimer drain;
    drain.start();
    while (bench.device.channel1Read < result.fed && drain.elapsed() < 5000)
        pump(20);

    result.seconds = wall.elapsed() / 1000.0;
    result.cpuPerSecond = (cpuSeconds() - cpuBefore) / result.seconds;
    result.reached = bench.device.channel1Read;
    result.wakeupsPerSecond = (wakeups() - wakeupsBefore) / result.seconds;
    result.paintsPerSecond = (bench.chartPaints.paints - paintsBefore) / result.seconds;
    const int last = int((result.fed - 1) % 128);
    result.tailRight = bench.device.lastByte == last && (test || bench.session.history().at(1, SampleHistory::Length - 1) == last);
    return result;
}

// The link open and the test signal on, with nothing arriving: the floor
// under the figures above.
Result idle(Bench &bench, int seconds, bool test = true)
{
    bench.setTest(test);
    const int paintsBefore = bench.chartPaints.paints;
    const double cpuBefore = cpuSeconds();
    const long wakeupsBefore = wakeups();
    QElapsedTimer wall;
    wall.start();
    pump(seconds * 1000);
    Result result;
    result.seconds = wall.elapsed() / 1000.0;
    result.cpuPerSecond = (cpuSeconds() - cpuBefore) / result.seconds;
    result.paintsPerSecond = (bench.chartPaints.paints - paintsBefore) / result.seconds;
    result.wakeupsPerSecond = (wakeups() - wakeupsBefore) / result.seconds;
    result.tailRight = true;
    return result;
}

// Milliseconds from a byte written to the pty until the chart has painted
// the picture that holds it: after a quiet spell of 150 ms, one byte at a
// time; and in a stream at the line rate of 25600 B/s in 1 ms writes (26
// bytes each, written here), every write's time until the first paint
// whose picture holds it. The median and the 95th percentile.
struct Latency
{
    double median = 0;
    double p95 = 0;
    size_t count = 0;
};

Latency summary(std::vector<double> ms)
{
    Latency l;
    l.count = ms.size();
    if (ms.empty())
        return l;
    std::sort(ms.begin(), ms.end());
    l.median = ms[ms.size() / 2];
    l.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return l;
}

Latency latency(Bench &bench, bool stream, int seconds)
{
    bench.setTest(false);
    const HistoryView &view = bench.session.model().historyView();
    std::vector<double> ms;
    QElapsedTimer clock;
    clock.start();
    if (!stream) {
        for (int k = 0; clock.elapsed() < seconds * 1000LL; ++k) {
            pump(150);
            const char byte = char(10 + k % 100);
            const int64_t drawnBefore = view.pictureCount(1);
            const int paintsBefore = bench.chartPaints.paints;
            const qint64 at = clock.nsecsElapsed();
            if (::write(bench.master, &byte, 1) != 1)
                return {};
            while (!(view.pictureCount(1) > drawnBefore && bench.chartPaints.paints > paintsBefore)
                   && clock.nsecsElapsed() - at < 2000000000LL)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
            ms.push_back((clock.nsecsElapsed() - at) / 1e6);
        }
        return summary(ms);
    }
    struct Written
    {
        int64_t countAfter;
        qint64 at;
    };
    std::deque<Written> waiting;
    int64_t written = view.pictureCount(1);
    char chunk[26];
    int paints = bench.chartPaints.paints;
    qint64 nextWrite = clock.nsecsElapsed();
    while (clock.elapsed() < seconds * 1000LL) {
        const qint64 now = clock.nsecsElapsed();
        if (now >= nextWrite) {
            for (size_t i = 0; i < sizeof chunk; ++i)
                chunk[i] = char((written + int64_t(i)) % 128);
            if (::write(bench.master, chunk, sizeof chunk) != sizeof chunk)
                return {};
            written += int64_t(sizeof chunk);
            waiting.push_back({written, now});
            nextWrite += 1000000;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (bench.chartPaints.paints != paints) {
            paints = bench.chartPaints.paints;
            const qint64 painted = clock.nsecsElapsed();
            while (!waiting.empty() && waiting.front().countAfter <= view.pictureCount(1)) {
                ms.push_back((painted - waiting.front().at) / 1e6);
                waiting.pop_front();
            }
        }
    }
    return summary(ms);
}

// The link open with the test signal clear, or closed, with nothing
// arriving: nothing is polled, so nothing should be spent.
Result quiet(Bench &bench, bool open, int seconds)
{
    bench.setTest(false);
    if (bench.session.isLinkOpen() != open)
        bench.session.toggleLink();
    const Result result = idle(bench, seconds, false);
    if (!bench.session.isLinkOpen())
        bench.session.toggleLink();
    return result;
}

void print(const char *name, const Result &r)
{
    std::printf("%-38s %10lld %10lld %6s %8.3f %7.2f%% %8.1f %9.0f\n", name, r.fed, r.reached,
                r.fed == r.reached && r.tailRight ? "yes" : "NO", r.fed / r.seconds / 1e6, 100.0 * r.cpuPerSecond,
                r.paintsPerSecond, r.wakeupsPerSecond);
}

// Milliseconds from each of count adapters' arrival (or departure) in the
// udev test bed to the window's port list showing it (or no more): run under
// umockdev-wrapper, in a process of its own. Writes the two series of
// microseconds to report.
int measureArrivals(int argc, char *argv[], int report, int count)
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev"))) {
        std::fprintf(stderr, "not under umockdev-wrapper\n");
        return 1;
    }
    QApplication application(argc, argv);
    UMockdevTestbed *testbed = umockdev_testbed_new();
    QTemporaryDir dir;
    PortWatch ports;
    if (!ports.isWatching())
        return 1;
    SessionDriver session({dir.filePath(QStringLiteral("Dvojstopa.ini")), std::make_unique<QtSerialDevice>(
                                                                               std::vector<std::string>{dir.path().toStdString()}),
                           [&ports] { return ports.list(); }});
    QObject::connect(&ports, &PortWatch::changed, &session, &SessionDriver::systemPortsChanged);
    MainWindow window(&session);
    window.show();
    auto *selector = window.findChild<PortSelector *>(QStringLiteral("portSelector"));
    const std::unique_ptr<gchar, decltype(&g_free)> sysDir(umockdev_testbed_get_sys_dir(testbed), &g_free);
    const QString sys = QString::fromUtf8(sysDir.get());
    // Sleeps until the list is as wanted, woken by what comes.
    const auto waitForList = [&](int entries) {
        QEventLoop loop;
        QObject::connect(&session, &SessionDriver::portListChanged, &loop, [&] {
            if (selector->count() == entries)
                loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit); // against a hang
        if (selector->count() != entries)
            loop.exec();
    };
    std::vector<int64_t> times[2];
    for (int i = 0; i < count; ++i) {
        const QByteArray description = QByteArray("P: /devices/pci0000:00/usb1/1-1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                                                  "A: idVendor=0403\nA: idProduct=6001\nA: serial=A")
            + QByteArray::number(i)
            + "\n\nP: /devices/pci0000:00/usb1/1-1/1-1:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
              "P: /devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyUSB0\n"
            + (i == 0 ? "N: ttyUSB0\nA: dev=188:0\n" : "") + "\n";
        QElapsedTimer clock;
        clock.start();
        if (!umockdev_testbed_add_from_string(testbed, description.constData(), nullptr))
            return 1;
        waitForList(1);
        times[0].push_back(clock.nsecsElapsed() / 1000);
        clock.restart();
        umockdev_testbed_uevent(testbed, "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", "remove");
        QDir(sys + "/devices/pci0000:00").removeRecursively();
        QFile::remove(sys + "/class/tty/ttyUSB0");
        QFile::remove(sys + "/bus/usb/devices/1-1");
        QFile::remove(sys + "/bus/usb/devices/1-1:1.0");
        waitForList(0);
        times[1].push_back(clock.nsecsElapsed() / 1000);
    }
    g_object_unref(testbed);
    for (const std::vector<int64_t> &series : times)
        if (::write(report, series.data(), series.size() * sizeof(int64_t)) != ssize_t(series.size() * sizeof(int64_t)))
            return 1;
    return 0;
}

// The arrival and departure times, from a process under umockdev-wrapper.
void printArrivals(int count)
{
    // This program by its path: under the wrapper /proc/self/exe is another.
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const pid_t measurer = fork();
    if (measurer == 0) {
        ::close(pipeFds[0]);
        const std::string report = std::to_string(pipeFds[1]);
        const std::string times = std::to_string(count);
        execlp("umockdev-wrapper", "umockdev-wrapper", program.c_str(), "--arrivals", report.c_str(), times.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(pipeFds[1]);
    std::vector<int64_t> times[2];
    for (std::vector<int64_t> &series : times) {
        series.resize(size_t(count));
        if (::read(pipeFds[0], series.data(), series.size() * sizeof(int64_t)) != ssize_t(series.size() * sizeof(int64_t)))
            series.clear();
    }
    ::close(pipeFds[0]);
    int status = 0;
    waitpid(measurer, &status, 0);
    const char *names[] = {"arrival to the list showing it", "departure to the list without it"};
    for (size_t which = 0; which < 2; ++which) {
        std::vector<int64_t> &series = times[which];
        if (series.empty()) {
            std::printf("%s: not measured (umockdev-wrapper failed)\n", names[which]);
            continue;
        }
        std::sort(series.begin(), series.end());
        std::printf("%s, udev test bed, %d adapters: median %.2f ms, max %.2f ms\n", names[which], count,
                    series[series.size() / 2] / 1000.0, series.back() / 1000.0);
    }
}

}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::string(argv[1]) == "--arrivals")
        return measureArrivals(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 7 && std::string(argv[1]) == "--write")
        write(std::atoi(argv[2]), std::atoi(argv[3]), Feed{std::atol(argv[4]), std::atoi(argv[5])}, std::atoi(argv[6]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int lineRateSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int fullSpeedSeconds = argc > 2 ? std::atoi(argv[2]) : 5;

    PseudoTerminal pty;
    if (!pty.isOpen()) {
        std::perror("openpty");
        return 1;
    }

    QApplication application(argc, argv);
    QTemporaryDir dir;
    auto counting = std::make_unique<CountingDevice>();
    CountingDevice *device = counting.get();
    PortWatch ports; // the system's ports watched, as the program watches them
    SessionDriver session({dir.filePath(QStringLiteral("Dvojstopa.ini")), std::move(counting), [&ports] { return ports.list(); }});
    QObject::connect(&ports, &PortWatch::changed, &session, &SessionDriver::systemPortsChanged);
    if (!ports.isWatching())
        std::fprintf(stderr, "udev's reports are not watched here (%d): the rows cost no watch\n", ports.errorCode());
    if (!session.choosePort(pty.name()) || !session.chooseBaudRate(BaudRate::Baud256000)) {
        std::fprintf(stderr, "%s\n", qPrintable(session.errorString()));
        return 1;
    }
    MainWindow window(&session);
    window.show();
    PaintCounter chartPaints;
    ChartView *chart = window.findChild<ChartView *>(QStringLiteral("chart"));
    chart->installEventFilter(&chartPaints);
    window.findChild<QPushButton *>(QStringLiteral("connectButton"))->click();
    if (!session.isLinkOpen()) {
        std::fprintf(stderr, "the link did not open on %s\n", qPrintable(pty.name()));
        return 1;
    }
    QApplication::processEvents();
    Bench bench{session, *device, window.findChild<QCheckBox *>(QStringLiteral("testSignalBox")), chartPaints,
                pty.masterDescriptor()};

    const Feed tenthChunks{25600, 100};
    const Feed tenthTrickle{25600, 1};
    const Feed fullChunks{256000, 10};
    std::printf("%-38s %10s %10s %6s %8s %8s %8s %9s\n", "feed", "bytes fed", "reached", "whole", "MB/s", "CPU", "paint/s",
                "wakeup/s");
    const std::pair<const char *, std::function<Result()>> rows[] = {
        {"nothing fed, Test on", [&] { return idle(bench, lineRateSeconds); }},
        {"25600 B/s, 100 ms chunks, Test clear", [&] { return run(bench, tenthChunks, false, lineRateSeconds); }},
        {"25600 B/s, 1 ms writes, Test clear", [&] { return run(bench, tenthTrickle, false, lineRateSeconds); }},
        {"25600 B/s, 1 ms writes, recording", [&] {
             // The same feed as two rows up, every byte also written to a
             // file by the recording's thread; whole only when the file
             // holds every byte fed.
             const QString path = dir.filePath(QStringLiteral("zaznam.bin"));
             if (!session.fileWork().startRecording(path.toStdString()))
                 return Result{};
             Result result = run(bench, tenthTrickle, false, lineRateSeconds);
             session.fileWork().finishNow(); // the recording stopped, its file finished
             if (QFileInfo(path).size() != result.fed)
                 result.tailRight = false;
             QFile::remove(path);
             return result;
         }},
        {"25600 B/s, 1 ms writes, Test on", [&] { return run(bench, tenthTrickle, true, lineRateSeconds); }},
        {"256000 B/s, 10 ms chunks, Test clear", [&] { return run(bench, fullChunks, false, lineRateSeconds); }},
        {"as fast as the pty goes, Test on", [&] { return run(bench, AsFastAsItGoes, true, fullSpeedSeconds); }},
        {"as fast as the pty goes, Test clear", [&] { return run(bench, AsFastAsItGoes, false, fullSpeedSeconds); }},
        {"nothing fed, Test on, picture frozen", [&] {
             window.setFrozen(true);
             const Result result = idle(bench, lineRateSeconds);
             window.setFrozen(false);
             return result;
         }},
        {"25600 B/s, 1 ms writes, whole history", [&] {
             // The rows before filled the kept history; the wheel turned
             // out until all of it is in view, the redraws of the line rate
             // draw all of it.
             const QPoint centre = chart->plotArea().center();
             for (int notch = 0; notch < 64; ++notch) {
                 QWheelEvent wheel(centre, chart->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                                   Qt::NoScrollPhase, false);
                 QApplication::sendEvent(chart, &wheel);
             }
             const Result result = run(bench, tenthTrickle, false, lineRateSeconds);
             chart->originalScale();
             return result;
         }},
        {"nothing fed, Test on, pointer on chart", [&] {
             // The pointer rests over the plot area: the read-out stands there.
             const QPoint centre = chart->plotArea().center();
             QMouseEvent move(QEvent::MouseMove, centre, chart->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(chart, &move);
             const Result result = idle(bench, lineRateSeconds);
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(chart, &leave);
             return result;
         }},
        {"nothing fed, Test clear", [&] { return quiet(bench, true, lineRateSeconds); }},
        {"nothing fed, link closed", [&] { return quiet(bench, false, lineRateSeconds); }},
    };
    // An optional third argument runs only the row of that number, from 1;
    // "latency" only the latencies.
    const bool latencyOnly = argc > 3 && std::string(argv[3]) == "latency";
    const size_t only = latencyOnly ? std::size(rows) + 1 : argc > 3 ? size_t(std::atoi(argv[3])) : 0;
    for (size_t row = 0; row < std::size(rows); ++row)
        if (only == 0 || only == row + 1)
            print(rows[row].first, rows[row].second());
    if (only == 0 || latencyOnly) {
        std::printf("\n%-38s %10s %10s %8s\n", "byte written until painted", "median ms", "95 % ms", "samples");
        for (const bool stream : {false, true}) {
            const Latency l = latency(bench, stream, lineRateSeconds);
            std::printf("%-38s %10.2f %10.2f %8zu\n", stream ? "in a stream, 25600 B/s in 1 ms writes" : "after a quiet spell of 150 ms",
                        l.median, l.p95, l.count);
        }
    }
    std::printf("peak resident memory: %.1f MB\n", peakResidentKiB() / 1024.0);
    if (only == 0 || only == std::size(rows) + 1)
        printArrivals(50);
    session.closeLinkAndSaveSettings();
    return 0;
}
