// The whole receive path on a real pseudo-terminal: the main window (headless)
// opens the link through its connect button, and a writer process feeds
// channel 1 bytes at the 256000-baud line rate in 1 ms writes, with "Test"
// clear and checked, then as fast as the pty takes them. Reports what was
// fed, what reached the history, the program's CPU time per second of feed,
// redraws per second and the peak resident memory.
#include "SerialDevice.h"
#include "TComPort.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>
#include <ctime>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr long LineRateBytesPerSecond = 25600; // 256000 baud, 10 bits a byte
constexpr int WriteEveryMs = 1;
constexpr int ChunkAtFullSpeed = 4096;

// The real device, counting the channel 1 bytes it hands to the program.
class CountingDevice : public TQtSerialDevice
{
public:
    long long Channel1Read = 0;
    int LastByte = -1;

    qint64 Read(char *data, qint64 max) override
    {
        const qint64 n = TQtSerialDevice::Read(data, max);
        for (qint64 i = 0; i < n; ++i)
            if (static_cast<unsigned char>(data[i]) < 128)
                ++Channel1Read;
        if (n > 0)
            LastByte = static_cast<unsigned char>(data[n - 1]);
        return n;
    }
};

// Runs the event loop for ms milliseconds, sleeping while there is nothing to do.
void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of the whole process, all its threads: the clock behind
// getrusage's user and system time, read to the nanosecond.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Times the program went to sleep and was woken again.
long Wakeups()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void AddMs(timespec &t, long ms)
{
    t.tv_nsec += ms * 1000000L;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

// The writer process: bytes i % 128 for i = 0, 1, 2 ... for the given time,
// at the line rate or as fast as the pty goes. Sends the count back on report.
[[noreturn]] void Write(int master, int report, bool lineRate, int seconds)
{
    char chunk[ChunkAtFullSpeed];
    long long sent = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    timespec next = start;
    const long long totalMs = seconds * 1000LL;
    for (long long ms = 0;; ms += lineRate ? WriteEveryMs : 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long elapsedMs = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if ((lineRate ? ms : elapsedMs) >= totalMs)
            break;
        const long long due = lineRate ? (ms + WriteEveryMs) * LineRateBytesPerSecond / 1000 - sent : ChunkAtFullSpeed;
        for (long long i = 0; i < due; ++i)
            chunk[i] = char((sent + i) % 128);
        long long done = 0;
        while (done < due) {
            const ssize_t n = ::write(master, chunk + done, size_t(due - done));
            if (n <= 0)
                _exit(1);
            done += n;
        }
        sent += due;
        if (lineRate) {
            AddMs(next, WriteEveryMs);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    if (::write(report, &sent, sizeof sent) != sizeof sent)
        _exit(1);
    _exit(0);
}

struct Result
{
    long long Fed = 0;
    long long Reached = 0;
    double Seconds = 0;
    double CpuPerSecond = 0;
    double RedrawsPerSecond = 0;
    double WakeupsPerSecond = 0;
    bool TailRight = false;
};

Result Run(TForm1 &form, CountingDevice &device, int master, bool lineRate, bool test, int seconds, const int &redraws)
{
    if (form.CheckBox1->isChecked() != test)
        form.CheckBox1->click();
    QApplication::processEvents();
    device.Channel1Read = 0;
    const int redrawsBefore = redraws;

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const double cpuBefore = CpuSeconds();
    const long wakeupsBefore = Wakeups();
    QElapsedTimer wall;
    wall.start();
    // The writer runs as a program of its own, so that nothing it does is
    // counted here, not even copies of pages shared after the fork.
    const pid_t writer = fork();
    if (writer == 0) {
        const std::string fd = std::to_string(master);
        const std::string report = std::to_string(pipeFds[1]);
        const std::string rate = lineRate ? "line" : "full";
        const std::string time = std::to_string(seconds);
        execl("/proc/self/exe", "bench_endtoend", "--write", fd.c_str(), report.c_str(), rate.c_str(), time.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(pipeFds[1]);

    int status = 0;
    while (waitpid(writer, &status, WNOHANG) == 0)
        Pump(20);
    Result result;
    if (::read(pipeFds[0], &result.Fed, sizeof result.Fed) != sizeof result.Fed)
        result.Fed = -1;
    ::close(pipeFds[0]);
    // What is still on its way in the pty.
    QElapsedTimer drain;
    drain.start();
    while (device.Channel1Read < result.Fed && drain.elapsed() < 5000)
        Pump(20);

    result.Seconds = wall.elapsed() / 1000.0;
    result.CpuPerSecond = (CpuSeconds() - cpuBefore) / result.Seconds;
    result.Reached = device.Channel1Read;
    result.WakeupsPerSecond = (Wakeups() - wakeupsBefore) / result.Seconds;
    result.RedrawsPerSecond = (redraws - redrawsBefore) / result.Seconds;
    result.TailRight = device.LastByte == int((result.Fed - 1) % 128)
        && (test || form.Samples.At(1, TSampleHistory::HistoryLength - 1) == int((result.Fed - 1) % 128));
    return result;
}

// The link open and the test signal on, with nothing arriving: the floor
// under the figures above.
Result Idle(TForm1 &form, int seconds, const int &redraws)
{
    if (!form.CheckBox1->isChecked())
        form.CheckBox1->click();
    const int redrawsBefore = redraws;
    const double cpuBefore = CpuSeconds();
    const long wakeupsBefore = Wakeups();
    QElapsedTimer wall;
    wall.start();
    Pump(seconds * 1000);
    Result result;
    result.Seconds = wall.elapsed() / 1000.0;
    result.CpuPerSecond = (CpuSeconds() - cpuBefore) / result.Seconds;
    result.RedrawsPerSecond = (redraws - redrawsBefore) / result.Seconds;
    result.WakeupsPerSecond = (Wakeups() - wakeupsBefore) / result.Seconds;
    result.TailRight = true;
    return result;
}

void Print(const char *name, const Result &r)
{
    std::printf("%-36s %10lld %10lld %6s %8.3f %7.2f%% %9.1f %9.0f\n", name, r.Fed, r.Reached,
                r.Fed == r.Reached && r.TailRight ? "yes" : "NO", r.Fed / r.Seconds / 1e6, 100.0 * r.CpuPerSecond,
                r.RedrawsPerSecond, r.WakeupsPerSecond);
}

}

int main(int argc, char *argv[])
{
    if (argc == 6 && std::string(argv[1]) == "--write")
        Write(std::atoi(argv[2]), std::atoi(argv[3]), std::string(argv[4]) == "line", std::atoi(argv[5]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int lineRateSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int fullSpeedSeconds = argc > 2 ? std::atoi(argv[2]) : 5;

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    QApplication application(argc, argv);
    QTemporaryDir dir;
    CountingDevice *device = nullptr;
    TFormEnvironment environment;
    environment.SettingsPath = dir.filePath(QStringLiteral("Dvojstopa.ini"));
    environment.ListPorts = [] { return QStringList(); };
    environment.NewSerialDevice = [&] { return device = new CountingDevice; };
    TForm1 form(environment);
    form.show();
    int redraws = 0;
    QObject::connect(form.Series1, &QXYSeries::pointsReplaced, [&] { ++redraws; });
    form.ComPort->SetPort(QString::fromLocal8Bit(name));
    form.ComPort->SetBaudRate(br256000);
    form.Button1->click();
    if (!form.ComPort->Connected()) {
        std::fprintf(stderr, "the link did not open on %s\n", name);
        return 1;
    }
    QApplication::processEvents();

    std::printf("%-36s %10s %10s %6s %8s %8s %9s %9s\n", "feed", "bytes fed", "reached", "whole", "MB/s", "CPU", "redraw/s",
                "wakeup/s");
    Print("nothing fed, Test on", Idle(form, lineRateSeconds, redraws));
    Print("line rate, 1 ms writes, Test clear", Run(form, *device, master, true, false, lineRateSeconds, redraws));
    Print("line rate, 1 ms writes, Test on", Run(form, *device, master, true, true, lineRateSeconds, redraws));
    Print("as fast as the pty goes, Test on", Run(form, *device, master, false, true, fullSpeedSeconds, redraws));
    Print("as fast as the pty goes, Test clear", Run(form, *device, master, false, false, fullSpeedSeconds, redraws));
    std::printf("peak resident memory: %.1f MB\n", PeakResidentKiB() / 1024.0);
    form.ComPort->SetConnected(false);
    ::close(slave);
    ::close(master);
    return 0;
}
