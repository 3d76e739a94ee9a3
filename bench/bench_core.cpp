// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the program's hot paths: taking in a sample, redrawing the chart,
// and handling a receive notification; of recording, opening a recording,
// reading its times file and its CSV text; and of reading and saving a
// large settings file. Each
// reports the allocations made per operation, Qt's included.
#include "AllocationCounter.h"
#include "ChartView.h"
#include "CsvExport.h"
#include "LinkSettings.h"
#include "MainWindow.h"
#include "Measurements.h"
#include "MemoryDevice.h"
#include "PosixFileStore.h"
#include "Recorder.h"
#include "RecordingLoader.h"
#include "SampleHistory.h"
#include "SampleRing.h"
#include "SampleTimes.h"
#include "SessionDriver.h"
#include "TimesFile.h"
#include "TraceShape.h"
#include "TriggerSearch.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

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

// Times a test tick, the redraw it asks for and the one paint of the plot
// area, with the background drawn once before.
void timeRedrawAndPaint(benchmark::State &state, Window &w)
{
    w.chart->repaint();
    const long long before = Allocations.load();
    for (auto _ : state) {
        w.session->feedTestSample();
        w.chart->repaint(w.chart->plotArea());
    }
    reportAllocations(state, before);
}

// A redraw and the one paint it asks for: the plot area's.
void BM_RedrawAndPaint(benchmark::State &state)
{
    Window w;
    timeRedrawAndPaint(state, w);
}
BENCHMARK(BM_RedrawAndPaint)->Unit(benchmark::kMicrosecond);

// One wakeup's batch of received bytes, through the link to the history.
// Times the delivery of batch bytes at a time to the open link of w,
// counting the allocations each makes.
void timeDeliveries(benchmark::State &state, Window &w, int batch)
{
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

void BM_ReceiveBatch(benchmark::State &state)
{
    Window w;
    w.session->toggleLink();
    const int batch = int(state.range(0));
    w.device->fill(batch);
    w.device->deliver(); // the first batch sets the redraw's deadline
    timeDeliveries(state, w, batch);
}
BENCHMARK(BM_ReceiveBatch)->Arg(1)->Arg(64)->Arg(4096);

// Bytes that fill both channels' rings of a history: 0, 1, ... 255 again
// and again, as MemoryDevice::fill makes them.
constexpr int64_t BytesToFillHistory = 2 * (int64_t(1) << SampleRing::DefaultCapacityBits);

void fillHistory(SampleHistory &history)
{
    for (int64_t i = 0; i < BytesToFillHistory; ++i)
        history.addSample(int32_t(i & 0xFF));
}

// Taking in samples once both channels' rings are full: every sample
// overwrites the oldest one and updates the summary.
void BM_AddSampleFullHistory(benchmark::State &state)
{
    auto history = std::make_unique<SampleHistory>();
    fillHistory(*history);
    int32_t b = 0;
    const long long before = Allocations.load();
    for (auto _ : state) {
        history->addSample(b);
        b = (b + 129) & 0xFF;
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(history->sampleNumber());
    state.SetBytesProcessed(state.iterations());
}
BENCHMARK(BM_AddSampleFullHistory);

// BM_ReceiveBatch with both channels' rings full.
void BM_ReceiveBatchFullHistory(benchmark::State &state)
{
    Window w;
    w.session->toggleLink();
    const int batch = int(state.range(0));
    for (int64_t delivered = 0; delivered < BytesToFillHistory; delivered += 4096) {
        w.device->fill(4096);
        w.device->deliver();
    }
    timeDeliveries(state, w, batch);
}
BENCHMARK(BM_ReceiveBatchFullHistory)->Arg(4096);

// BM_RedrawAndPaint with both channels' rings full and about state.range(0)
// samples of each in view: the default view at 512, wider ones zoomed out
// with the wheel at the chart's right end, so that the view stays live and
// each redraw draws the newest samples. Each batch of received bytes is
// 4096 bytes from batchOf(number of bytes before it).
void timeRedrawAndPaintHistory(benchmark::State &state, const std::function<std::vector<uint8_t>(int64_t)> &batchOf,
                               bool timeAxis = false)
{
    Window w;
    w.session->toggleLink();
    for (int64_t delivered = 0; delivered < BytesToFillHistory; delivered += 4096) {
        w.device->put(batchOf(delivered));
        w.device->deliver();
    }
    w.session->toggleLink();
    const HistoryView &view = w.session->historyView();
    const QPoint rightEnd(w.chart->plotArea().right(), w.chart->plotArea().center().y());
    while (view.width() < state.range(0)) {
        QWheelEvent wheel(QPointF(rightEnd), QPointF(w.chart->mapToGlobal(rightEnd)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.chart, &wheel);
    }
    if (timeAxis) {
        // The bottom axis's numbers move on with a running picture: each
        // redraw paints the whole chart, its background included.
        w.session->runCommand(WindowModel::Command::TimeAxis);
        w.chart->repaint();
        const long long before = Allocations.load();
        for (auto _ : state) {
            w.session->feedTestSample();
            w.chart->repaint();
        }
        reportAllocations(state, before);
    } else {
        timeRedrawAndPaint(state, w);
    }
    state.counters["inView"] = double(view.width());
}

// The bytes 0, 1, ... 255 again and again (MemoryDevice::fill): every
// column of more than 128 samples spans 0 to 127.
void BM_RedrawAndPaintHistory(benchmark::State &state)
{
    timeRedrawAndPaintHistory(state, [](int64_t) {
        std::vector<uint8_t> batch(4096);
        for (size_t i = 0; i < batch.size(); ++i)
            batch[i] = uint8_t(i & 0xFF);
        return batch;
    });
}
BENCHMARK(BM_RedrawAndPaintHistory)->Arg(512)->Arg(65536)->Arg(1 << 19)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

// The same on the time axis, the whole chart painted at each redraw.
void BM_RedrawAndPaintTimeAxis(benchmark::State &state)
{
    timeRedrawAndPaintHistory(
        state,
        [](int64_t) {
            std::vector<uint8_t> batch(4096);
            for (size_t i = 0; i < batch.size(); ++i)
                batch[i] = uint8_t(i & 0xFF);
            return batch;
        },
        true);
}
BENCHMARK(BM_RedrawAndPaintTimeAxis)->Arg(512)->Arg(65536)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

// The same with both channels rising and falling slowly, a step a 4096
// samples, 0 to 127 and back: most columns of many samples hold their least
// and greatest at their two ends, so that the summary is read down to the
// samples there, and each trace is a thin line.
void BM_RedrawAndPaintSlowHistory(benchmark::State &state)
{
    timeRedrawAndPaintHistory(state, [](int64_t delivered) {
        std::vector<uint8_t> batch(4096);
        for (size_t i = 0; i < batch.size(); ++i) {
            const int64_t sample = (delivered + int64_t(i)) / 2; // of each channel
            const int step = int((sample >> 12) % 254);
            const int value = step < 127 ? step : 254 - step;
            batch[i] = uint8_t(i % 2 ? value + 128 : value);
        }
        return batch;
    });
}
BENCHMARK(BM_RedrawAndPaintSlowHistory)->Arg(512)->Arg(65536)->Arg(1 << 19)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

// The least and greatest of each of 1000 columns over the newest range(0)
// samples of a full ring of pseudo-random samples: the work of drawing a
// trace at any zoom.
void BM_RingColumns(benchmark::State &state)
{
    static const std::unique_ptr<SampleRing> ring = [] {
        auto full = std::make_unique<SampleRing>();
        uint32_t random = 1;
        for (int64_t i = 0; i < full->capacity(); ++i) {
            random = random * 1103515245u + 12345u;
            full->add(uint8_t((random >> 16) & 0x7F));
        }
        return full;
    }();
    const int64_t span = state.range(0);
    constexpr int Columns = 1000;
    std::vector<ValueRange> columns(Columns);
    const long long before = Allocations.load();
    for (auto _ : state) {
        ring->columns(ring->count() - span, ring->count(), columns.data(), Columns);
        benchmark::DoNotOptimize(columns.data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RingColumns)->Arg(512)->Arg(65536)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

// The measurements of the box over the newest range(0) samples of a full
// ring: a noisy sine of period 1000 (its crossings counted over the newest
// raw samples), or with range(1) one of period 3,000,000 (too slow for
// them: counted over the min/max summary's columns). The same cost at
// every depth.
void BM_Measurements(benchmark::State &state)
{
    const auto fullRing = [](double period) {
        auto full = std::make_unique<SampleRing>();
        uint32_t random = 1;
        for (int64_t i = 0; i < full->capacity(); ++i) {
            random = random * 1103515245u + 12345u;
            const double wave = 60 * std::sin(6.283185307179586 * double(i) / period);
            full->add(uint8_t(std::clamp(64 + int(std::lround(wave)) + int((random >> 16) % 7) - 3, 0, 127)));
        }
        return full;
    };
    static const std::unique_ptr<SampleRing> fast = fullRing(1000);
    static const std::unique_ptr<SampleRing> slow = fullRing(3000000);
    const SampleRing &ring = state.range(1) ? *slow : *fast;
    const int64_t span = state.range(0);
    const long long before = Allocations.load();
    for (auto _ : state) {
        Measurement measured = Measurements::measure(ring, ring.count() - span, ring.count());
        benchmark::DoNotOptimize(measured);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_Measurements)
    ->Args({512, 0})
    ->Args({65536, 0})
    ->Args({1 << 24, 0})
    ->Args({1 << 24, 1})
    ->Unit(benchmark::kMicrosecond);

// The trigger's search through a full ring of 16,777,216 samples: a flat
// signal with one lone pulse near its far end, found from the oldest sample
// forward (next) and from the newest back (previous); and a noisy wave that
// crosses every few hundred samples, its next crossing from the middle.
void BM_TriggerSearch(benchmark::State &state)
{
    const bool noisy = state.range(0) == 1;
    static const std::unique_ptr<SampleRing> flat = [] {
        auto ring = std::make_unique<SampleRing>();
        const int64_t pulse = ring->capacity() - 12345;
        for (int64_t i = 0; i < ring->capacity(); ++i)
            ring->add(uint8_t(i == pulse ? 100 : 30));
        return ring;
    }();
    static const std::unique_ptr<SampleRing> wave = [] {
        auto ring = std::make_unique<SampleRing>();
        uint32_t random = 1;
        for (int64_t i = 0; i < ring->capacity(); ++i) {
            random = random * 1103515245u + 12345u;
            ring->add(uint8_t((i % 300 < 150 ? 20 : 100) + int((random >> 16) % 8)));
        }
        return ring;
    }();
    const SampleRing &ring = noisy ? *wave : *flat;
    const TriggerSearch::Crossing rising{TriggerSearch::Edge::Rising, 64, 2};
    const int64_t from = noisy ? ring.count() / 2 : 0;
    const long long before = Allocations.load();
    int64_t found = 0;
    for (auto _ : state) {
        found = TriggerSearch::next(ring, rising, from) + TriggerSearch::previous(ring, rising, ring.count());
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(noisy ? "noisy wave" : "lone pulse");
    reportAllocations(state, before);
}
BENCHMARK(BM_TriggerSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Resident memory of the process in bytes.// Resident memory of the process in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Filling a new history until both channels' rings are full: the speed, the
// allocations, and the memory taken, empty and full (counted at the first
// fill, when the process has no freed memory at hand to reuse).
void BM_HistoryFill(benchmark::State &state)
{
    bool first = true;
    for (auto _ : state) {
        const double residentBefore = residentBytes();
        const long long allocationsBefore = Allocations.load();
        auto history = std::make_unique<SampleHistory>();
        const long long allocationsEmpty = Allocations.load() - allocationsBefore;
        const double residentEmpty = residentBytes() - residentBefore;
        fillHistory(*history);
        state.PauseTiming();
        if (!first) {
            history.reset();
            state.ResumeTiming();
            continue;
        }
        first = false;
        state.counters["allocs_empty"] = double(allocationsEmpty);
        state.counters["allocs_full"] = double(Allocations.load() - allocationsBefore);
        state.counters["rss_empty_MB"] = residentEmpty / 1e6;
        state.counters["rss_full_MB"] = (residentBytes() - residentBefore) / 1e6;
        state.counters["kept_MB"] =
            double(history->ring(1).allocatedBytes() + history->ring(2).allocatedBytes()) / 1e6;
        history.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * BytesToFillHistory);
}
BENCHMARK(BM_HistoryFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// Recording at the fastest line rate, 25,600 bytes a second as the line
// hands them over, 26 bytes a millisecond, the window handing the batch
// to the writer at every redraw (100 ms), with the time of every read: the
// core's whole part, the window's thread and the writer's, with files that
// write nowhere. The cost a byte, and the share of a core at that rate.
struct NullRecordingFile : RecordingFile
{
    bool append(const uint8_t *, size_t, std::string &) override { return true; }
    bool finish(std::string &) override { return true; }
};

void BM_RecordAtLineRate(benchmark::State &state)
{
    constexpr int BytesPerMs = 26;
    constexpr int MsPerRedraw = 100;
    constexpr double LineRate = 25600;
    std::vector<uint8_t> read(BytesPerMs);
    for (int i = 0; i < BytesPerMs; ++i)
        read[size_t(i)] = uint8_t(i * 11);
    NullRecordingFile file;
    auto queue = std::make_shared<RecordingQueue>();
    Recorder recorder;
    recorder.start("bench.bin", queue);
    int64_t micros = 0;
    const long long before = Allocations.load();
    for (auto _ : state) {
        for (int ms = 0; ms < MsPerRedraw; ++ms)
            recorder.append(read.data(), read.size(), micros += 1000);
        recorder.handOver();
        queue->writeQueued(file, &file);
    }
    reportAllocations(state, before);
    const double bytes = double(state.iterations()) * BytesPerMs * MsPerRedraw;
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ns/byte"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] =
        benchmark::Counter(bytes / (100.0 * LineRate), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    recorder.stop();
    queue->writeQueued(file, &file);
}
BENCHMARK(BM_RecordAtLineRate);

// A recording of state.range(0) MB opened into a new full-size history,
// from memory: a file of random-looking bytes of both channels. Beyond the
// 2 x 2^24 samples a history keeps, a file costs its count pass only.
struct PatternSource : RecordingSource
{
    std::vector<uint8_t> pattern = std::vector<uint8_t>(RecordingLoader::ChunkBytes);
    PatternSource()
    {
        uint32_t x = 12345;
        for (uint8_t &byte : pattern) {
            x = x * 1103515245u + 12345u;
            byte = uint8_t(x >> 24);
        }
    }
    bool read(int64_t offset, uint8_t *out, size_t size, std::string &) override
    {
        const size_t at = size_t(offset) % pattern.size();
        std::memcpy(out, pattern.data() + at, size); // chunks start at chunk multiples
        return true;
    }
};

void BM_OpenRecording(benchmark::State &state)
{
    PatternSource source;
    const int64_t size = state.range(0) << 20;
    SampleHistory history;
    for (auto _ : state) {
        RecordingLoader loader(history, source, size);
        if (!loader.loadAll()) {
            state.SkipWithError("the load failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_OpenRecording)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

// The same with its times as a rate: every channel's run that gives way
// to the other's checked for a mark of its own.
void BM_OpenRecordingWithRate(benchmark::State &state)
{
    PatternSource source;
    const int64_t size = state.range(0) << 20;
    SampleHistory history;
    TimesFile::Contents rate;
    rate.rate = 25600;
    std::string error;
    for (auto _ : state) {
        RecordingLoader loader(history, source, size);
        if (!loader.setTimes(rate, error) || !loader.loadAll()) {
            state.SkipWithError("the load failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["timesBytes"] = double(history.times().allocatedBytes());
}
BENCHMARK(BM_OpenRecordingWithRate)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

// Times files of about size bytes: marks as a writer writes them, and two
// made to trip a parser that goes back over what it read: one mark whose
// numbers are long runs of leading zeros, and lines of blanks only. Each
// reads in time in proportion to its size (bytes_per_second the same at
// both sizes).
std::string timesMarks(size_t size)
{
    std::string text;
    TimesFile::appendFirstLine(text, "\n");
    for (int64_t i = 1; text.size() < size; ++i)
        TimesFile::appendMark(text, {i * 960, i * 1000117}, "\n");
    return text;
}
std::string timesLongNumbers(size_t size)
{
    return std::string(TimesFile::FirstLine) + "\n" + std::string(size / 2, '0') + "1 " + std::string(size / 2, '0') + "1\n";
}
std::string timesBlankLines(size_t size)
{
    std::string text = std::string(TimesFile::FirstLine) + "\n";
    while (text.size() < size)
        text += std::string(1000, ' ') + "\r\n";
    return text;
}

void BM_TimesFileParse(benchmark::State &state, std::string (*make)(size_t))
{
    const std::string text = make(size_t(state.range(0)));
    TimesFile::Contents contents;
    std::string error;
    for (auto _ : state) {
        if (!TimesFile::parse(text, contents, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(contents.marks.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK_CAPTURE(BM_TimesFileParse, Marks, timesMarks)->Arg(1 << 16)->Arg(1 << 22)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimesFileParse, LongNumbers, timesLongNumbers)->Arg(1 << 16)->Arg(1 << 22)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimesFileParse, BlankLines, timesBlankLines)->Arg(1 << 16)->Arg(1 << 22)->Unit(benchmark::kMicrosecond);

// The CSV text of state.range(0) samples a channel, a block at a time.
void BM_CsvExport(benchmark::State &state)
{
    SampleHistory history;
    for (int64_t i = 0; i < 2 * state.range(0); ++i)
        history.addSample(int32_t((i * 37) % 256));
    const std::array<std::string, 2> names = {"Vstup_1", "Vstup_2"};
    int64_t textBytes = 0;
    std::string text;
    for (auto _ : state) {
        CsvExport csv(history.ring(1), history.ring(2), CsvExport::newest(history.ring(1), history.ring(2), state.range(0)),
                      names, "\n");
        while (true) {
            text.clear();
            if (!csv.next(text))
                break;
            textBytes += int64_t(text.size());
        }
    }
    state.SetBytesProcessed(textBytes);
}
BENCHMARK(BM_CsvExport)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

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

// Both channels' traces of a view of range(0) samples over a plot 1000
// device columns wide and 400 high, from two full rings of pseudo-random
// samples: the counts of each column shaded (or, at 512, the points of
// today's polyline) worked out and drawn. The cost of a redraw of the plot at every
// depth of the history.
void BM_HistoryTraces(benchmark::State &state)
{
    static const std::unique_ptr<std::array<SampleRing, 2>> rings = [] {
        auto full = std::make_unique<std::array<SampleRing, 2>>();
        uint32_t random = 7;
        for (SampleRing &ring : *full)
            for (int64_t i = 0; i < ring.capacity(); ++i) {
                random = random * 1103515245u + 12345u;
                ring.add(uint8_t((random >> 16) & 0x7F));
            }
        return full;
    }();
    constexpr int Columns = 1000;
    constexpr int Rows = 400;
    std::vector<uint32_t> pixels(size_t(Columns) * Rows);
    const PixelBuffer image{pixels.data(), Columns, Rows, Columns};
    const ValueScale scale{-1, double(Rows - 1) / 129, double(Rows - 1)};
    const int64_t span = state.range(0);
    std::array<TraceShape, 2> shapes;
    std::array<int, Raster::ShadedValues> valueTops{};
    for (int v = 0; v < Raster::ShadedValues; ++v)
        valueTops[size_t(v)] = roundToPixel(scale.row(v));
    Raster::ShadeScratch scratch;
    const long long before = Allocations.load();
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        std::array<Raster::ShadedTrace, 2> shaded;
        for (size_t c = 0; c < 2; ++c) {
            const SampleRing &ring = (*rings)[c];
            TraceShape &shape = shapes[c];
            shape.build(ring, ring.count() - span, ring.count(), Columns, scale);
            const uint32_t ink = c == 0 ? 0xFF008000u : 0xFFFF0000u;
            shaded[c] = {shape.shades.data(), shape.valueSpans.data(), ink};
            for (size_t i = 0; i + 1 < shape.points.size(); ++i)
                Raster::drawLine(image, shape.points[i], shape.points[i + 1], ink);
        }
        if (!shapes[0].shades.empty())
            Raster::shadeColumns(image, shaded.data(), 2, Columns, valueTops.data(), 1, 0xFFFFFFFFu, scratch);
        benchmark::DoNotOptimize(pixels.data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_HistoryTraces)->Arg(512)->Arg(65536)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

// The marks of when samples came, alone: a read of 230 bytes of both
// channels every 20 ms (115200 baud, 87 us a byte), on a clock the
// benchmark moves, each read late by up to state.range(0) us. Within the
// coalescer's tolerance a steady stream keeps a handful of marks; beyond it
// about a mark a read. marks: those held at the end.
void BM_MarkArrival(benchmark::State &state)
{
    SampleTimes times;
    const int64_t late = state.range(0);
    std::array<int64_t, 2> counts{};
    int64_t micros = 0;
    uint32_t random = 1;
    const long long before = Allocations.load();
    for (auto _ : state) {
        counts[0] += 115;
        counts[1] += 115;
        micros += 20000;
        random = random * 1103515245u + 12345u;
        times.mark(counts, micros + (late > 0 ? int64_t(random >> 8) % late : 0), 87);
    }
    reportAllocations(state, before);
    state.counters["marks"] = double(times.markCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarkArrival)->Arg(0)->Arg(500)->Arg(5000);

// The memory of the times at full depth: a history whose rings are full
// (2^24 samples a channel), fed in reads of 230 bytes of both channels at
// 115200 baud (87 us a byte; 20 ms a read), each read on time
// (state.range(0) = 0) or late by up to state.range(0) us, so that every
// read needs a mark of its own and the marks reach their cap.
// timesBytes: SampleTimes::allocatedBytes at the end; marks: those held.
void BM_TimesMemoryFullHistory(benchmark::State &state)
{
    for (auto _ : state) {
        auto history = std::make_unique<SampleHistory>();
        std::vector<uint8_t> read(230);
        for (size_t i = 0; i < read.size(); ++i)
            read[i] = uint8_t(i % 2 ? 200 : 7);
        const int64_t late = state.range(0);
        uint32_t random = 1;
        int64_t micros = 0;
        for (int64_t fed = 0; fed < 2 * BytesToFillHistory; fed += int64_t(read.size())) {
            history->addSamples(read.data(), read.size());
            micros += int64_t(read.size()) * 87;
            random = random * 1103515245u + 12345u;
            history->markArrival(micros + (late > 0 ? int64_t(random >> 8) % late : 0), 87);
        }
        state.counters["timesBytes"] = double(history->times().allocatedBytes());
        state.counters["marks"] = double(history->times().markCount());
        benchmark::DoNotOptimize(history->times().timeOf(1, history->ring(1).oldest()));
    }
}
BENCHMARK(BM_TimesMemoryFullHistory)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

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
