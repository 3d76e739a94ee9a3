// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of the main window over the kept history: the window model's
// view, moved by the chart's wheel, keys and drags, drawn and labelled.
#include "ChartFixture.h"
#include "FakeDevice.h"
#include "HistoryTexts.h"
#include "Measurements.h"
#include "MemoryFileStore.h"
#include "SampleTimes.h"
#include "TestPlatform.h"
#include "RangeLabels.h"
#include "WindowModel.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A window model whose chart follows its view, on a fake device whose link
// is open.
struct Window : WindowModelObserver
{
    FakeDevice device;
    MemoryFileStore store;
    TestPlatform platform;
    int64_t clock = 1000;
    std::unique_ptr<WindowModel> model;
    Chart chart;

    explicit Window(double ratio = 1)
        : chart(ratio)
    {
        model = std::make_unique<WindowModel>(
            Session::Environment{device, store, "/x/Dvojstopa.ini", {}, [this] { return clock; }}, platform, *this);
        REQUIRE(model->session().choosePort("A"));
        REQUIRE(model->session().toggleLink());
        chart.model.followHistory(&model->historyView(), WindowModel::traceChannels());
        showPoints();
    }

    // Bytes from the line, then the redraw they are due.
    void receive(const std::vector<uint8_t> &bytes)
    {
        device.deliver(bytes);
        clock += 1000;
        static_cast<void>(model->session().advance());
    }
    // channel 1 samples of value, count of them
    void receiveChannel1(uint8_t value, size_t count) { receive(std::vector<uint8_t>(count, value)); }

    // What a front-end does after the chart's scales or view changed.
    void chartMoved() { model->setChartZoomed(chart.model.isZoomed()); }
    void showPoints()
    {
        for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace)
            chart.model.setPoints(int(trace), model->points(trace));
    }
    const HistoryView &view() const { return model->historyView(); }
    bool originalScaleEnabled() const { return model->menuEntry(WindowModel::Command::OriginalScale).enabled; }

    void linkChanged() override {}
    void pointsChanged() override
    {
        if (model) // not while it is made
            showPoints();
    }
    void frozenChanged() override { chart.model.setFrozen(model->isFrozen()); }
    void menuChanged() override {}
    void linkFailed(const std::string &) override {}
    void deadlineChanged() override {}
};

// Samples of both channels, count of each: channel 1 a ramp, channel 2 its
// mirror.
std::vector<uint8_t> bothChannels(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(i % 128));
        bytes.push_back(uint8_t(SampleHistory::Channel2Flag + 127 - i % 128));
    }
    return bytes;
}

// Samples from the view's left end, and from its right end, to the
// picture's newest sample of channel 1.
int64_t firstBack(const HistoryView &view)
{
    return view.pictureCount(1) - 1 - view.first(1);
}
int64_t newestBack(const HistoryView &view)
{
    return view.pictureCount(1) - view.last(1);
}

}

TEST_SUITE("history chart")
{
    TEST_CASE("the default view is drawn, read out and copied as a chart of the points is")
    {
        for (double ratio : {1.0, 2.0}) {
            CAPTURE(ratio);
            Window w(ratio);
            w.receive(bothChannels(3000));
            Chart plain(ratio);
            for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace)
                plain.model.setPoints(int(trace), w.model->points(trace));
            REQUIRE(w.view().isDefault());
            CHECK_FALSE(w.chart.model.isZoomed());
            CHECK(w.chart.paint().pixels == plain.paint().pixels);
            // the copy and the read-out number the points as the samples are
            // numbered everywhere: the newest channel 1 sample is the 3000th
            const auto numbered = [](const std::string &text) {
                std::string out;
                size_t at = 0;
                while (at < text.size()) {
                    size_t end = text.find('\n', at);
                    if (end == std::string::npos)
                        end = text.size();
                    std::string line = text.substr(at, end - at);
                    const size_t from = line.rfind("x: ", 0) == 0 ? 3 : 0;
                    const size_t digits = line.find_first_not_of("0123456789", from);
                    if (digits > from && (digits == std::string::npos || line[digits] == '\t'))
                        line = line.substr(0, from) + std::to_string(std::stoll(line.substr(from, digits - from)) + 3000 - 511) +
                               (digits == std::string::npos ? "" : line.substr(digits));
                    out += line + "\n";
                    at = end + 1;
                }
                return out;
            };
            CHECK(w.chart.model.copyText() == numbered(plain.model.copyText()));
            const PixelPoint at = plain.plotPoint(0.3, 0.5);
            w.chart.pointer.move(at, {});
            plain.pointer.move(at, {});
            CHECK(w.chart.model.readoutText() + "\n" == numbered(plain.model.readoutText()));
            CHECK(w.chart.paint().pixels == plain.paint().pixels);
            const int32_t number = w.model->session().history().sampleNumber();
            CHECK(w.model->oldestSampleText() == RangeLabels::leftText(number, SampleHistory::Length, SampleHistory::SampleNumberModulus));
            CHECK(w.model->newestSampleText() == RangeLabels::rightText(number));
            CHECK(w.model->historyMark().empty());
            CHECK(w.chart.model.historyMark().empty());
        }
    }

    TEST_CASE("the wheel, the keys and a right drag move the view; the labels, the mark and the menu follow")
    {
        Window w;
        w.receive(bothChannels(100000));
        ChartModel &chart = w.chart.model;
        const PixelRect plot = chart.plotArea();

        // out at the right end: wider and still live
        CHECK(chart.wheel({plot.right(), plot.top + 10}, -3));
        w.chartMoved();
        CHECK(w.view().width() > HistoryView::DefaultWidth);
        CHECK(w.view().isLive());
        CHECK(chart.isZoomed());
        CHECK(w.originalScaleEnabled());
        CHECK(w.model->oldestSampleText() == HistoryTexts::positionText(w.view().first(1)));
        CHECK(w.model->newestSampleText() == "100000"); // the sample's number
        CHECK(w.model->historyMark() == "Zive");
        CHECK(w.model->historyMarkName() == "Pohled do historie: Zive");
        CHECK(chart.historyMark() == "Zive");

        // the keys, each from where the one before left the view
        struct Case
        {
            ChartModel::HistoryMove move;
            int64_t newestBack; // of channel 1, at the view's right end
            bool live;          // otherwise stopped: a key that looks back stops
        };
        const int64_t width = w.view().width();
        const int64_t step = width / HistoryView::StepsPerView;
        const Case cases[] = {
            {ChartModel::HistoryMove::StepBack, step, false},
            {ChartModel::HistoryMove::PageBack, step + width, false},
            {ChartModel::HistoryMove::StepForward, width, false},
            {ChartModel::HistoryMove::PageForward, 0, false},
            {ChartModel::HistoryMove::Oldest, 100000 - width, false},
            {ChartModel::HistoryMove::Newest, 0, true},
        };
        for (const Case &c : cases) {
            CAPTURE(int(c.move));
            CHECK(chart.moveHistory(c.move));
            w.chartMoved();
            CHECK(newestBack(w.view()) == c.newestBack);
            CHECK(w.view().isLive() == c.live);
            CHECK(w.model->isFrozen() == !c.live);
            CHECK(chart.isFrozen() == !c.live);
            CHECK(w.model->menuEntry(WindowModel::Command::Freeze).text == (c.live ? "Zmrazit" : "Rozmrazit"));
            CHECK(w.model->historyMark() == (c.live ? "Zive" : "Historie"));
            CHECK(w.model->newestSampleText() == HistoryTexts::positionText(100000 - 1 - c.newestBack));
        }
        CHECK_FALSE(chart.moveHistory(ChartModel::HistoryMove::Newest)); // there already

        // a right drag to the right shows older samples, and moves the values
        // as ever; the picture runs on
        const ButtonsHeld right{false, true, false};
        const double before = chart.range().yMin;
        w.chart.pointer.press(PointerButton::Right, w.chart.plotPoint(0.3, 0.5), right);
        CHECK(w.chart.pointer.move(w.chart.plotPoint(0.6, 0.4), right).rangeChanged);
        w.chart.pointer.release(PointerButton::Right, w.chart.plotPoint(0.6, 0.4), {});
        w.chartMoved();
        const double samplesAcross = 0.3 * double(width - 1);
        CHECK(double(newestBack(w.view())) == doctest::Approx(samplesAcross).epsilon(0.02));
        CHECK(chart.range().yMin < before);
        CHECK(chart.range().xMin == 0); // the horizontal scale is the view's
        CHECK(w.model->historyMark() == "Zive");
        CHECK_FALSE(w.model->isFrozen());

        // the original scale: the default live view, its labels, no mark
        CHECK(chart.originalScale());
        w.chartMoved();
        CHECK(w.view().isDefault());
        CHECK_FALSE(chart.isZoomed());
        CHECK_FALSE(w.originalScaleEnabled());
        CHECK(w.model->newestSampleText() == std::to_string(w.model->session().history().sampleNumber()));
        CHECK(w.model->historyMark().empty());
        CHECK_FALSE(chart.originalScale());
    }

    TEST_CASE("a left drag zooms into the view and its undo goes back, at any depth")
    {
        Window w;
        w.receive(bothChannels(50000));
        ChartModel &chart = w.chart.model;
        REQUIRE(chart.moveHistory(ChartModel::HistoryMove::Oldest)); // the default width, oldest samples
        while (chart.wheel(w.chart.plotPoint(0.5, 0.5), -1)) {
        }
        const HistoryView deep = w.view();
        REQUIRE(deep.width() == 50000);
        const ButtonsHeld left{true, false, false};
        w.chart.pointer.press(PointerButton::Left, w.chart.plotPoint(0.25, 0.25), left);
        w.chart.pointer.move(w.chart.plotPoint(0.75, 0.75), left);
        CHECK(w.chart.pointer.release(PointerButton::Left, w.chart.plotPoint(0.75, 0.75), {}).rangeChanged);
        CHECK(w.view().width() == doctest::Approx(25000).epsilon(0.01));
        CHECK(firstBack(w.view()) == doctest::Approx(firstBack(deep) - 12500).epsilon(0.01));
        CHECK(chart.range().yMax < ChartModel::AxisMaximum);
        // new samples leave a stopped view on its samples
        REQUIRE_FALSE(w.view().isRunning()); // Home stopped it
        const int64_t first = w.view().first(1);
        w.receive(bothChannels(1000));
        CHECK(w.view().first(1) == first);

        // zooms in until the view would be narrower than the narrowest: that
        // one is refused whole
        const PixelRect plot = chart.plotArea();
        const auto zoomNarrower = [&] { return chart.zoomTo(plot.left, plot.top + 10, plot.left + 20, plot.bottom() - 10); };
        while (zoomNarrower()) {
        }
        const HistoryView narrow = w.view();
        const ChartRange range = chart.range();
        CHECK(narrow.width() >= HistoryView::MinimumWidth);
        CHECK(narrow.width() < 100);
        CHECK_FALSE(zoomNarrower());
        CHECK(w.view().width() == narrow.width());
        CHECK(w.view().first(1) == narrow.first(1));
        CHECK(chart.range() == range);

        // one undo for all of them: the deep view back, the values' range too
        CHECK(chart.undoZoom());
        CHECK(w.view().width() == deep.width());
        CHECK(w.view().first(1) == deep.first(1));
        CHECK(chart.range().yMax == ChartModel::AxisMaximum);
        CHECK_FALSE(chart.undoZoom());
    }

    TEST_CASE("a frozen picture holds at any zoom while samples enter the history, and moves anywhere in it")
    {
        Window w;
        w.receive(bothChannels(20000));
        ChartModel &chart = w.chart.model;
        REQUIRE(chart.wheel({chart.plotArea().right(), chart.plotArea().top + 5}, -4));
        w.chartMoved();
        REQUIRE(w.view().isLive());
        const ChartPicture live = w.chart.paint(false); // without the pause mark
        const std::string left = w.model->oldestSampleText();
        const std::string copied = chart.copyText();

        w.model->setFrozen(true);
        w.receive(bothChannels(3000));
        CHECK(w.chart.paint(false).pixels == live.pixels);
        CHECK(w.model->oldestSampleText() == left);
        CHECK(chart.copyText() == copied);
        // every move works, on the whole kept history, and the picture holds
        // its samples after each while more arrive
        const auto moved = [&](bool changed) {
            w.chartMoved();
            const ChartPicture before = w.chart.paint(false);
            const std::string text = chart.copyText();
            w.receive(bothChannels(500));
            CHECK(w.chart.paint(false).pixels == before.pixels);
            CHECK(chart.copyText() == text);
            CHECK(w.model->isFrozen());
            return changed;
        };
        CHECK(moved(chart.wheel(w.chart.plotPoint(0.5, 0.5), 1)));
        CHECK(moved(chart.moveHistory(ChartModel::HistoryMove::StepBack)));
        CHECK(moved(chart.moveHistory(ChartModel::HistoryMove::PageBack)));
        CHECK(moved(chart.moveHistory(ChartModel::HistoryMove::Oldest)));
        CHECK(w.view().first(1) == w.view().channel1().oldest());
        CHECK(moved(chart.moveHistory(ChartModel::HistoryMove::PageForward)));
        CHECK(moved(chart.moveHistory(ChartModel::HistoryMove::StepForward)));
        CHECK(moved(chart.zoomTo(w.chart.plotPoint(0.2, 0.2).x, w.chart.plotPoint(0.2, 0.2).y,
                                 w.chart.plotPoint(0.6, 0.8).x, w.chart.plotPoint(0.6, 0.8).y)));
        const ButtonsHeld right{false, true, false};
        w.chart.pointer.press(PointerButton::Right, w.chart.plotPoint(0.3, 0.5), right);
        CHECK(moved(w.chart.pointer.move(w.chart.plotPoint(0.6, 0.5), right).rangeChanged));
        w.chart.pointer.release(PointerButton::Right, w.chart.plotPoint(0.6, 0.5), {});
        CHECK(moved(chart.undoZoom()));
        // forward to the newest kept now: newer than the picture it froze on
        while (chart.moveHistory(ChartModel::HistoryMove::PageForward)) {
        }
        w.chartMoved();
        CHECK(w.view().last(1) == w.view().channel1().count());
        CHECK(w.model->isFrozen());

        // the release runs at the same zoom, at the newest samples, and
        // follows them
        const int64_t width = w.view().width();
        w.model->setFrozen(false);
        CHECK(w.view().isLive());
        CHECK(w.view().width() == width);
        CHECK(w.chart.paint(false).pixels != live.pixels);
        CHECK(w.model->newestSampleText() == HistoryTexts::positionText(w.view().channel1().newest()));
        CHECK(w.model->historyMark() == "Zive");
        // Esc, the original scale: the default running view
        chart.moveHistory(ChartModel::HistoryMove::StepBack);
        w.chartMoved();
        REQUIRE(w.model->isFrozen());
        CHECK(chart.originalScale());
        w.chartMoved();
        CHECK_FALSE(w.model->isFrozen());
        CHECK(w.view().isDefault());
    }

    TEST_CASE("copy, CSV and read-out of a picture, running or stopped, give exactly its samples, numbered alike")
    {
        for (const bool zoomed : {false, true}) {
            CAPTURE(zoomed);
            Window w;
            w.receive(bothChannels(5000));
            ChartModel &chart = w.chart.model;
            if (zoomed) {
                REQUIRE(chart.zoomTo(w.chart.plotPoint(0.3, 0.0).x, w.chart.plotPoint(0.3, 0.0).y,
                                     w.chart.plotPoint(0.6, 1.0).x, w.chart.plotPoint(0.6, 1.0).y));
                w.chartMoved();
            }
            // bytes arrive after the last redraw, then the picture stops
            w.device.deliver(bothChannels(467));
            w.model->setFrozen(true);
            w.receive(bothChannels(100));
            const HistoryView &view = w.view();
            const std::string copied = chart.copyText();
            // the copy's first and last numbers are those of the range labels
            const size_t firstLine = copied.find('\n') + 1;
            const std::string firstNumber = copied.substr(firstLine, copied.find('\t', firstLine) - firstLine);
            const size_t lastLine = copied.rfind('\n', copied.size() - 2) + 1;
            const std::string lastNumber = copied.substr(lastLine, copied.find('\t', lastLine) - lastLine);
            if (zoomed) {
                CHECK(firstNumber == w.model->oldestSampleText());
            } else {
                CHECK(firstNumber == HistoryTexts::positionText(view.first(1)));
            }
            CHECK(lastNumber == HistoryTexts::positionText(view.pictureCount(1) - 1 - newestBack(view)));
            // the CSV: the same numbers and values, ';' between them
            auto file = std::make_unique<TestPlatform::CsvFileInMemory>();
            file->outcome = std::make_shared<TestPlatform::CsvOutcome>();
            const std::shared_ptr<TestPlatform::CsvOutcome> outcome = file->outcome;
            w.model->saveCsv(std::move(file))->run();
            REQUIRE(outcome->committed);
            const std::string csv = csvSamples(outcome->text);
            std::string copiedAsCsv = copied;
            std::replace(copiedAsCsv.begin(), copiedAsCsv.end(), '\t', ';');
            CHECK(csv == copiedAsCsv);
            // the read-out of the last column: the last line's number and values
            w.chart.pointer.move({chart.plotArea().right(), chart.plotArea().top + 20}, {});
            CHECK(chart.readoutText().rfind("x: " + lastNumber, 0) == 0);
        }
    }

    TEST_CASE("a lone spike among a million samples is in the picture of the whole history")
    {
        for (double ratio : {1.0, 2.0}) {
            CAPTURE(ratio);
            Window w(ratio);
            std::vector<uint8_t> bytes(1000000, 10);
            bytes[377777] = 120;
            w.receive(bytes);
            ChartModel &chart = w.chart.model;
            while (chart.wheel(w.chart.plotPoint(0.5, 0.5), -2)) {
            }
            REQUIRE(w.view().width() == 1000000);
            const ChartPicture picture = w.chart.paint(false);
            const PixelRect area = chart.devicePlotArea();
            // the spike's column reaches the row of 120, shaded; every other
            // column stays at the row of 10
            const double rowsPerUnit = (chart.plotArea().bottom() - chart.plotArea().top) * ratio / (ChartModel::AxisMaximum - ChartModel::AxisMinimum);
            const int row120 = area.top + int(std::lround((ChartModel::AxisMaximum - 120) * rowsPerUnit));
            std::vector<int> reaching;
            for (int x = area.left; x <= area.right(); ++x) {
                const std::vector<int> rows = picture.rowsTinted(x, Red);
                if (!rows.empty() && rows.front() <= row120 + w.chart.w)
                    reaching.push_back(x);
            }
            CHECK(!reaching.empty());
            CHECK(reaching.size() <= size_t(2 * w.chart.w));
        }
    }
}

TEST_SUITE("history chart")
{
    TEST_CASE("the gap where the link was down is marked where it lies, in every view, and holds while frozen")
    {
        constexpr Rgb GapBlue = 0x0000FF;
        Window w;
        REQUIRE(w.model->session().setReconnect(true));
        w.receiveChannel1(10, 100);
        w.device.breakDown(EIO);
        REQUIRE(w.model->session().linkState() == Session::LinkState::Waiting);
        CHECK(w.chart.model.gapColumns().empty()); // not a gap until the link is back
        w.clock += Session::ReconnectRetryMs;
        static_cast<void>(w.model->session().advance());
        REQUIRE(w.model->isLinkOpen());
        w.receiveChannel1(100, 50);

        // Between the last sample before it and the first after: point 461.5
        // of the 512 in the default view.
        ChartModel &chart = w.chart.model;
        const PixelRect plot = chart.devicePlotArea();
        const auto fractionOf = [&plot](int column) { return double(column - plot.left) / double(plot.width - 1); };
        REQUIRE(chart.gapColumns().size() == 1);
        const int column = chart.gapColumns()[0];
        CHECK(fractionOf(column) == doctest::Approx(461.5 / 511).epsilon(0.005));
        const ChartPicture picture = w.chart.paint();
        CHECK(picture.rowsOf(column, GapBlue).size() > size_t(plot.height) / 3); // dashed: not the whole height
        CHECK(picture.rowsOf(column, GapBlue).size() < size_t(plot.height) * 2 / 3);
        CHECK(picture.rowsOf(column + 3, GapBlue).empty());
        CHECK(w.chart.paint(false).rowsOf(column, GapBlue).empty()); // an overlay, not the plain picture

        // Frozen, it stays with the points held while samples come.
        w.model->setFrozen(true);
        w.receiveChannel1(20, 30);
        REQUIRE(chart.gapColumns().size() == 1);
        CHECK(chart.gapColumns()[0] == column);
        w.model->setFrozen(false);
        REQUIRE(chart.gapColumns().size() == 1);
        CHECK(chart.gapColumns()[0] < column);

        // Out of the default view once 512 samples followed it; in the view of
        // the whole history at its place.
        w.receiveChannel1(30, 1000);
        CHECK(chart.gapColumns().empty());
        while (chart.wheel(w.chart.plotPoint(0.5, 0.5), -1)) {
        }
        w.chartMoved();
        REQUIRE(chart.showsHistory());
        REQUIRE(chart.gapColumns().size() == 1);
        const double expected = double(100 - w.view().first(1)) / double(w.view().width());
        CHECK(fractionOf(chart.gapColumns()[0]) == doctest::Approx(expected).epsilon(0.01));

        // A history cleared (a recording opened) has no gaps.
        w.model->session().stopLiveInput();
        REQUIRE(w.model->beginLoad(0));
        CHECK(chart.gapColumns().empty());
    }
}

namespace {
// Channel 1 a square wave of period 64 between 10 and 110, channel 2
    // quiet at 40 or silent.
    std::vector<uint8_t> squareAndFlat(int count, bool channel2)
    {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            bytes.push_back(uint8_t(i % 64 < 32 ? 10 : 110));
            if (channel2)
                bytes.push_back(uint8_t(SampleHistory::Channel2Flag + 40));
        }
        return bytes;
    }
}

TEST_SUITE("measurements box")
{
    TEST_CASE("the command shows each channel's measurements over what is in view, and hides them")
    {
        Window w;
        ChartModel &chart = w.chart.model;
        chart.followOptions(&w.model->chartOptions());
        w.receive(squareAndFlat(3000, true));
        const std::vector<uint32_t> plain = w.chart.paint().pixels;
        CHECK(chart.measurementLines().empty());
        CHECK_FALSE(w.model->chartOptions().measurements);

        // The default view: its last 512 samples a channel, 16 periods.
        CHECK(w.model->runCommand(WindowModel::Command::Measurements));
        CHECK(w.model->chartOptions().measurements);
        CHECK(w.model->menuEntry(WindowModel::Command::Measurements).text == "Skryt mereni");
        CHECK(chart.measurementLines()
              == std::vector<std::string>{"Kanal 1: min 10  max 110  p-p 100  prumer 60.0  RMS 78.1  f 0.0156 na vzorek",
                                          "Kanal 2: min 40  max 40  p-p 0  prumer 40.0  RMS 40.0  f -"});
        CHECK(w.chart.paint().pixels != plain);
        CHECK(w.chart.paint(false).pixels == plain); // not in a copied picture
        // Each line in its channel's colour.
        std::vector<std::pair<std::string, Rgb>> texts;
        for (const TextItem &text : chart.overlays().texts)
            texts.emplace_back(text.text, text.color);
        REQUIRE(texts.size() == 2);
        CHECK(texts[0] == std::pair<std::string, Rgb>{chart.measurementLines()[0], Red});
        CHECK(texts[1] == std::pair<std::string, Rgb>{chart.measurementLines()[1], Green});

        // A zoom into the history: over the view's samples of each channel.
        const PixelRect plot = chart.plotArea();
        REQUIRE(chart.wheel({plot.left + plot.width / 3, plot.top + 10}, -4));
        w.chartMoved();
        REQUIRE_FALSE(w.view().isDefault());
        const std::vector<std::string> lines = chart.measurementLines();
        REQUIRE(lines.size() == 2);
        for (int channel : {1, 2}) {
            const SampleRing &ring = w.model->session().history().ring(channel);
            const Measurement m = Measurements::measure(ring, w.view().first(channel), w.view().last(channel));
            CHECK(m.count == std::min<int64_t>(w.view().width(), 3000));
            CHECK(lines[size_t(channel - 1)]
                  == HistoryTexts::measurementLine(channel == 1 ? "Kanal 1" : "Kanal 2", m, std::nullopt, NumberSymbols{}));
        }

        CHECK(w.model->runCommand(WindowModel::Command::Measurements));
        CHECK(chart.measurementLines().empty());
        CHECK(w.model->menuEntry(WindowModel::Command::Measurements).text == "Mereni");
    }

    TEST_CASE("with both cursors set, the measurements are taken between their samples, both included")
    {
        Window w;
        ChartModel &chart = w.chart.model;
        chart.followOptions(&w.model->chartOptions());
        REQUIRE(w.model->runCommand(WindowModel::Command::Measurements));
        w.receive(squareAndFlat(3000, true));
        const std::vector<std::string> inView = chart.measurementLines();
        const PixelRect plot = chart.plotArea();
        // Cursor 2 left of cursor 1: the span runs from the earlier one all the same.
        REQUIRE(chart.placeCursor(1, {plot.left + plot.width * 3 / 4, plot.top + 10}));
        CHECK(chart.measurementLines() == inView); // one cursor: still what is in view
        REQUIRE(chart.placeCursor(2, {plot.left + plot.width / 4, plot.top + 10}));
        const std::vector<std::string> between = chart.measurementLines();
        REQUIRE(between.size() == 2);
        CHECK(between != inView);
        for (int channel : {1, 2}) {
            const SampleRing &ring = w.model->session().history().ring(channel);
            const int64_t a = (*chart.cursors().place(1))[size_t(channel - 1)];
            const int64_t b = (*chart.cursors().place(2))[size_t(channel - 1)];
            REQUIRE(b < a);
            const Measurement m = Measurements::measure(ring, b, a + 1);
            CHECK(m.count == a - b + 1);
            CHECK(between[size_t(channel - 1)]
                  == HistoryTexts::measurementLine(channel == 1 ? "Kanal 1" : "Kanal 2", m, std::nullopt, NumberSymbols{}));
        }
    }

    TEST_CASE("a channel without samples, and the frequency in hertz once the samples' times are known")
    {
        Window w;
        ChartModel &chart = w.chart.model;
        chart.followOptions(&w.model->chartOptions());
        REQUIRE(w.model->runCommand(WindowModel::Command::Measurements));
        w.receive(squareAndFlat(3000, false));
        CHECK(chart.measurementLines()[1] == "Kanal 2: bez vzorku");
        // Reads of 1000 samples a second: a period of 64 samples is 15.625 Hz.
        SampleTimes times;
        for (int64_t read = 1; read <= 3; ++read)
            times.mark({read * 1000, 0}, read * 1000000);
        chart.followTimes(&times);
        CHECK(chart.measurementLines()[0] == "Kanal 1: min 10  max 110  p-p 100  prumer 60.0  RMS 78.1  f 15.6 Hz");
    }

    TEST_CASE("the box stands at the bottom left of the plot area, framed, at every scale")
    {
        for (double ratio : {1.0, 2.0}) {
            CAPTURE(ratio);
            Window w(ratio);
            w.chart.model.followOptions(&w.model->chartOptions());
            w.receive(squareAndFlat(600, true));
            REQUIRE(w.model->runCommand(WindowModel::Command::Measurements));
            const ChartPicture picture = w.chart.paint();
            // Its frame a line wide from 6 logical pixels in: two lines of 13
            // and the padding of 3 above and below them.
            const PixelRect plot = w.chart.model.plotArea();
            const int r = int(ratio);
            const int left = (plot.left + 6) * r;
            const int bottom = (plot.bottom() - 6) * r + r - 1;
            const int top = (plot.bottom() - 6 - 32 + 1) * r;
            CHECK(picture.at(left, bottom) == Black);
            CHECK(picture.at(left, top) == Black);
            CHECK(picture.at(left + 3 * r, top + 2 * r) == White);
            CHECK(picture.at(left - 1, bottom) != Black);
            CHECK(picture.at(left, bottom + 1) != Black);
            CHECK(picture.at(left, top - 1) != Black);
            // It covers the traces: no red within it.
            for (int y = top + w.chart.w; y < bottom - w.chart.w; ++y)
                for (int x = left + w.chart.w; x < left + 100 * r; ++x)
                    REQUIRE(picture.at(x, y) == White);
        }
    }

    TEST_CASE("a line's numbers are written with the locale's decimal point")
    {
        NumberSymbols czech;
        czech.decimalPoint = ",";
        czech.groupSeparator = " ";
        Measurement m;
        m.count = 10;
        m.range = {3, 120};
        m.mean = 61.54;
        m.rms = 70.26;
        m.periods = 3;
        m.firstCrossing = 0;
        m.lastCrossing = 1000;
        CHECK(HistoryTexts::measurementLine("Kanal 1", m, 12.345, czech)
              == "Kanal 1: min 3  max 120  p-p 117  prumer 61,5  RMS 70,3  f 12,3 Hz");
        CHECK(HistoryTexts::measurementLine("Kanal 1", m, 1234.6, czech).substr(57) == "f 1235 Hz"); // no more decimals than the digits need
        CHECK(HistoryTexts::measurementLine("Kanal 1", m, std::nullopt, czech).substr(57) == "f 0,00300 na vzorek"); // without the times
        m.periods = 0;
        CHECK(HistoryTexts::measurementLine("Kanal 1", m, std::nullopt, czech).substr(57) == "f -");
    }
}

namespace {
// FNV-1a of a picture's pixels: the same for the same picture to the pixel.
uint64_t pictureHash(const ChartPicture &picture)
{
    uint64_t hash = 14695981039346656037ull;
    for (const uint32_t pixel : picture.pixels) {
        hash ^= pixel & 0xFFFFFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Both channels interleaved, count samples of each: channel 1 from
// channel1(i), channel 2 from channel2(i).
template <class One, class Two>
std::vector<uint8_t> interleaved(int64_t count, One channel1, Two channel2)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(2 * count));
    for (int64_t i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(channel1(i)));
        bytes.push_back(uint8_t(SampleHistory::Channel2Flag + channel2(i)));
    }
    return bytes;
}
}

TEST_SUITE("shaded history")
{
    TEST_CASE("the default view and a view of fewer samples than columns are drawn as before shading, to the pixel")
    {
        // The pictures of the tree before shading, at two scales: the
        // default view after 3000 samples of each channel, then zoomed in
        // by the wheel to fewer samples than the plot's columns.
        struct Case
        {
            double ratio;
            uint64_t defaultView;
            uint64_t sparseView;
        };
        const Case cases[] = {
            {1.0, 14932496266712111497ull, 7778639223703927833ull},
            {2.0, 4956127100587147581ull, 1320227036899666957ull},
        };
        for (const Case &c : cases) {
            CAPTURE(c.ratio);
            Window w(c.ratio);
            w.receive(bothChannels(3000));
            const uint64_t defaultView = pictureHash(w.chart.paint(false));
            REQUIRE(w.chart.model.wheel(w.chart.plotPoint(0.5, 0.5), 2));
            REQUIRE(w.view().width() < w.chart.model.devicePlotArea().width);
            const uint64_t sparseView = pictureHash(w.chart.paint(false));
            CHECK(defaultView == c.defaultView);
            CHECK(sparseView == c.sparseView);
        }
    }

    TEST_CASE("zoomed out over noise on channel 1, channel 2 shows inside its band, and each value is shaded by its count")
    {
        // Channel 1: a slow sine with noise 40 wide on it, so that every
        // column holds a band of values, most often those near its middle;
        // channel 2: a slower square wave between 55 and 65, inside that band.
        constexpr int64_t Count = 600000;
        uint32_t noise = 5;
        const auto channel1 = [&](int64_t i) {
            noise = noise * 1103515245u + 12345u;
            const int spread = int((noise >> 16) % 21) + int((noise >> 8) % 21) - 20; // -20..20, most near 0
            return 60 + int(std::lround(15 * std::sin(double(i) * 6.2831853 / 150000.0))) + spread;
        };
        const auto channel2 = [](int64_t i) { return (i / 40000) % 2 ? 65 : 55; };
        const std::vector<uint8_t> bytes = interleaved(Count, channel1, channel2);
        for (double ratio : {1.0, 2.0}) {
            CAPTURE(ratio);
            Window w(ratio);
            w.receive(bytes);
            ChartModel &chart = w.chart.model;
            while (chart.wheel(w.chart.plotPoint(0.5, 0.5), -2)) {
            }
            REQUIRE(w.view().width() == Count);
            const ChartPicture picture = w.chart.paint(false);
            const PixelRect area = chart.devicePlotArea();
            const auto greenOf = [&](int x, int y) { return int(picture.at(x, y) >> 8 & 0xFF) - int(picture.at(x, y) & 0xFF); };
            const auto redOf = [&](int x, int y) { return int(picture.at(x, y) >> 16) - int(picture.at(x, y) & 0xFF); };
            int greenInside = 0;
            int columns = 0;
            for (int x = area.left + 2 * w.chart.w; x < area.right() - 2 * w.chart.w; ++x) {
                // channel 2's rows: its value of most of the column, 55 or
                // 65, inside channel 1's band: green stands above blue there
                // (a red pixel blended over grey has them alike), and red
                // is there too
                ++columns;
                const int y55 = w.chart.rowOf(55);
                const int y65 = w.chart.rowOf(65);
                const bool green = greenOf(x, y55) >= 40 || greenOf(x, y65) >= 40;
                const bool red = redOf(x, y55) >= 40 || redOf(x, y65) >= 40;
                greenInside += green && red;
            }
            CHECK(greenInside >= columns * 9 / 10);
            // Along a column, channel 1's shade falls off from its most
            // frequent value to the band's edge, and stays visible there.
            const int x = area.left + area.width / 2;
            std::vector<int> strengths;
            for (int y = area.top; y <= area.bottom(); ++y)
                if (ChartPicture::tinted(picture.at(x, y), Red) && greenOf(x, y) <= 0)
                    strengths.push_back(redOf(x, y));
            REQUIRE(strengths.size() > 20);
            const int strongest = *std::max_element(strengths.begin(), strengths.end());
            const int faintest = *std::min_element(strengths.begin(), strengths.end());
            CHECK(strongest >= 0xF0 - 8);     // full red over the panel (0xF0F0F0)
            CHECK(faintest <= strongest / 2); // the band's edge much fainter
            CHECK(faintest >= 40);            // yet plainly red
        }
    }
}
