// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of the main window over the kept history: the window model's
// view, moved by the chart's wheel, keys and drags, drawn and labelled.
#include "ChartFixture.h"
#include "FakeDevice.h"
#include "HistoryTexts.h"
#include "MemoryFileStore.h"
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
            // the spike's column reaches the row of 120; every other column
            // stays at the row of 10
            const double rowsPerUnit = (chart.plotArea().bottom() - chart.plotArea().top) * ratio / (ChartModel::AxisMaximum - ChartModel::AxisMinimum);
            const int row120 = area.top + int(std::lround((ChartModel::AxisMaximum - 120) * rowsPerUnit));
            std::vector<int> reaching;
            for (int x = area.left; x <= area.right(); ++x) {
                const std::vector<int> rows = picture.rowsOf(x, Red);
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
