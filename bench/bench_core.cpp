// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the program's hot paths: taking in a sample, redrawing the chart,
// and handling a receive notification; and of reading and saving a large
// settings file. Each reports the allocations made per
// operation, Qt's included.
#include "AllocationCounter.h"
#include "ChartView.h"
#include "LinkSettings.h"
#include "MainWindow.h"
#include "MemoryDevice.h"
#include "PosixFileStore.h"
#include "SampleHistory.h"
#include "SessionDriver.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

void reportAllocations(benchmark::State &state, long long before)
{
    state.counters["allocs/op"] = benchmark::Counter(double(Allocations.load() - before) / double(state.iterations()));
}

// The main window, headless, at its design size, with its settings in a
// temporary folder and a serial device in memory.
struct Window
{
    QTemporaryDir dir;
    MemoryDevice *device = nullptr;
    std::unique_ptr<SessionDriver> session;
    std::unique_ptr<MainWindow> window;
    ChartView *chart = nullptr;

    Window()
    {
        auto memory = std::make_unique<MemoryDevice>();
        device = memory.get();
        session = std::make_unique<SessionDriver>(
            SessionDriver::Environment{dir.filePath(QStringLiteral("Dvojstopa.ini")), std::move(memory), {}});
        window = std::make_unique<MainWindow>(session.get());
        chart = window->findChild<ChartView *>(QStringLiteral("chart"));
        window->show();
        QApplication::processEvents();
    }
};

// Bytes b, b + step, b + 2 step ... masked: step 1 under 0x7F stays on channel 1,
// step 129 under 0xFF alternates between the channels.
void BM_AddSample(benchmark::State &state, int32_t step, int32_t mask)
{
    SampleHistory history;
    int32_t b = 0;
    const long long before = Allocations.load();
    for (auto _ : state) {
        history.addSample(b);
        b = (b + step) & mask;
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(history.sampleNumber());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_AddSample, OneChannel, 1, 0x7F);
BENCHMARK_CAPTURE(BM_AddSample, Alternating, 129, 0xFF);

// A tick of the test signal: a sample, and the redraw of the chart and the
// range labels that it asks for.
void BM_Redraw(benchmark::State &state)
{
    Window w;
    w.session->feedTestSample();
    const long long before = Allocations.load();
    for (auto _ : state)
        w.session->feedTestSample();
    reportAllocations(state, before);
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMicrosecond);

// A redraw and the one paint it asks for: the plot area's.
void BM_RedrawAndPaint(benchmark::State &state)
{
    Window w;
    w.chart->repaint(); // the background is drawn once, before
    const long long before = Allocations.load();
    for (auto _ : state) {
        w.session->feedTestSample();
        w.chart->repaint(w.chart->plotArea());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RedrawAndPaint)->Unit(benchmark::kMicrosecond);

// One wakeup's batch of received bytes, through the link to the history.
void BM_ReceiveBatch(benchmark::State &state)
{
    Window w;
    w.session->toggleLink();
    const int batch = int(state.range(0));
    w.device->fill(batch);
    w.device->deliver(); // the first batch sets the redraw's deadline
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.device->fill(batch);
        const long long before = Allocations.load();
        state.ResumeTiming();
        w.device->deliver();
        allocations += Allocations.load() - before;
    }
    state.counters["allocs/op"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.SetBytesProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ReceiveBatch)->Arg(1)->Arg(64)->Arg(4096);

// Settings files of size bytes made to trip a parser that searches past the
// end of a line: section lines with no "]", and a [Serial] section of lines
// with no "=". Reading and saving them takes time in proportion to size.
// They are read and saved on the disk, synced, as the program does.
QByteArray unclosedSections(qsizetype size)
{
    QByteArray content;
    while (content.size() + 2 <= size)
        content += "[\n";
    return content;
}

QByteArray linesWithoutKeys(qsizetype size)
{
    QByteArray content("[Serial]\n");
    while (content.size() + 2 <= size)
        content += "x\n";
    return content;
}

void BM_SettingsReadAndSave(benchmark::State &state, QByteArray (*make)(qsizetype))
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("Dvojstopa.ini")).toStdString();
    const QByteArray content = make(qsizetype(state.range(0)));
    PosixFileStore store;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            state.SkipWithError("cannot write the settings file");
            break;
        }
        file.close();
        state.ResumeTiming();
        LinkSettings settings = LinkSettings::read(store, path);
        settings.port = "/dev/ttyUSB0";
        if (!settings.write(store, path)) {
            state.SkipWithError("cannot save the settings file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_SettingsReadAndSave, UnclosedSections, unclosedSections)
    ->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsReadAndSave, LinesWithoutKeys, linesWithoutKeys)
    ->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
