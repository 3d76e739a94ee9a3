// Speed of the program's hot paths: taking in a sample, redrawing the chart,
// and handling a receive notification. Each reports the allocations made per
// operation, Qt's included.
#include "AllocationCounter.h"
#include "MemoryDevice.h"
#include "SampleHistory.h"
#include "TChart.h"
#include "TComPort.h"
#include "Unit1.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

void ReportAllocations(benchmark::State &state, long long before)
{
    state.counters["allocs/op"] = benchmark::Counter(double(Allocations.load() - before) / double(state.iterations()));
}

// The main window, headless, at its design size, with its settings in a
// temporary folder and a serial device in memory.
struct Window
{
    QTemporaryDir Dir;
    MemoryDevice *Device = nullptr;
    std::unique_ptr<TForm1> Form;

    Window()
    {
        TFormEnvironment environment;
        environment.SettingsPath = Dir.filePath(QStringLiteral("Dvojstopa.ini"));
        environment.ListPorts = [] { return QStringList(); };
        environment.NewSerialDevice = [this] { return Device = new MemoryDevice; };
        Form = std::make_unique<TForm1>(environment);
        Form->show();
        QApplication::processEvents();
    }
};

// Bytes b, b + step, b + 2 step ... masked: step 1 under 0x7F stays on channel 1,
// step 129 under 0xFF alternates between the channels.
void BM_PridejData(benchmark::State &state, int32_t step, int32_t mask)
{
    TSampleHistory history;
    int32_t b = 0;
    const long long before = Allocations.load();
    for (auto _ : state) {
        history.PridejData(b);
        b = (b + step) & mask;
    }
    ReportAllocations(state, before);
    benchmark::DoNotOptimize(history.SampleNumber());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_PridejData, OneChannel, 1, 0x7F);
BENCHMARK_CAPTURE(BM_PridejData, Alternating, 129, 0xFF);

void BM_PrekresliGraf(benchmark::State &state)
{
    Window window;
    window.Form->PrekresliGraf();
    const long long before = Allocations.load();
    for (auto _ : state) {
        window.Form->PridejData(int32_t(state.iterations() & 0xFF));
        window.Form->PrekresliGraf();
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_PrekresliGraf)->Unit(benchmark::kMicrosecond);

void BM_PrekresliGrafAndPaint(benchmark::State &state)
{
    Window window;
    QWidget *viewport = window.Form->Chart->viewport();
    const long long before = Allocations.load();
    for (auto _ : state) {
        window.Form->PridejData(int32_t(state.iterations() & 0xFF));
        window.Form->PrekresliGraf();
        viewport->repaint();
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_PrekresliGrafAndPaint)->Unit(benchmark::kMicrosecond);

void BM_ComPortRxChar(benchmark::State &state)
{
    Window window;
    window.Form->ComPort->SetConnected(true);
    const int batch = int(state.range(0));
    window.Device->Fill(batch);
    window.Form->ComPortRxChar(batch); // the receive buffer grows once
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.Device->Fill(batch);
        const long long before = Allocations.load();
        state.ResumeTiming();
        window.Form->ComPortRxChar(batch);
        allocations += Allocations.load() - before;
    }
    state.counters["allocs/op"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.SetBytesProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ComPortRxChar)->Arg(1)->Arg(64)->Arg(4096);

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
