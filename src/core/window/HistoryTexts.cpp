// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryTexts.h"

#include "Allocation.h"
#include "RangeLabels.h"
#include "SampleHistory.h"
#include "SampleTimes.h"
#include "TimeTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace HistoryTexts {

namespace {
// Views give indexes per channel, so a range read from this ring must be built from the same
// channel's view.first(), as the callers below do.
const SampleRing &ringOf(const HistoryView &view, int channel)
{
    return channel == 1 ? view.channel1() : view.channel2();
}

// A screen column may cover several samples, so this writes their least and greatest, or one
// number when they agree. An empty span is settled first, before either bound is read.
std::string valueText(const ValueRange &span)
{
    if (span.empty())
        return WindowTexts::NoSample;
    if (span.least == span.greatest)
        return std::to_string(span.least);
    return std::to_string(span.least) + WindowTexts::Through + std::to_string(span.greatest);
}
}

namespace {
// value with decimals decimals, its point written as symbols write it.
std::string decimalText(double value, int decimals, const NumberSymbols &symbols)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A number too long for the buffer gives an empty text, not a shortened one.
    if (written.ec != std::errc())
        return {};
    std::string text;
    // std::to_chars writes no terminating zero, so written.ptr marks the end. It uses '.' and '-'
    // whatever the locale, which is why these two can be matched and replaced.
    for (const char *c = buffer; c < written.ptr; ++c) {
        if (*c == '.')
            text += symbols.decimalPoint;
        else if (*c == '-')
            text += symbols.minusSign;
        else
            text += *c;
    }
    return text;
}

// To three significant digits, and no more than six decimals.
std::string significantText(double value, const NumberSymbols &symbols)
{
    constexpr int Digits = 3;
    constexpr int MostDecimals = 6;
    // The power of ten of the first digit sets the decimals: 22.5 has magnitude 1 and gets 1
    // decimal, 0.0123 has -2 and gets 4, 1234 has 3 and is clamped to 0, keeping all its digits.
    // Zero and below have no logarithm and count as magnitude 0.
    const int magnitude = value > 0 ? int(std::floor(std::log10(value))) : 0;
    return decimalText(value, std::clamp(Digits - 1 - magnitude, 0, MostDecimals), symbols);
}
}

std::string measurementLine(const std::string &label, const Measurement &measurement, std::optional<double> hertz,
                            const NumberSymbols &symbols)
{
    std::string line = label + ": ";
    if (measurement.count == 0)
        return line + WindowTexts::NoSample;
    using namespace WindowTexts;
    line += MeasuredLeast + std::to_string(measurement.range.least) + MeasurementGap;
    line += MeasuredGreatest + std::to_string(measurement.range.greatest) + MeasurementGap;
    line += MeasuredPeakToPeak + std::to_string(measurement.peakToPeak()) + MeasurementGap;
    line += MeasuredMean + decimalText(measurement.mean, 1, symbols) + MeasurementGap;
    line += MeasuredRms + decimalText(measurement.rms, 1, symbols) + MeasurementGap;
    line += MeasuredFrequency;
    // A frequency in hertz wins when the caller has one; otherwise cycles per sample, which need
    // no clock, and only if a period was found.
    if (hertz)
        return line + significantText(*hertz, symbols) + HertzUnit;
    if (measurement.periods > 0)
        return line + significantText(measurement.cyclesPerSample(), symbols) + CyclesPerSample;
    return line + NoFrequency;
}

// Both indexes are inclusive and count from 0; positionText turns them into the positions shown.
std::string leftOutLine(int64_t lines, int64_t oldestIndex, int64_t newestIndex)
{
    return WindowTexts::LeftOutBefore + std::to_string(lines) + WindowTexts::LeftOutAfter + positionText(oldestIndex) +
           WindowTexts::LeftOutTo + positionText(newestIndex) + ")\n";
}

int64_t sampleNumber(int64_t index)
{
    return index + 1;
}

std::string positionText(int64_t index)
{
    return std::to_string(sampleNumber(index));
}

std::string mark(const HistoryView &view)
{
    if (view.isDefault())
        return {};
    return view.isRunning() ? WindowTexts::LiveMark : WindowTexts::HistoryMark;
}

// The parameter hides the function sampleNumber() in here. It is used only for the default view;
// any other is labelled by positions, where last() is one past the end, hence the "- 1".
RangeTexts rangeTexts(const HistoryView &view, int32_t sampleNumber)
{
    if (view.isDefault())
        return {RangeLabels::leftText(sampleNumber, SampleHistory::Length, SampleHistory::SampleNumberModulus),
                RangeLabels::rightText(sampleNumber), {}};
    const int channel = view.labelChannel();
    return {positionText(view.first(channel)), positionText(view.last(channel) - 1), mark(view)};
}

// Returns offsets from the view's left end, end exclusive, which the caller adds to each channel's
// first index. With 1000 samples on 300 columns, column 1 gets 3 to 6; each column starts where
// the one before ended, so no sample is lost or counted twice.
std::pair<int64_t, int64_t> columnSamples(const HistoryView &view, int columnCount, int column)
{
    column = std::clamp(column, 0, std::max(columnCount, 1) - 1);
    const int64_t width = view.width();
    // The same split as the drawing's (SampleRing::columns), or the nearest
    // sample.
    if (width > columnCount)
        return {int64_t(column) * width / columnCount, int64_t(column + 1) * width / columnCount};
    // With no more samples than columns, the first and last samples sit on the outer columns: 5
    // samples on 9 columns put column 2 at 2 * 4 / 8 = 1. A single column takes the newest sample.
    const int64_t from =
        columnCount > 1 ? int64_t(std::llround(double(column) * double(width - 1) / double(columnCount - 1))) : width - 1;
    return {from, from + 1};
}

RangeTexts timeRangeTexts(const HistoryView &view, const SampleTimes &times, const NumberSymbols &symbols)
{
    const int channel = view.labelChannel();
    const SampleRing &ring = ringOf(view, channel);
    // The oldest and the newest kept sample in view.
    const int64_t first = std::max(view.first(channel), ring.oldest());
    // The ring's count is one past its newest index. If nothing in view is kept, first ends up
    // above last and no time is looked up.
    const int64_t last = std::min(view.last(channel), ring.count()) - 1;
    const std::optional<int64_t> origin = times.origin();
    const std::optional<int64_t> from = first <= last ? times.timeOf(channel, first) : std::nullopt;
    const std::optional<int64_t> to = first <= last ? times.timeOf(channel, last) : std::nullopt;
    // Both ends and the origin are needed; lacking one, the whole label falls back to positions,
    // so times and positions never mix.
    if (!origin || !from || !to)
        return {positionText(view.first(channel)) + WindowTexts::NoTimeMark, positionText(view.last(channel) - 1), mark(view)};
    // Both ends share the decimals, chosen from the time between them.
    const int decimals = TimeTexts::decimalsFor(*to - *from);
    return {TimeTexts::secondsText(*from - *origin, decimals, symbols), TimeTexts::secondsText(*to - *origin, decimals, symbols),
            mark(view)};
}

std::vector<std::string> readoutLines(const HistoryView &view, int columnCount, int column,
                                      const std::array<std::string, 2> &labels)
{
    // Must come before columnSamples, which divides by columnCount.
    if (columnCount <= 0)
        return {};
    const auto [from, to] = columnSamples(view, columnCount, column);
    const int labelChannel = view.labelChannel();
    const int64_t labelFirst = view.first(labelChannel);
    std::string x = "x: " + positionText(labelFirst + from);
    // The end is exclusive: offsets 3 to 6 from index 0 read as positions 4 through 6.
    if (to - from > 1)
        x += WindowTexts::Through + positionText(labelFirst + to - 1);
    std::vector<std::string> lines{x};
    for (int channel : {1, 2}) {
        const int64_t first = view.first(channel);
        lines.push_back(labels[size_t(channel - 1)] + ": " + valueText(ringOf(view, channel).valueRange(first + from, first + to)));
    }
    return lines;
}

namespace {
std::string copyTextOf(const HistoryView &view, const std::array<std::string, 2> &names, int64_t lineLimit)
{
    std::string text = "x\t" + names[0] + "\t" + names[1] + "\n";
    const int64_t width = view.width();
    // The limit drops the oldest rows: a width of 5000 with a limit of 2000 skips 3000.
    const int64_t skipped = std::max<int64_t>(0, width - std::max<int64_t>(lineLimit, 0));
    // The offsets from the view's left end that the text holds, per channel.
    std::array<std::vector<uint8_t>, 2> values;
    std::array<int64_t, 2> firstKept{};
    for (int channel : {1, 2}) {
        const int64_t first = view.first(channel);
        // Where each channel's values start, as an offset from the view's left end. If first is
        // 100 and the kept samples start at 130, this is 30, and offset 35 below takes values[5].
        firstKept[size_t(channel - 1)] =
            ringOf(view, channel).read(first + skipped, first + width, values[size_t(channel - 1)]) - first;
    }
    const int labelChannel = view.labelChannel();
    const int64_t labelFirst = view.first(labelChannel);
    text.reserve(text.size() + size_t(width - skipped) * 14);
    for (int64_t offset = skipped; offset < width; ++offset) {
        std::string line;
        bool any = false;
        for (size_t c = 0; c < 2; ++c) {
            line += '\t';
            const int64_t at = offset - firstKept[c];
            if (at >= 0 && at < int64_t(values[c].size())) {
                line += std::to_string(values[c][size_t(at)]);
                any = true;
            }
        }
        // A row is written when at least one channel has a sample there; the other's cell stays
        // empty behind its tab.
        if (any)
            text += positionText(labelFirst + offset) + line + "\n";
    }
    if (skipped > 0)
        text += leftOutLine(skipped, labelFirst, labelFirst + skipped - 1);
    return text;
}
}

std::string copyText(const HistoryView &view, const std::array<std::string, 2> &names, int64_t lineLimit)
{
    // Each failed attempt is dropped and retried with half the rows, down to 0, where only the
    // heading and the left-out line remain. If that fails too, the text is empty.
    for (int64_t limit = std::max<int64_t>(lineLimit, 0);; limit /= 2) {
        std::string text;
        if (Allocation::attempt(Allocation::Site::CopyText, [&] { text = copyTextOf(view, names, limit); }))
            return text;
        if (limit == 0)
            return {};
    }
}

}
