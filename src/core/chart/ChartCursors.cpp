// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartCursors.h"

#include <algorithm>
#include <cmath>

bool ChartCursors::set(int cursor, const Place &place)
{
    std::optional<Place> &kept = m_places[index(cursor)];
    // An unset cursor compares unequal to every place, so its first placement counts as a change.
    if (kept == place)
        return false;
    kept = place;
    return true;
}

bool ChartCursors::clear()
{
    const bool had = any();
    m_places = {};
    return had;
}

// The same split of the view into columns as the drawing's and the
// read-out's (HistoryTexts::readoutLines).
ChartCursors::Place ChartCursors::placeAt(const HistoryView &view, int columnCount, int column)
{
    const int64_t width = view.width();
    // The newest sample, kept when the plot has no columns.
    int64_t offset = width - 1;
    if (columnCount > 0) {
        column = std::clamp(column, 0, columnCount - 1);
        if (width > columnCount) {
            const int64_t from = int64_t(column) * width / columnCount;
            const int64_t to = int64_t(column + 1) * width / columnCount;
            // The middle of the samples from to to - 1, the earlier of two middles: 10 samples on
            // 3 columns give column 1 samples 3 to 5, so offset 4.
            offset = from + (to - from - 1) / 2;
        } else if (columnCount > 1) {
            offset = std::llround(double(column) * double(width - 1) / double(columnCount - 1));
        }
    }
    return {view.first(1) + offset, view.first(2) + offset};
}

std::optional<int> ChartCursors::columnOf(const HistoryView &view, int columnCount, const Place &place)
{
    const int channel = view.labelChannel();
    // A sample that scrolled out on the left gives a negative offset, which columnOfOffset answers
    // with none.
    return columnOfOffset(view.width(), columnCount, place[size_t(channel - 1)] - view.first(channel));
}

std::optional<int> ChartCursors::columnOfOffset(int64_t width, int columnCount, int64_t offset)
{
    if (columnCount <= 0 || offset < 0 || offset >= width)
        return std::nullopt;
    // Inverts placeAt's split, whose column starts are rounded down: offset 4 of 10 samples on 3
    // columns gives (15 + 9) / 10 - 1 = 1.
    if (width > columnCount) // the column c whose samples, from c * width / columnCount on, hold it
        return int(((offset + 1) * columnCount + width - 1) / width - 1);
    // A lone sample stands in the last column; the division by width - 1 below needs two or more.
    if (width == 1)
        return columnCount - 1;
    return int(std::llround(double(offset) * double(columnCount - 1) / double(width - 1)));
}
