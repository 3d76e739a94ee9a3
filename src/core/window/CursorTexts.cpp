// SPDX-License-Identifier: GPL-3.0-or-later
#include "CursorTexts.h"

#include "HistoryTexts.h"
#include "TimeTexts.h"
#include "WindowTexts.h"

namespace CursorTexts {

namespace {
// Channels and cursors are counted from 1, but places, times, labels and differences are held in
// arrays counted from 0, hence the "- 1" at each index below. A channel other than 1 reads channel
// 2's ring.
const SampleRing &ringOf(const HistoryView &view, int channel)
{
    return channel == 1 ? view.channel1() : view.channel2();
}

// The value of channel's sample at the cursor; none when it is not kept.
std::optional<int> valueAt(const HistoryView &view, const ChartCursors::Place &place, int channel)
{
    const int64_t index = place[size_t(channel - 1)];
    // The range is half open, so index to index + 1 asks for one sample; least and greatest are
    // then the same, and either is its value.
    const ValueRange range = ringOf(view, channel).valueRange(index, index + 1);
    if (range.empty())
        return std::nullopt;
    return range.least;
}

// For the box only: the copy leaves a missing value as an empty cell instead.
std::string valueText(const std::optional<int> &value)
{
    return value ? std::to_string(*value) : std::string(WindowTexts::NoSample);
}

std::string cursorName(int cursor)
{
    return WindowTexts::CursorName + std::to_string(cursor);
}

// What both cursors' lines share.
struct Differences
{
    // Counted from cursor 1 to cursor 2, so negative when cursor 2 stands on the earlier sample.
    int64_t samples = 0;
    std::optional<int64_t> micros;
    std::array<std::optional<int>, 2> values;
};

// Both cursors must be placed, since their places are dereferenced unchecked; boxLines and
// copyLines call this only after cursors.both().
Differences differences(const HistoryView &view, const ChartCursors &cursors, const CursorTimes &times)
{
    const ChartCursors::Place &one = *cursors.place(1);
    const ChartCursors::Place &two = *cursors.place(2);
    const size_t label = size_t(view.labelChannel() - 1);
    Differences d;
    // Measured on the label channel alone: indexes 100 and 612 give 512.
    d.samples = two[label] - one[label];
    if (times.at[0] && times.at[1])
        d.micros = *times.at[1] - *times.at[0];
    // A channel missing its value at either cursor gets no difference, while the other channel
    // still gets its own.
    for (int channel : {1, 2}) {
        const std::optional<int> first = valueAt(view, one, channel);
        const std::optional<int> second = valueAt(view, two, channel);
        if (first && second)
            d.values[size_t(channel - 1)] = *second - *first;
    }
    return d;
}

std::string differenceText(const std::optional<int> &difference, const NumberSymbols &symbols)
{
    return difference ? fixedNumber(*difference, 0, symbols) : std::string(WindowTexts::NoSample);
}
}

// With both cursors placed and two different times known this gives 11 lines: three for each
// cursor, the distance in samples, the time, the frequency, and a difference for each channel.
// Without the times it is 9.
std::vector<Line> boxLines(const HistoryView &view, const ChartCursors &cursors, const CursorTimes &times,
                           const std::array<std::string, 2> &labels, const NumberSymbols &symbols)
{
    std::vector<Line> lines;
    const size_t label = size_t(view.labelChannel() - 1);
    for (int cursor : {1, 2}) {
        const std::optional<ChartCursors::Place> &place = cursors.place(cursor);
        if (!place)
            continue;
        std::string name = cursorName(cursor) + ": " + HistoryTexts::positionText((*place)[label]);
        if (const std::optional<int64_t> &time = times.at[size_t(cursor - 1)])
            name += ", " + std::string(WindowTexts::TimeLine) + TimeTexts::secondsText(*time, times.decimals, symbols);
        lines.push_back({std::move(name), 0});
        for (int channel : {1, 2})
            lines.push_back({labels[size_t(channel - 1)] + ": " + valueText(valueAt(view, *place, channel)), channel});
    }
    if (!cursors.both())
        return lines;
    const Differences d = differences(view, cursors, times);
    lines.push_back({std::string(WindowTexts::SampleDistance) + ": " + fixedNumber(double(d.samples), 0, symbols) +
                         WindowTexts::SamplesUnit,
                     0});
    // Two equal times still give a time line, but no frequency, as one over zero has no value.
    if (d.micros) {
        lines.push_back({std::string(WindowTexts::TimeDistance) + ": " + TimeTexts::durationText(*d.micros, symbols), 0});
        if (*d.micros != 0)
            lines.push_back({std::string(WindowTexts::Frequency) + ": " + TimeTexts::frequencyText(*d.micros, symbols), 0});
    }
    for (int channel : {1, 2})
        lines.push_back({WindowTexts::ValueDifference + labels[size_t(channel - 1)] + ": " +
                             differenceText(d.values[size_t(channel - 1)], symbols),
                         channel});
    return lines;
}

// The time comes last in a cursor's row because it may be unknown: leaving it out moves no other
// column.
std::string copyLines(const HistoryView &view, const ChartCursors &cursors, const CursorTimes &times,
                      const NumberSymbols &symbols)
{
    std::string text;
    const size_t label = size_t(view.labelChannel() - 1);
    for (int cursor : {1, 2}) {
        const std::optional<ChartCursors::Place> &place = cursors.place(cursor);
        if (!place)
            continue;
        text += cursorName(cursor) + "\t" + HistoryTexts::positionText((*place)[label]);
        for (int channel : {1, 2}) {
            const std::optional<int> value = valueAt(view, *place, channel);
            // The tab is written even without a value, so that channel 2 stays in its column when
            // channel 1 has none.
            text += "\t" + (value ? std::to_string(*value) : std::string());
        }
        if (const std::optional<int64_t> &time = times.at[size_t(cursor - 1)])
            text += "\t" + TimeTexts::secondsText(*time, times.decimals, symbols);
        text += "\n";
    }
    if (!cursors.both())
        return text;
    const Differences d = differences(view, cursors, times);
    // The distance falls under the positions and the differences below under the channels' values,
    // so the order here must follow the cursor rows above.
    text += std::string(WindowTexts::CursorDifferences) + "\t" + fixedNumber(double(d.samples), 0, symbols);
    for (const std::optional<int> &value : d.values)
        text += "\t" + (value ? fixedNumber(*value, 0, symbols) : std::string());
    text += "\n";
    if (d.micros) {
        text += std::string(WindowTexts::TimeDistance) + "\t" + TimeTexts::durationText(*d.micros, symbols) + "\n";
        if (*d.micros != 0)
            text += std::string(WindowTexts::Frequency) + "\t" + TimeTexts::frequencyText(*d.micros, symbols) + "\n";
    }
    return text;
}

}
