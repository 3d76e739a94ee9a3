// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HistoryView.h"

#include <array>
#include <cstdint>
#include <optional>

// The chart's two cursors, 1 and 2, each on a sample: held as the absolute
// index in each channel's ring of the sample it was placed on, so that a
// cursor stays on its samples whatever the view does. On a stopped picture
// it holds still; while the picture runs its samples scroll, and it with
// them; one whose samples left the view is not drawn but stays placed.
//
// A cursor is placed at a device column of the plot: each channel's sample
// there as the view lines the channels up (HistoryView::first), the middle
// one of a column that holds many.
class ChartCursors
{
public:
    // Each channel's absolute ring index of the cursor's sample.
    using Place = std::array<int64_t, 2>;

    // cursor: 1 or 2.
    const std::optional<Place> &place(int cursor) const { return m_places[index(cursor)]; }
    bool isSet(int cursor) const { return place(cursor).has_value(); }
    bool any() const { return isSet(1) || isSet(2); }
    bool both() const { return isSet(1) && isSet(2); }
    // Each returns whether anything changed.
    bool set(int cursor, const Place &place);
    bool clear();

    // The samples at device column column of a plot columnCount columns
    // wide that shows view.
    static Place placeAt(const HistoryView &view, int columnCount, int column);
    // The device column (from 0) of place in that plot, by the view's label
    // channel; none when its sample is out of view.
    static std::optional<int> columnOf(const HistoryView &view, int columnCount, const Place &place);
    // The device column of the sample offset samples from the left end of
    // a view width samples wide; none out of it.
    static std::optional<int> columnOfOffset(int64_t width, int columnCount, int64_t offset);

private:
    static size_t index(int cursor) { return cursor == 2 ? 1 : 0; }

    std::array<std::optional<Place>, 2> m_places;
};
