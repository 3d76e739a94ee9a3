// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisNumbers.h"
#include "ChartCursors.h"
#include "HistoryView.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the chart says about its cursors (ChartCursors): the lines of the
// cursors' box and of the copy.
//
// For each cursor placed: its name with the position of its sample on the
// view's label channel (HistoryTexts::positionText) and, where known, the
// time of that sample; then each channel's value there. With both placed,
// the differences from cursor 1 to cursor 2: samples ("dx: 512 vz"), time
// ("dt: 44,44 ms") and one over it ("1/dt: 22,50 Hz") where both times are
// known, and each channel's value.
namespace CursorTexts {

// The times of each cursor's sample, microseconds since the history's first
// sample (none: not known), and the decimals of seconds a time is written
// with.
struct CursorTimes
{
    std::array<std::optional<int64_t>, 2> at;
    int decimals = 4;
};

// A line of the box, and whose colour it takes: 0 the box's, 1 or 2 that
// channel's.
struct Line
{
    std::string text;
    int channel = 0;
};

// labels: those of channel 1 and channel 2 in the read-out.
std::vector<Line> boxLines(const HistoryView &view, const ChartCursors &cursors, const CursorTimes &times,
                           const std::array<std::string, 2> &labels, const NumberSymbols &symbols);

// The lines that end a copy: for each cursor placed its name, its position,
// each channel's value (empty where none) and its time (where known); with
// both, a line of the differences in the same columns, then the time and
// one over it. Tabs between the columns; every line ends in "\n"; empty
// while no cursor is placed.
std::string copyLines(const HistoryView &view, const ChartCursors &cursors, const CursorTimes &times,
                      const NumberSymbols &symbols);

}
