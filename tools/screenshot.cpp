// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window to a PNG for the README: as it stands after
// start-up, or with the test signal running for a number of ticks, and then
// the chart zoomed out by a number of wheel notches at its right end. With
// --history, the picture of a look back through a full history instead: the
// link open to a board that has sent each channel's last 16,777,216 samples
// (a slowly varying signal and a few lone samples far off it), the chart
// zoomed out with the wheel to all of them. With --shaded, the same look back
// over a noisy sine on channel 1 and a slower, quieter wave on channel 2
// that crosses its band, each column shaded by its samples' values
// (docs/window-shaded.png). With --cursors, a board that sent a few
// thousand samples of a sine (channel 1) and a square wave (channel 2) at
// 115200 baud, on the time axis, with the measurements and both cursors two
// periods of the sine apart (docs/window-cursors.png). The port list and settings are staged, so the
// picture looks as it would beside a plugged-in board.
#include "ChartView.h"
#include "LinkSettings.h"
#include "MainWindow.h"
#include "PosixFileStore.h"
#include "SessionDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// A board on the staged port, whose bytes are handed over by the tool.
class StagedBoard : public SerialDevice
{
public:
    void deliver(const std::vector<uint8_t> &bytes)
    {
        if (listener())
            listener()->bytesReceived(bytes.data(), bytes.size());
    }
    bool open(const std::string &) override { return true; }
    bool setLine(int32_t) override { return true; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool purge() override { return true; }
    void close() override {}
};

// Sample i of a channel of what the board sends: a slow swing with a little
// noise (channel 1), slow steps (channel 2), and a few lone samples far off.
uint8_t boardSample(int channel, int64_t i, uint32_t &noise)
{
    constexpr int64_t Length = int64_t(1) << 24;
    constexpr double Pi = 3.14159265358979323846;
    noise = noise * 1103515245u + 12345u;
    const int jitter = int((noise >> 16) % 7) - 3;
    if (channel == 1) {
        if (i == Length / 5 || i == Length * 3 / 5 + 12345)
            return 127;
        if (i == Length * 4 / 5 - 777)
            return 2;
        const double t = double(i) / double(Length);
        return uint8_t(std::lround(80 + 22 * std::sin(2 * Pi * 2.5 * t) + 6 * std::sin(2 * Pi * 23 * t)) + jitter);
    }
    if (i == Length * 2 / 5 + 4321)
        return 5;
    if (i == Length * 9 / 10)
        return 110;
    const int step = int(i * 7 / Length);
    return uint8_t(30 + (step % 3) * 6 + jitter / 2);
}

// Sample i of a channel for --shaded: a sine of three periods with noise 50
// wide on it, most often near its middle (channel 1), and a slower sine of
// a period and a quarter with a little noise (channel 2).
uint8_t noisySample(int channel, int64_t i, uint32_t &noise)
{
    constexpr int64_t Length = int64_t(1) << 24;
    constexpr double Pi = 3.14159265358979323846;
    noise = noise * 1103515245u + 12345u;
    const double t = double(i) / double(Length);
    if (channel == 1) {
        const int spread = int((noise >> 16) % 26) + int((noise >> 8) % 26) - 25;
        return uint8_t(std::clamp<long>(std::lround(75 + 25 * std::sin(2 * Pi * 3 * t)) + spread, 0, 127));
    }
    return uint8_t(std::lround(60 + 40 * std::sin(2 * Pi * 1.25 * t)) + int((noise >> 16) % 5) - 2);
}

// Sample i of a channel for --cursors: a sine of 128 samples a period
// (channel 1) and a square wave of 256 (channel 2).
uint8_t periodicSample(int channel, int64_t i)
{
    constexpr double Pi = 3.14159265358979323846;
    if (channel == 1)
        return uint8_t(std::lround(70 + 40 * std::sin(2 * Pi * double(i) / 128)));
    return uint8_t(i % 256 < 128 ? 20 : 45);
}

// Feeds a full history through the board, both channels in turn, sample
// from sampleOf.
void feedHistory(StagedBoard &board, uint8_t (*sampleOf)(int, int64_t, uint32_t &))
{
    constexpr int64_t Length = int64_t(1) << 24;
    constexpr int64_t Batch = 1 << 16; // samples of each channel
    uint32_t noise = 1;
    std::vector<uint8_t> bytes(2 * Batch);
    for (int64_t first = 0; first < Length; first += Batch) {
        for (int64_t k = 0; k < Batch; ++k) {
            bytes[size_t(2 * k)] = sampleOf(1, first + k, noise);
            bytes[size_t(2 * k + 1)] = uint8_t(128 + sampleOf(2, first + k, noise));
        }
        board.deliver(bytes);
    }
}

// Runs the event loop for ms milliseconds: the redraw that received bytes
// ask for is due after a pause.
void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [TICKS [NOTCHES]] | --history OUTPUT.png | --shaded OUTPUT.png | --cursors OUTPUT.png\n",
                     argv[0]);
        return 2;
    }
    const bool shaded = std::strcmp(argv[1], "--shaded") == 0;
    const bool cursors = std::strcmp(argv[1], "--cursors") == 0;
    const bool history = shaded || std::strcmp(argv[1], "--history") == 0;
    const bool board = history || cursors;
    const char *output = board ? (argc > 2 ? argv[2] : nullptr) : argv[1];
    if (!output) {
        std::fprintf(stderr, "usage: %s %s OUTPUT.png\n", argv[0], argv[1]);
        return 2;
    }
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QLatin1String(LinkSettings::FileName));
    PosixFileStore store;
    if (!LinkSettings{"/dev/ttyUSB0", BaudRate::Baud115200}.write(store, settingsPath.toStdString()))
        return 1;
    auto stagedBoard = std::make_unique<StagedBoard>();
    StagedBoard *boardAt = stagedBoard.get();
    SessionDriver session({settingsPath, board ? std::move(stagedBoard) : nullptr,
                           [] { return std::vector<ListedPort>{{"/dev/ttyUSB0", ""}, {"/dev/ttyACM0", ""}}; }});
    MainWindow window(&session);
    window.show();
    auto *chart = window.findChild<ChartView *>(QStringLiteral("chart"));
    const QPoint rightEnd(chart->plotArea().right(), chart->plotArea().center().y());
    const auto turnWheelOut = [&] {
        QWheelEvent wheel(QPointF(rightEnd), QPointF(chart->mapToGlobal(rightEnd)), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
    };
    if (cursors) {
        if (!session.toggleLink())
            return 1;
        // One read of 6000 bytes: its samples spread over the 0.52 s the
        // line takes for them.
        std::vector<uint8_t> bytes;
        for (int64_t i = 0; i < 3000; ++i) {
            bytes.push_back(periodicSample(1, i));
            bytes.push_back(uint8_t(128 + periodicSample(2, i)));
        }
        boardAt->deliver(bytes);
        runEvents(500);
        session.runCommand(WindowModel::Command::TimeAxis);
        session.runCommand(WindowModel::Command::Measurements);
        const QRect plot = chart->plotArea();
        const auto click = [&](double fraction, Qt::KeyboardModifier modifier) {
            const QPointF at(plot.left() + fraction * plot.width(), plot.center().y());
            QMouseEvent press(QEvent::MouseButtonPress, at, chart->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifier);
            QApplication::sendEvent(chart, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, chart->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, modifier);
            QApplication::sendEvent(chart, &release);
        };
        click(0.2, Qt::ControlModifier);
        click(0.2 + 256.0 / 512, Qt::ShiftModifier);
        QEvent leave(QEvent::Leave); // no read-out in the picture
        QApplication::sendEvent(chart, &leave);
    } else if (history) {
        if (!session.toggleLink())
            return 1;
        feedHistory(*boardAt, shaded ? noisySample : boardSample);
        runEvents(500);
        // Out to the whole history: the wheel stops there.
        for (int64_t width = -1; width != session.historyView().width();) {
            width = session.historyView().width();
            turnWheelOut();
        }
    } else {
        const int ticks = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
        auto *testSignalBox = window.findChild<QCheckBox *>(QStringLiteral("testSignalBox"));
        testSignalBox->blockSignals(true); // checked for the picture; the ticks come from here
        testSignalBox->setChecked(ticks > 0);
        testSignalBox->blockSignals(false);
        for (int i = 0; i < ticks; ++i)
            session.feedTestSample();
        const int notches = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
        for (int i = 0; i < notches; ++i)
            turnWheelOut();
    }
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(output)) ? 0 : 1;
}
