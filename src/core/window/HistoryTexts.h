// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisNumbers.h"
#include "HistoryView.h"
#include "Measurements.h"
#include "WindowTexts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the chart says about a view of the history (HistoryView): its range
// labels and the mark of where it stands, the read-out under the pointer,
// and the text of a copy.
//
// In the default view the chart keeps its own read-out and copy (the 512
// entries of each channel, as ever); readoutLines and copyText are for every
// other view.
//
// A position is written as the sample's number on the view's label channel:
// the n-th sample a channel took in since its history began is n (its
// absolute index in the ring plus one), so that the newest channel 1 sample
// is numbered as the default view's right range label numbers it (there
// modulo SampleHistory::SampleNumberModulus). A number names the same
// sample for the user whatever the zoom, while the picture runs or stands,
// in the read-out, the copy and the CSV file alike.
class SampleTimes;

namespace HistoryTexts {

// A copy holds at most this many lines of samples. 100,000 lines are about
// 1.5 MB of text: a spreadsheet takes them whole, and they are written in a
// few milliseconds; the 16,777,216 samples of a full history would be some
// 250 MB. Of a wider view the newest are copied.
constexpr int64_t CopyLineLimit = 100000;

// The line that ends a copy that left out the lines of older samples:
// "Vynechano 16677216 starsich radku (x od 1 do 16677216)"; the absolute
// indexes of the first and the last line left out.
std::string leftOutLine(int64_t lines, int64_t oldestIndex, int64_t newestIndex);

// The number of the sample at an absolute index of a ring, and as text:
// index 0 is "1".
int64_t sampleNumber(int64_t index);
std::string positionText(int64_t index);

// The mark of where the view stands: empty in the default view, otherwise
// whether the picture runs (WindowTexts::LiveMark) or stands
// (WindowTexts::HistoryMark).
std::string mark(const HistoryView &view);

struct RangeTexts
{
    std::string left;
    std::string right;
    // Empty in the default view.
    std::string mark;
};

// The range labels and the mark. In the default view the labels are those
// of the chart as it always was (RangeLabels: the sample number of the
// newest channel 1 sample, sampleNumber, and that of the view's left end)
// and there is no mark. Outside it the labels give the positions of the
// view's ends and the mark says whether it runs.
RangeTexts rangeTexts(const HistoryView &view, int32_t sampleNumber);

// The same on the time axis, at any view: the times of the oldest and the
// newest kept sample in view, seconds since the history's first sample,
// with the decimals their span needs ("12,345 s"); where either has no
// time, the positions of the view's ends, the left one followed by
// WindowTexts::NoTimeMark.
RangeTexts timeRangeTexts(const HistoryView &view, const SampleTimes &times, const NumberSymbols &symbols);

// The samples of device column column of a plot columnCount columns wide,
// as offsets from the view's left end: [first, last).
std::pair<int64_t, int64_t> columnSamples(const HistoryView &view, int columnCount, int column);

// The read-out of device column column of a plot columnCount columns wide:
// a line "x: " with the position, then a line for channel 1 and one for
// channel 2, each "label: " and the value. Where the column holds more than
// one sample of the view, the first and the last position and each
// channel's least and greatest ("x: -2047 az -1024", "Vstup 1: 3 az 120",
// one value where they are equal); "bez vzorku" where a channel has none.
// labels are those of channel 1 and channel 2.
std::vector<std::string> readoutLines(const HistoryView &view, int columnCount, int column,
                                      const std::array<std::string, 2> &labels);

// A channel's line in the box of measurements: "Kanal 1: min 3  max 120
// p-p 117  prumer 61,5  RMS 70,2  f 12,3 Hz" (the words of WindowTexts),
// the mean and RMS to a tenth, the frequency to three significant digits,
// each with the decimal point of symbols; in hertz when given, else in
// cycles a sample; "f -" without one, "Kanal 1: bez vzorku" when nothing
// was measured.
std::string measurementLine(const std::string &label, const Measurement &measurement, std::optional<double> hertz,
                            const NumberSymbols &symbols);

// The samples in view as text: a line "x", then the names of channel 1 and
// channel 2; then a line for each position that holds a sample of either
// channel, oldest first: the position and the value of each channel (empty
// where it has none); tabs between the columns, and every line ends in
// "\n". A view of more than lineLimit positions gives its newest lineLimit
// and ends with leftOutLine. Without the memory of that text, it leaves out
// more older lines, half as many kept each time (down to none), and says so
// in the same last line; empty when even that cannot be had.
std::string copyText(const HistoryView &view, const std::array<std::string, 2> &names,
                     int64_t lineLimit = CopyLineLimit);

}
