// SPDX-License-Identifier: GPL-3.0-or-later
// The chart on the time axis: the range labels, the read-out, the bottom
// axis's numbers and the cursors' times, over samples whose times are
// known; and the positions again where they are not.
#include "ChartFixture.h"
#include "ChartOptions.h"
#include "HistoryTexts.h"
#include "HistoryView.h"
#include "SampleRing.h"
#include "SampleTimes.h"
#include "TimeTexts.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

// Czech: a decimal comma, digits grouped by a space.
NumberSymbols czech()
{
    NumberSymbols symbols;
    symbols.groupSeparator = " ";
    symbols.decimalPoint = ",";
    return symbols;
}

// Both channels' samples in reads of 100 every 100 ms after a first read of
// one: the sample at index i of either channel came i milliseconds after
// the first.
struct TimedChart
{
    // As a power of two this is room for 4096 samples a channel: enough for the 4001 of a default
    // chart and the 50 that the range label test adds, so no sample drops out there.
    static constexpr int CapacityBits = 12;
    static constexpr int64_t MicrosPerSample = 1000;
    // Members are built in the order they stand in: the rings before the view that is built from
    // them, the model before the pointer. Keep that order when a member is added or moved.
    SampleRing one{CapacityBits};
    SampleRing two{CapacityBits};
    HistoryView view{one, two};
    SampleTimes times;
    ChartOptions options;
    FixedFont font;
    ChartModel model;
    ChartPointer pointer{model};

    // One sample and then reads of 100: the default 40 reads give 1 + 40 * 100 = 4001 samples a
    // channel, at indices 0 to 4000. With timed false the samples are the same but no mark is
    // made, so the option is on and there are no times to show.
    explicit TimedChart(double ratio = 1, int64_t reads = 40, bool timed = true)
        : model(ChartPoints, font, czech())
    {
        model.setSize(510, 455);
        model.setDevicePixelRatio(ratio);
        // Trace 0 shows channel 2 and trace 1 channel 1, so the order of the addTrace() calls has
        // to match the {2, 1} given to followHistory().
        model.addTrace("Vstup_2", Green, "Kanal 2");
        model.addTrace("Vstup_1", Red, "Kanal 1");
        options.timeAxis = true;
        model.followHistory(&view, {2, 1});
        model.followOptions(&options);
        model.followTimes(&times);
        // This read marks sample 0 at (1 - 1) * 1000 = 0 microseconds, the next one marks sample
        // 100 at 100000. The times between two marks come from SampleTimes, so the tests ask it
        // and do not work them out themselves.
        add(1, timed);
        for (int64_t r = 0; r < reads; ++r)
            add(100, timed);
    }
    void add(int64_t count, bool timed = true)
    {
        for (int64_t i = 0; i < count; ++i) {
            // The values repeat after 128 samples in one channel and after 100 in the other, so
            // the traces are not copies of each other: sample 100 is 100 in the first and 0 in the
            // second.
            one.add(uint8_t(one.count() % 128));
            two.add(uint8_t(two.count() % 100));
        }
        // The count is taken once the samples are in, so the mark belongs to the newest of them,
        // whose index is the count less one.
        if (timed)
            times.mark({one.count(), two.count()}, (one.count() - 1) * MicrosPerSample);
        // The view hears of the samples when the rings hold them and their mark is made. The
        // setPoints() calls come last and stand for the redraw, at which the chart takes up a
        // changed option for its ticks.
        view.samplesAdded();
        const std::vector<int32_t> none(ChartPoints, 0);
        model.setPoints(0, none.data());
        model.setPoints(1, none.data());
    }
    // Built anew at each call from the view and the marks as they are then, so a test can compare
    // the labels before and after add() or stop().
    HistoryTexts::RangeTexts labels() const { return HistoryTexts::timeRangeTexts(view, times, czech()); }
    // The time SampleTimes gives channel 1's sample at index, as the chart
    // writes it.
    std::string timeText(int64_t index, int decimals) const
    {
        // Both results are dereferenced without a check, so call this for a sample that is kept,
        // on a chart that has marks.
        return TimeTexts::secondsText(*times.timeOf(1, index) - *times.origin(), decimals, czech());
    }
    PixelPoint at(double fx) const
    {
        const PixelRect plot = model.plotArea();
        return {int(plot.left + fx * plot.width), int(plot.top + 0.5 * plot.height)};
    }
};

std::vector<std::string> lines(const std::string &text)
{
    // An empty text has no lines, while a newline at the very end is followed by one more, empty
    // line, which the checks on the number of lines would count too.
    std::vector<std::string> out;
    size_t at = 0;
    while (!text.empty() && at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}

TEST_SUITE("time axis")
{
    TEST_CASE("times are written in the unit and with the decimals that suit them")
    {
        const NumberSymbols cs = czech();
        struct Case
        {
            int64_t micros;
            const char *duration;
            const char *frequency;
        };
        // Four significant digits, with the unit chosen after rounding: 999999 us would round to
        // 1000 ms and is written as 1,000 s. The frequency is one over the duration, so 44444 us
        // gives 1 / 0,044444 = 22,50 Hz, and a negative duration keeps its sign in both texts.
        const Case cases[] = {
            {44444, "44,44 ms", "22,50 Hz"},   {312, "312,0 us", "3,205 kHz"}, {1250000, "1,250 s", "0,8000 Hz"},
            {-44444, "-44,44 ms", "-22,50 Hz"}, {1, "1,000 us", "1,000 MHz"},  {999999, "1,000 s", "1,000 Hz"},
            {3600000000, "3 600 s", "0,0002778 Hz"},
        };
        for (const Case &c : cases) {
            CAPTURE(c.micros);
            CHECK(TimeTexts::durationText(c.micros, cs) == c.duration);
            CHECK(TimeTexts::frequencyText(c.micros, cs) == c.frequency);
        }
        // A duration of zero has no frequency, so the text is empty.
        CHECK(TimeTexts::frequencyText(0, cs).empty());
        // the decimals that tell apart a thousandth of the span
        CHECK(TimeTexts::decimalsFor(10000000) == 2);
        CHECK(TimeTexts::decimalsFor(1000000) == 3);
        // A thousandth of 0,511 s is 0,000511 s, whose first digit is the fourth decimal.
        CHECK(TimeTexts::decimalsFor(511000) == 4);
        // A thousandth of 100 us would need a seventh decimal, but the times are whole
        // microseconds, so six is the most that tells anything.
        CHECK(TimeTexts::decimalsFor(100) == 6);
        CHECK(TimeTexts::secondsText(12345678, 3, cs) == "12,346 s");
    }

    TEST_CASE("the range labels give the times of the view's ends at every zoom, running or stopped")
    {
        // 4001 samples a channel, about 1 ms apart: the newest came at 4 s
        struct Case
        {
            // Notches of the wheel at the middle of the plot: above zero zooms in, below zero
            // zooms out.
            int notches;
            bool stopped;
            int decimals;
        };
        // The decimals follow from the time between the two end samples: the ends of 512 samples
        // are 511 ms apart, a thousandth of that is about 0,5 ms, hence four. 86 samples span 85
        // ms and need five, the whole history of 4 s needs three.
        const Case cases[] = {
            {0, false, 4},  // the default view, 512 samples
            {0, true, 4},
            {8, false, 5},  // 86 samples
            {-5, false, 3}, // 1563 samples
            {-20, false, 3}, // the whole history
            {-20, true, 3},
        };
        for (const Case &c : cases) {
            CAPTURE(c.notches);
            CAPTURE(c.stopped);
            // A new chart for each case, since a zoom or a stop stays with the view.
            TimedChart t;
            if (c.notches != 0)
                REQUIRE(t.model.wheel(t.at(0.5), c.notches));
            if (c.stopped)
                t.view.stop();
            // The view may begin before the first sample, at a negative index that has no time.
            // last() is one past the newest sample in view, so one is taken off it below.
            const int64_t first = std::max<int64_t>(t.view.first(1), 0);
            const int64_t last = t.view.last(1) - 1;
            const HistoryTexts::RangeTexts labels = t.labels();
            CHECK(labels.left == t.timeText(first, c.decimals));
            CHECK(labels.right == t.timeText(last, c.decimals));
            // The mark is the one the view has without times too; the times change the texts of
            // the two ends.
            CHECK(labels.mark == HistoryTexts::mark(t.view));
            // about the samples' times
            CHECK(*t.times.timeOf(1, last) - *t.times.timeOf(1, first) == doctest::Approx((last - first) * 1000).epsilon(0.01));
            // later a running view shows the newer samples, a stopped one the same
            t.add(50);
            // The expected time is asked for again after the 50 new samples and their mark.
            // Running, the newest sample in view moves from index 4000 to 4050; stopped, it stays
            // at 4000.
            if (c.stopped)
                CHECK(t.labels().right == t.timeText(last, c.decimals));
            else
                CHECK(t.labels().right == t.timeText(last + 50, c.decimals));
        }
    }

    TEST_CASE("a history younger than the default view is labelled from its first sample")
    {
        TimedChart young(1, 2); // 201 samples a channel, 0,2 s
        // 201 samples in a view of 512 put its first index at 201 - 512 = -311, so the left label
        // has to take sample 0 and not the view's edge.
        REQUIRE(young.view.first(1) < 0);
        CHECK(young.labels().left == young.timeText(0, 4));
        // Both sides of the check above rest on the same SampleTimes, so the beginning is compared
        // with a fixed text as well.
        CHECK(young.labels().left.rfind("0,00", 0) == 0);
        CHECK(young.labels().right == young.timeText(200, 4));
    }

    TEST_CASE("without times the labels give the positions, and say so once")
    {
        TimedChart t(1, 40, false);
        // Positions count from 1: the view of 512 samples begins at index 4001 - 512 = 3489, shown
        // as 3490. The remark stands in the left label alone.
        CHECK(t.labels().left == "3490 (bez casu)");
        CHECK(t.labels().right == "4001");
        CHECK(t.model.timeTicks().empty());
        t.pointer.move(t.at(0.5), {});
        CHECK(lines(t.model.readoutText()).size() == 3); // no time line
    }

    TEST_CASE("the read-out gives the time of the samples under the pointer")
    {
        TimedChart zoomedIn;
        REQUIRE(zoomedIn.model.wheel(zoomedIn.at(0.5), 8)); // a sample a column at most
        zoomedIn.pointer.move(zoomedIn.at(0.4), {});
        std::vector<std::string> shown = lines(zoomedIn.model.readoutText());
        REQUIRE(shown.size() == 4);
        // Three characters stand before the number, and std::stoll() stops after its digits.
        // Positions count from 1, so one is taken off to get the index.
        const int64_t index = std::stoll(shown[0].substr(3)) - 1;
        // One decimal more than the range labels have at this zoom.
        CHECK(shown[1] == "t: " + zoomedIn.timeText(index, 6)); // 86 ms wide: six decimals
        CHECK(shown[2].rfind("Kanal 1: ", 0) == 0);
        // the time in black, each channel's value in its colour
        for (const TextItem &item : zoomedIn.model.overlays().texts) {
            if (item.text == shown[1])
                CHECK(item.color == Black);
            if (item.text == shown[2])
                CHECK(item.color == Red);
            if (item.text == shown[3])
                CHECK(item.color == Green);
        }

        TimedChart whole;
        REQUIRE(whole.model.wheel(whole.at(0.5), -20)); // many samples a column
        whole.pointer.move(whole.at(0.4), {});
        shown = lines(whole.model.readoutText());
        REQUIRE(shown.size() == 4);
        // Where a column holds many samples, the line names the first and the last of them with a
        // separator of four characters between, hence the + 4 below. The time line is built the
        // same way.
        const size_t through = shown[0].find(" az ");
        REQUIRE(through != std::string::npos);
        const int64_t from = std::stoll(shown[0].substr(3)) - 1;
        const int64_t to = std::stoll(shown[0].substr(through + 4)) - 1;
        CHECK(shown[1] == "t: " + whole.timeText(from, 4) + " az " + whole.timeText(to, 4));

        // off: the read-out as it always was
        whole.options.timeAxis = false;
        // The read-out takes the changed option at once, without the add() that the ticks need for
        // it.
        CHECK(lines(whole.model.readoutText()).size() == 3);
    }

    TEST_CASE("the bottom axis has the times at round steps under their samples, at every zoom")
    {
        // At ratio 2 the device pixels are twice as fine as the logical ones the chart is sized
        // in. Tick columns are in device pixels, text widths in logical ones, so the distance
        // check below divides by the ratio.
        for (double ratio : {1.0, 2.0}) {
            for (int notches : {0, 8, -5, -20}) {
                CAPTURE(ratio);
                CAPTURE(notches);
                TimedChart t(ratio);
                if (notches != 0)
                    REQUIRE(t.model.wheel(t.at(0.5), notches));
                const std::vector<ChartModel::TimeTick> &ticks = t.model.timeTicks();
                REQUIRE(ticks.size() >= 2);
                const PixelRect plot = t.model.devicePlotArea();
                double step = 0;
                for (size_t i = 0; i < ticks.size(); ++i) {
                    std::string text = ticks[i].text;
                    // The texts have the Czech comma, while std::stod() reads a point in the C
                    // locale.
                    const size_t comma = text.find(',');
                    if (comma != std::string::npos)
                        text[comma] = '.';
                    const double seconds = std::stod(text);
                    // under the sample of that time, where the traces draw it
                    int64_t index = t.view.first(1);
                    // Finds the first sample that is not earlier than the tick. Rounding to whole
                    // microseconds matters: seconds * 1e6 may land a hair above the whole number,
                    // and a sample of exactly that time would then be passed over.
                    while (index < t.view.last(1) && *t.times.timeOf(1, index) - *t.times.origin() < std::llround(seconds * 1e6))
                        ++index;
                    const int64_t offset = index - t.view.first(1);
                    const int columns = plot.width;
                    // The default view spreads ChartPoints points from the first column to the
                    // last, so there is one gap fewer than points, and both counts go in less one.
                    // A zoomed view is placed by ChartCursors::columnOfOffset() instead.
                    const int expected = t.view.isDefault()
                        ? plot.left + int(std::lround(double(offset - (t.view.width() - ChartPoints)) * (columns - 1) / (ChartPoints - 1)))
                        : plot.left + *ChartCursors::columnOfOffset(t.view.width(), columns, offset);
                    CHECK(std::abs(ticks[i].column - expected) <= 1);
                    if (i > 0) {
                        // This text's comma is used to cut the one before it too. That holds while
                        // both have as many digits before the comma, as here, where the times stay
                        // below ten seconds.
                        const double gap = seconds - std::stod(ticks[i - 1].text.substr(0, comma) + "." +
                                                               (comma == std::string::npos ? "0" : ticks[i - 1].text.substr(comma + 1)));
                        if (i == 1)
                            step = gap;
                        CHECK(gap == doctest::Approx(step));
                        // side by side, not over each other
                        CHECK((ticks[i].column - ticks[i - 1].column) / ratio >= t.font.textWidth(ticks[i].text));
                    }
                }
                // a step of 1, 2 or 5 times a power of ten
                const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
                // The mantissa is the step over the power of ten below it: 0,2 s has a logarithm
                // of about -0,7, floored to -1, so 0,2 / 0,1 = 2. The 1e-9 keeps a step a hair
                // under 0,1 from falling into the decade below and giving 10.
                CHECK((mantissa == doctest::Approx(1) || mantissa == doctest::Approx(2) || mantissa == doctest::Approx(5)));

                // drawn: a tick under the axis at each, and no other
                std::vector<uint32_t> pixels(size_t(t.model.deviceWidth() * t.model.deviceHeight()));
                const PixelBuffer whole{pixels.data(), t.model.deviceWidth(), t.model.deviceHeight(), t.model.deviceWidth()};
                paintFills(whole, t.model.background(), 0, 0);
                // A row below both the plot and the axis line, so that the axis itself is not
                // taken for a tick.
                const int below = plot.bottom() + 1 + t.model.lineWidth() + 1;
                std::vector<int> tickColumns;
                // A tick may be more than one pixel wide, so the first grey pixel of each run
                // counts as its column. The mask leaves the alpha byte out of the comparison.
                for (int x = 0; x < whole.width; ++x)
                    if ((whole.row(below)[x] & 0xFFFFFF) == Grey && (x == 0 || (whole.row(below)[x - 1] & 0xFFFFFF) != Grey))
                        tickColumns.push_back(x);
                std::vector<int> expected;
                for (const ChartModel::TimeTick &tick : ticks)
                    expected.push_back(tick.column);
                CHECK(tickColumns == expected);
                const size_t texts = t.model.background().texts.size();
                CHECK(t.model.background().texts[texts - 1].text == ticks.back().text);
            }
        }
    }

    TEST_CASE("off, the chart is drawn as it always was; the ticks follow the picture as it runs")
    {
        for (double ratio : {1.0, 2.0}) {
            TimedChart t(ratio);
            t.options.timeAxis = false;
            t.add(100); // the chart sees the option at the redraw
            CHECK(t.model.timeTicks().empty());
            // This chart gets the same view and the same channel for each trace, but no options
            // and no times here: its picture is the measure for the other one.
            Chart plain(ratio);
            plain.model.followHistory(&t.view, {2, 1});
            // the whole picture: background, traces and overlays
            const auto paint = [](ChartModel &model) {
                // The background comes first. The plot's frame is then composed from it in memory
                // of its own, the overlays are painted into the frame, and the frame is copied
                // back over its part of the background. The offsets given to paintFills() are the
                // frame's place in the picture.
                std::vector<uint32_t> pixels(size_t(model.deviceWidth() * model.deviceHeight()));
                const PixelBuffer whole{pixels.data(), model.deviceWidth(), model.deviceHeight(), model.deviceWidth()};
                paintFills(whole, model.background(), 0, 0);
                const PixelRect area = model.devicePlotArea();
                std::vector<uint32_t> framePixels(size_t(area.width * area.height));
                const PixelBuffer frame{framePixels.data(), area.width, area.height, area.width};
                model.composeFrame({pixels.data(), whole.width, whole.height, whole.width}, frame);
                paintFills(frame, model.overlays(), area.left, area.top);
                for (int y = 0; y < area.height; ++y)
                    std::copy_n(frame.row(y), area.width, whole.row(area.top + y) + area.left);
                return pixels;
            };
            CHECK(paint(t.model) == paint(plain.model));
            t.pointer.move(t.at(0.4), {});
            plain.pointer.move(t.at(0.4), {});
            CHECK(paint(t.model) == paint(plain.model));
            CHECK(t.model.readoutText() == plain.model.readoutText());
            CHECK(t.model.background().texts.size() == plain.model.background().texts.size());

            // on, a running picture's numbers move on at each redraw
            t.options.timeAxis = true;
            // The numbers are part of the background, so its version has to change when they move.
            const unsigned before = t.model.backgroundVersion();
            t.add(100);
            // A copy, so that the next add() cannot change what it is compared with.
            const std::vector<ChartModel::TimeTick> first = t.model.timeTicks();
            CHECK(t.model.backgroundVersion() != before);
            // 37 ms shift the ticks' columns even where the same times stay in view.
            t.add(37);
            CHECK(t.model.timeTicks() != first);
            // a stopped one's stay where they are
            t.view.stop();
            const std::vector<ChartModel::TimeTick> held = t.model.timeTicks();
            t.add(100);
            REQUIRE(t.model.timeTicks().size() == held.size());
            for (size_t i = 0; i < held.size(); ++i) {
                CHECK(t.model.timeTicks()[i].text == held[i].text);
                CHECK(std::abs(t.model.timeTicks()[i].column - held[i].column) <= 1);
            }
        }
    }

    TEST_CASE("with both cursors placed the box gives their times, the time between them and one over it")
    {
        TimedChart t;
        REQUIRE(t.model.wheel(t.at(0.5), 8));
        // The click with Control places cursor 1, the one with Shift cursor 2.
        ButtonsHeld held;
        held.left = true;
        held.control = true;
        t.pointer.press(PointerButton::Left, t.at(0.2), held);
        t.pointer.release(PointerButton::Left, t.at(0.2), {});
        held.control = false;
        held.shift = true;
        t.pointer.press(PointerButton::Left, t.at(0.7), held);
        t.pointer.release(PointerButton::Left, t.at(0.7), {});
        // Element 0 of a place is the index of channel 1's sample, the channel whose times are
        // asked for below.
        const ChartCursors::Place one = *t.model.cursors().place(1);
        const ChartCursors::Place two = *t.model.cursors().place(2);
        // Half the plot lies between the cursors, about 43 of the 86 samples in view.
        const int64_t samples = two[0] - one[0];
        REQUIRE(samples > 10);
        const std::vector<std::string> box = lines(t.model.cursorText());
        // Three lines for each cursor, then dx, dt, 1/dt and the difference in each channel.
        REQUIRE(box.size() == 11);
        CHECK(box[0] == "Kurzor 1: " + std::to_string(one[0] + 1) + ", t: " + t.timeText(one[0], 6));
        CHECK(box[3] == "Kurzor 2: " + std::to_string(two[0] + 1) + ", t: " + t.timeText(two[0], 6));
        // The difference of the two samples' own times, not the number of samples times a fixed
        // step.
        const int64_t dt = *t.times.timeOf(1, two[0]) - *t.times.timeOf(1, one[0]);
        CHECK(box[6] == "dx: " + std::to_string(samples) + " vz");
        CHECK(box[7] == "dt: " + TimeTexts::durationText(dt, czech()));
        CHECK(box[8] == "1/dt: " + TimeTexts::frequencyText(dt, czech()));
        CHECK(box[9].rfind("d Kanal 1: ", 0) == 0);

        const std::vector<std::string> copied = lines(t.model.copyText());
        // The rows are counted from the end, so the test does not depend on how many stand above
        // the cursors' rows.
        REQUIRE(copied.size() >= 6);
        CHECK(copied[copied.size() - 3] == "dt\t" + TimeTexts::durationText(dt, czech()));
        CHECK(copied[copied.size() - 2] == "1/dt\t" + TimeTexts::frequencyText(dt, czech()));
        CHECK(copied[copied.size() - 6].rfind("Kurzor 1\t" + std::to_string(one[0] + 1) + "\t", 0) == 0);
        CHECK(copied[copied.size() - 6].substr(copied[copied.size() - 6].rfind('\t') + 1) == t.timeText(one[0], 6));
    }
}

#include "RangeLabels.h"
#include "WindowModelFixture.h"

// The same suite name as above, so a run chosen by suite takes in this case too, which goes
// through the window's model and not the chart alone.
TEST_SUITE("time axis")
{
    TEST_CASE("the time axis command switches the range labels to seconds and back to the numbers as they were")
    {
        WindowModelFixture f;
        REQUIRE(f.session().choosePort("A"));
        REQUIRE(f.session().toggleLink());
        // The clock moves on after each read, so the six reads come at different times.
        for (int i = 0; i < 6; ++i) {
            f.receive(std::vector<uint8_t>(100, uint8_t(i)));
            f.clock += 1000;
        }
        // Kept for the end of the test, where the second run of the command must bring back
        // exactly these texts.
        const std::string left = f.model->oldestSampleText();
        const std::string right = f.model->newestSampleText();
        CHECK(right == RangeLabels::rightText(f.session().history().sampleNumber()));
        using Command = WindowModel::Command;
        CHECK(f.model->menuEntry(Command::TimeAxis).text == "Casova osa");
        CHECK(f.model->menuEntry(Command::TimeAxis).shortcut.text() == "Ctrl+T");
        // Empties what has been told so far, so that the check after the command sees the
        // command's own notices and nothing older.
        f.takeTold();

        CHECK(f.model->runCommand(Command::TimeAxis));
        CHECK(f.takeTold() == std::vector<std::string>{"menu", "points"});
        CHECK(f.model->chartOptions().timeAxis);
        // The entry names what the next run will bring, so its text changes with the option.
        CHECK(f.model->menuEntry(Command::TimeAxis).text == "Osa ve vzorcich");
        const SampleTimes &times = f.session().history().times();
        const HistoryView &view = f.model->historyView();
        // The newest sample's time from the origin. It serves as the span for the decimals too,
        // which fits a view that reaches back to the first sample.
        const int64_t newest = *times.timeOf(1, view.last(1) - 1) - *times.origin();
        CHECK(f.model->newestSampleText() == TimeTexts::secondsText(newest, TimeTexts::decimalsFor(newest), NumberSymbols{}));
        CHECK(f.model->newestSampleName() == "Vzorek vpravo: " + f.model->newestSampleText());

        CHECK(f.model->runCommand(Command::TimeAxis));
        CHECK(f.model->oldestSampleText() == left);
        CHECK(f.model->newestSampleText() == right);
    }
}
