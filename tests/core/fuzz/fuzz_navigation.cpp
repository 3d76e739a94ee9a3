// SPDX-License-Identifier: GPL-3.0-or-later
// Any sequence of the user's moves through the history (wheel, drags, keys,
// reset) mixed with samples arriving on either channel, over rings small
// enough to wrap many times: the view stays within its limits (its width
// between the narrowest and the whole kept history, nothing before the
// oldest kept sample, a running view at its distance from the picture's
// newest samples and a stopped one no further than the newest kept), and its
// traces, read-out and copy come out whole.
#include "HistoryTexts.h"
#include "HistoryView.h"
#include "SampleRing.h"
#include "TraceShape.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
constexpr int CapacityBits = 10;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLimits(const HistoryView &view)
{
    const SampleRing *rings[] = {&view.channel1(), &view.channel2()};
    const int longer = rings[1]->kept() > rings[0]->kept() ? 2 : 1;
    const SampleRing &longest = *rings[longer - 1];
    check(view.width() >= HistoryView::MinimumWidth);
    check(view.width() <= std::max(longest.kept(), HistoryView::DefaultWidth));
    for (int c = 1; c <= 2; ++c) {
        check(view.last(c) - view.first(c) == view.width());
        if (view.isRunning())
            check(view.last(c) == view.pictureCount(c) - view.distance() && view.distance() >= 0);
        else if (rings[c - 1]->kept() > 0)
            check(view.last(c) <= rings[c - 1]->count());
    }
    // A stopped view whose channels drifted apart stops at the first
    // channel's newest sample, even where that shows nothing of the longer
    // channel's oldest end.
    bool atNewest = false;
    for (int c = 1; c <= 2; ++c)
        atNewest = atNewest || (rings[c - 1]->kept() > 0 && view.last(c) == rings[c - 1]->count());
    if (view.isRunning() ? view.distance() > 0 : longest.kept() >= view.width() && !atNewest)
        check(view.first(longer) >= longest.oldest());
}

void checkPictures(const HistoryView &view, int columnCount)
{
    const ValueScale scale{-1, 1, 129};
    TraceShape shape;
    for (int c = 1; c <= 2; ++c) {
        const SampleRing &ring = c == 1 ? view.channel1() : view.channel2();
        shape.build(ring, view.first(c), view.last(c), columnCount, scale);
        if (view.width() > columnCount) {
            check(shape.columns.size() == size_t(columnCount) && shape.points.empty());
            for (const ColumnRows &rows : shape.columns)
                check(rows.empty() || (rows.top >= 1 && rows.bottom <= 129));
        } else {
            check(shape.columns.empty() && shape.points.size() <= size_t(view.width()));
            for (const PointF &point : shape.points)
                check(point.x >= 0 && point.x <= columnCount - 1 && point.y >= 1 && point.y <= 129);
        }
    }
    for (int column : {0, columnCount / 2, columnCount - 1})
        check(HistoryTexts::readoutLines(view, columnCount, column, {"1", "2"}).size() == 3);
    const std::string copy = HistoryTexts::copyText(view, {"1", "2"}, 50);
    check(std::count(copy.begin(), copy.end(), '\n') <= 52 && copy.back() == '\n');
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SampleRing channel1(CapacityBits);
    SampleRing channel2(CapacityBits);
    HistoryView view(channel1, channel2);
    uint8_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        const int move = data[i] >> 4;
        const int arg = data[i] & 0x0F;
        const double fraction = arg / 15.0;
        switch (move) {
        case 0:
        case 1:
        case 14:
            for (int k = 0; k < (move == 14 ? 700 : arg * 37 + 1); ++k) {
                value = uint8_t((value * 5 + 3) & 0x7F);
                (move == 1 ? channel2 : channel1).add(value);
                if (move == 14)
                    channel2.add(value);
            }
            view.samplesAdded();
            break;
        case 2: view.zoomAround(fraction, arg % 4 + 1); break;
        case 3: view.zoomAround(fraction, -(arg % 4 + 1)); break;
        case 4: view.panBy(-int64_t(arg + 1) * (arg + 1) * (arg + 1)); break;
        case 5: view.panBy(int64_t(arg + 1) * (arg + 1) * (arg + 1)); break;
        case 6: view.stepBack(); break;
        case 7: view.stepForward(); break;
        case 8: view.pageBack(); break;
        case 9: view.pageForward(); break;
        case 10: view.home(); break;
        case 11: view.end(); break;
        case 12:
            if (arg < 5)
                view.reset();
            else if (arg < 10)
                view.stop();
            else
                view.run();
            break;
        case 13: view.zoomToFractions(fraction, (arg * 7 % 16) / 15.0); break;
        default: checkPictures(view, 1 + arg * arg * 5); break;
        }
        checkLimits(view);
    }
    return 0;
}
