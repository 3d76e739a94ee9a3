// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartModel.h"

#include "Allocation.h"
#include "HistoryTexts.h"
#include "Measurements.h"
#include "SampleTimes.h"
#include "SampleTimes.h"
#include "TimeTexts.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {
constexpr double MarginX = 0.03; // of the chart's width, left and right
constexpr double MarginY = 0.04; // of the chart's height, top and bottom
constexpr int AxisLineWidth = 2;
constexpr int MajorTickLength = 4;
constexpr int MinorTickLength = 2;
constexpr int MinorTicksPerStep = 3;
constexpr int LabelGap = 2;     // between a left axis number and its tick
constexpr int GridDotPitch = 3; // a dot, then two pixels of gap
constexpr Rgb PanelColor = 0xF0F0F0; // the window's button face
constexpr Rgb BevelLight = 0xFFFFFF;
constexpr Rgb BevelShadow = 0xA0A0A0;
constexpr Rgb TickGrey = 0x808080;
constexpr Rgb MarkGrey = 0x404040; // the read-out's line and the pause mark
constexpr Rgb GapColor = 0x0000FF; // where the link was down
constexpr int GapDashLength = 4;
constexpr Rgb Black = 0x000000;
constexpr Rgb White = 0xFFFFFF;
constexpr int ReadoutOffset = 12; // between the pointer and the read-out
constexpr int ReadoutPadding = 3;
constexpr int PauseBarWidth = 3;
constexpr int PauseBarHeight = 11;
constexpr int PauseInset = 6; // from the plot area's top right corner
constexpr int HistoryMarkInset = 6; // from the plot area's top left corner
constexpr int MeasurementsInset = 6; // the box of measurements from the bottom left corner
constexpr Rgb FocusColor = 0x0000FF; // the focus mark's dots, apart from both traces' colours
constexpr int FocusDotPitch = 2;     // a dot, then a gap, as a focus frame is drawn
constexpr Rgb TriggerColor = 0xFF8000; // the trigger's marks, apart from both traces and the focus
constexpr int TriggerDash = 4;         // line widths of a dash of the level line, and of its gap
constexpr Rgb CursorColor = 0xA000C0;  // the cursors' lines and numbers, apart from the traces and the other marks
constexpr int CursorNumberInset = 2;   // between a cursor's line and its number
constexpr int MicrosExponentLimit = 15; // the time axis's steps, up to 5 times ten to it microseconds

// A pixel coordinate, kept within what a painter takes however far a zoom or
// pan has gone.
int clampedPixel(double coordinate)
{
    constexpr double Limit = 1 << 20;
    return roundToPixel(std::clamp(coordinate, -Limit, Limit));
}

int floorDiv(int a, double b)
{
    return int(std::floor(a / b));
}
}

ChartModel::ChartModel(int pointCount, const TextMeasure &measure, NumberSymbols symbols)
    : m_measure(measure)
    , m_symbols(std::move(symbols))
    , m_pointCount(pointCount)
    , m_scale({0, double(pointCount - 1), AxisMinimum, AxisMaximum})
{
    m_points.resize(size_t(pointCount));
    layOut();
}

int ChartModel::addTrace(std::string name, Rgb color, std::string label)
{
    m_traces.push_back({std::move(name), color, std::move(label), std::vector<int32_t>(size_t(m_pointCount), 0)});
    return int(m_traces.size()) - 1;
}

void ChartModel::setPoints(int trace, const int32_t *values)
{
    std::copy(values, values + m_pointCount, m_traces[size_t(trace)].values.begin());
    if (m_history) {
        // A history begun anew (a recording opened): the cursors' samples are gone.
        const std::array<int64_t, 2> counts{m_history->channel1().count(), m_history->channel2().count()};
        if (counts[0] < m_historyCounts[0] || counts[1] < m_historyCounts[1])
            m_cursors.clear();
        m_historyCounts = counts;
    }
    updateTimeTicks(); // the view's samples may have moved on with them
}

void ChartModel::followOptions(const ChartOptions *options)
{
    m_options = options;
    updateTimeTicks();
}

void ChartModel::followTimes(const SampleTimes *times)
{
    m_times = times;
    updateTimeTicks();
}

std::optional<int64_t> ChartModel::sampleTime(int channel, int64_t index) const
{
    if (!m_times || !m_times->origin())
        return std::nullopt;
    const std::optional<int64_t> time = m_times->timeOf(channel, index);
    if (!time)
        return std::nullopt;
    return *time - *m_times->origin();
}

std::optional<int> ChartModel::sampleColumn(int channel, int64_t index) const
{
    if (!m_history)
        return std::nullopt;
    if (!showsHistory()) {
        const int64_t point = index - m_history->first(channel) + m_pointCount - m_history->width();
        if (point < 0 || point >= m_pointCount)
            return std::nullopt;
        return columnOf(double(point));
    }
    const std::optional<int> column =
        ChartCursors::columnOfOffset(m_history->width(), traceColumns(), index - m_history->first(channel));
    if (!column)
        return std::nullopt;
    return devicePlotArea().left + *column;
}

namespace {
// The kept samples of the view on channel: first and last; first > last
// for none.
std::pair<int64_t, int64_t> keptInView(const HistoryView &view, int channel)
{
    const SampleRing &ring = channel == 2 ? view.channel2() : view.channel1();
    return {std::max(view.first(channel), ring.oldest()), std::min(view.last(channel), ring.count()) - 1};
}
}

int ChartModel::timeDecimals() const
{
    constexpr int Unknown = 4;
    if (!m_history)
        return Unknown;
    const int channel = m_history->labelChannel();
    const auto [first, last] = keptInView(*m_history, channel);
    const std::optional<int64_t> from = sampleTime(channel, first);
    const std::optional<int64_t> to = sampleTime(channel, last);
    if (first > last || !from || !to)
        return Unknown;
    return std::min(TimeTexts::decimalsFor(*to - *from) + 1, TimeTexts::decimalsFor(0));
}

std::vector<ChartModel::TimeTick> ChartModel::makeTimeTicks() const
{
    std::vector<TimeTick> ticks;
    if (!showsTimeAxis() || !m_history || !m_times)
        return ticks;
    const int channel = m_history->labelChannel();
    const auto [first, last] = keptInView(*m_history, channel);
    const std::optional<int64_t> from = sampleTime(channel, first);
    const std::optional<int64_t> to = sampleTime(channel, last);
    if (first > last || !from || !to || *to <= *from)
        return ticks;
    // The smallest step of 1, 2 or 5 times a power of ten microseconds whose
    // numbers, each with its room, stand side by side; written with the
    // decimals of the step.
    const double across = m_plot.right() - m_plot.left;
    const int64_t span = *to - *from;
    int64_t step = 0;
    int decimals = 0;
    int64_t power = 1;
    for (int exponent = 0; step == 0 && exponent <= MicrosExponentLimit; ++exponent, power *= 10) {
        decimals = std::max(0, TimeTexts::decimalsFor(0) - exponent);
        const double labelWidth =
            m_measure.textWidth(fixedNumber(double(*to) / 1e6, decimals, m_symbols)) * AxisSteps::BlankLabelFactor;
        for (int64_t mantissa : {1, 2, 5}) {
            if (double(span) / double(mantissa * power) * labelWidth <= across) {
                step = mantissa * power;
                break;
            }
        }
    }
    if (step == 0)
        return ticks;
    // Each at the first sample at or after its time.
    for (int64_t time = (*from + step - 1) / step * step; time <= *to; time += step) {
        int64_t low = first;
        int64_t high = last;
        while (low < high) {
            const int64_t middle = low + (high - low) / 2;
            const std::optional<int64_t> at = sampleTime(channel, middle);
            if (at && *at >= time)
                high = middle;
            else
                low = middle + 1;
        }
        if (const std::optional<int> column = sampleColumn(channel, low))
            ticks.push_back({*column, fixedNumber(double(time) / 1e6, decimals, m_symbols)});
    }
    return ticks;
}

bool ChartModel::updateTimeTicks()
{
    std::vector<TimeTick> ticks = makeTimeTicks();
    if (ticks == m_timeTicks)
        return false;
    m_timeTicks = std::move(ticks);
    ++m_backgroundVersion;
    return true;
}

void ChartModel::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
    layOut();
}

void ChartModel::setDevicePixelRatio(double ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    ++m_backgroundVersion;
}

int ChartModel::deviceWidth() const
{
    return roundToPixel(m_width * m_ratio);
}

int ChartModel::deviceHeight() const
{
    return roundToPixel(m_height * m_ratio);
}

int ChartModel::lineWidth() const
{
    return std::max(1, roundToPixel(m_ratio));
}

void ChartModel::layOut()
{
    const int textHeight = m_measure.lineHeight();
    const int marginX = roundToPixel(m_width * MarginX);
    const int marginY = roundToPixel(m_height * MarginY);
    // Under the plot: the axis line, the ticks, and the blank labels that
    // take their line's height.
    const int top = marginY;
    const int bottom = m_height - 1 - marginY - (AxisLineWidth - 1) - MajorTickLength - textHeight;
    m_leftStep = AxisSteps::leftAxisStep(bottom - top, textHeight, m_scale.range().yMin, m_scale.range().yMax);

    int labelWidth = 0;
    const auto [first, last] = AxisSteps::multiplesWithin(m_scale.range().yMin, m_scale.range().yMax, m_leftStep.size());
    for (long long k = first; k <= last; ++k)
        labelWidth = std::max(labelWidth, m_measure.textWidth(axisNumber(m_leftStep.at(k), m_symbols)));
    const int left = marginX + labelWidth + LabelGap + MajorTickLength + AxisLineWidth - 1;
    const int right = m_width - 1 - marginX;
    m_plot = PixelRect::fromCorners(left, top, std::max(left + 1, right), std::max(top + 1, bottom));
    m_scale.setPlotArea(m_plot, textHeight);
    ++m_backgroundVersion;
    m_timeTicks = makeTimeTicks();
}

PixelRect ChartModel::devicePlotArea() const
{
    return {roundToPixel(m_plot.left * m_ratio), roundToPixel(m_plot.top * m_ratio), roundToPixel(m_plot.width * m_ratio),
            roundToPixel(m_plot.height * m_ratio)};
}

// Each edge times the scale, rounded.
PixelRect ChartModel::toDeviceRect(const PixelRect &logical) const
{
    const int left = roundToPixel(logical.left * m_ratio);
    const int top = roundToPixel(logical.top * m_ratio);
    return {left, top, roundToPixel((logical.left + logical.width) * m_ratio) - left,
            roundToPixel((logical.top + logical.height) * m_ratio) - top};
}

// Device pixels along a length of logical ones.
int ChartModel::deviceLength(int logical) const
{
    return roundToPixel(logical * m_ratio);
}

ChartModel::TraceScale ChartModel::traceScale() const
{
    return {m_scale.range().xMin, m_scale.range().yMin, (m_plot.right() - m_plot.left) * m_ratio / (m_scale.range().xMax - m_scale.range().xMin),
            (m_plot.bottom() - m_plot.top) * m_ratio / (m_scale.range().yMax - m_scale.range().yMin), (m_plot.bottom() - m_plot.top) * m_ratio};
}

int ChartModel::columnOf(double point) const
{
    return devicePlotArea().left + clampedPixel(traceScale().x(point));
}

int ChartModel::rowOf(double value) const
{
    return devicePlotArea().top + clampedPixel(traceScale().y(value));
}

// The scales moved: the chart is laid out for their numbers again, and the
// read-out follows.
void ChartModel::rangeChanged()
{
    layOut();
    if (m_readoutPoint >= 0)
        showReadout(m_pointer); // another point may be under the pointer now
}

bool ChartModel::zoomTo(double left, double top, double right, double bottom)
{
    if (!m_history) {
        if (!m_scale.zoomTo(left, top, right, bottom))
            return false;
        rangeChanged();
        return true;
    }
    // The samples between the rectangle's sides, tried on a copy of the view
    // so that a refused zoom changes nothing.
    const double across = m_plot.right() - m_plot.left;
    HistoryView zoomed = *m_history;
    const double from = std::clamp(std::min(left, right) - m_plot.left, 0.0, across) / across;
    const double to = std::clamp(std::max(left, right) - m_plot.left, 0.0, across) / across;
    const int64_t width = m_history->width();
    if (std::llround(to * double(width)) - std::llround(from * double(width)) < HistoryView::MinimumWidth)
        return false;
    zoomed.zoomToFractions(from, to);
    if (!m_scale.zoomTo(left, top, right, bottom))
        return false;
    saveViewOnce();
    *m_history = zoomed;
    rangeChanged();
    return true;
}

void ChartModel::panBy(double dx, double dy)
{
    if (m_history) {
        saveViewOnce();
        // The traces follow the pointer: moving right shows older samples.
        m_panRemainder += dx / (m_plot.right() - m_plot.left) * double(m_history->width() - 1);
        const double whole = std::trunc(m_panRemainder);
        m_panRemainder -= whole;
        m_history->panBy(-int64_t(whole));
    }
    m_scale.panBy(dx, dy);
    rangeChanged();
}

bool ChartModel::undoZoom()
{
    if (!m_scale.undoZoom())
        return false;
    if (m_history && m_viewBeforeZoom)
        m_history->restore(*m_viewBeforeZoom); // running or stopped as it is now
    m_viewBeforeZoom.reset();
    rangeChanged();
    return true;
}

bool ChartModel::originalScale()
{
    bool changed = m_scale.undoZoom();
    m_viewBeforeZoom.reset();
    if (m_history && m_history->reset())
        changed = true;
    if (changed)
        rangeChanged();
    return changed;
}

void ChartModel::saveViewOnce()
{
    if (m_history && !m_viewBeforeZoom)
        m_viewBeforeZoom = *m_history;
}

void ChartModel::followHistory(HistoryView *view, std::vector<int> traceChannels)
{
    m_history = view;
    m_traceChannels = std::move(traceChannels);
    m_traceChannels.resize(m_traces.size(), 1);
    m_viewBeforeZoom.reset();
    m_scale.holdHorizontal(view != nullptr);
    rangeChanged();
}

bool ChartModel::historyMoved(bool moved)
{
    if (moved)
        rangeChanged();
    return moved;
}

bool ChartModel::wheel(PixelPoint pointer, int notches)
{
    if (!m_history || notches == 0)
        return false;
    const double fraction = double(pointer.x - m_plot.left) / (m_plot.right() - m_plot.left);
    return historyMoved(m_history->zoomAround(fraction, notches));
}

bool ChartModel::moveHistory(HistoryMove move)
{
    if (!m_history)
        return false;
    switch (move) {
    case HistoryMove::StepBack:
        return historyMoved(m_history->stepBack());
    case HistoryMove::StepForward:
        return historyMoved(m_history->stepForward());
    case HistoryMove::PageBack:
        return historyMoved(m_history->pageBack());
    case HistoryMove::PageForward:
        return historyMoved(m_history->pageForward());
    case HistoryMove::Oldest:
        return historyMoved(m_history->home());
    case HistoryMove::Newest:
        break;
    }
    return historyMoved(m_history->end());
}

std::string ChartModel::historyMark() const
{
    return m_history ? HistoryTexts::mark(*m_history) : std::string();
}

int ChartModel::traceColumns() const
{
    return roundToPixel((m_plot.right() - m_plot.left) * m_ratio) + 1;
}

void ChartModel::setFrozen(bool frozen)
{
    m_frozen = frozen;
}

bool ChartModel::setFocused(bool focused)
{
    if (focused == m_focused)
        return false;
    m_focused = focused;
    return true;
}

bool ChartModel::setTriggerMarks(const TriggerMarks &marks)
{
    TriggerMarks kept = marks;
    kept.level = std::clamp(kept.level, 0, 127);
    kept.position = std::clamp(kept.position, 0, 100);
    if (kept == m_triggerMarks)
        return false;
    m_triggerMarks = kept;
    return true;
}

namespace {
// Logical pixels of the plot area's inside, across and down.
int logicalRow(const PixelRect &plot, const ChartRange &range, double value)
{
    return plot.top + int(std::lround((range.yMax - value) / (range.yMax - range.yMin) * (plot.bottom() - plot.top)));
}
int logicalColumn(const PixelRect &plot, int position)
{
    return plot.left + int(std::lround(position / 100.0 * (plot.right() - plot.left)));
}
}

ChartModel::TriggerMark ChartModel::triggerMarkAt(PixelPoint at) const
{
    if (!m_triggerMarks.shown)
        return TriggerMark::None;
    const int x = logicalColumn(m_plot, m_triggerMarks.position);
    if (std::abs(at.x - x) <= TriggerTriangle + TriggerGrab && at.y >= m_plot.top - TriggerGrab
        && at.y <= m_plot.top + TriggerTriangle + TriggerGrab)
        return TriggerMark::Position;
    const int y = logicalRow(m_plot, range(), m_triggerMarks.level);
    if (std::abs(at.y - y) <= TriggerGrab && at.x >= m_plot.left && at.x <= m_plot.right())
        return TriggerMark::Level;
    return TriggerMark::None;
}

bool ChartModel::dragTriggerMark(TriggerMark mark, PixelPoint at)
{
    TriggerMarks marks = m_triggerMarks;
    const ChartRange r = range();
    if (mark == TriggerMark::Level && m_plot.bottom() > m_plot.top)
        marks.level = int(std::lround(r.yMax - double(at.y - m_plot.top) / (m_plot.bottom() - m_plot.top) * (r.yMax - r.yMin)));
    else if (mark == TriggerMark::Position && m_plot.right() > m_plot.left)
        marks.position = int(std::lround(100.0 * (at.x - m_plot.left) / (m_plot.right() - m_plot.left)));
    return setTriggerMarks(marks);
}

bool ChartModel::isFrozen() const
{
    return m_history ? !m_history->isRunning() : m_frozen;
}

int64_t ChartModel::pointNumber(int point) const
{
    if (!m_history)
        return point;
    const int channel = m_history->labelChannel();
    return HistoryTexts::sampleNumber(m_history->pictureCount(channel) - m_pointCount + point);
}

std::vector<int> ChartModel::gapColumns() const
{
    std::vector<int> columns;
    if (!m_history)
        return columns;
    const int channel = m_history->labelChannel();
    const size_t c = size_t(channel - 1);
    const PixelRect plot = devicePlotArea();
    const int w = lineWidth();
    for (const SampleGap &gap : m_history->gaps()) {
        double x = 0;
        if (showsHistory()) {
            // Between the last sample before the gap and the first after it.
            const int64_t first = m_history->first(channel);
            if (gap.index[c] <= first || gap.index[c] >= m_history->last(channel))
                continue;
            x = double(gap.index[c] - first) * traceColumns() / double(m_history->width());
        } else {
            const int64_t count = m_history->pictureCount(channel);
            const double point = double(gap.index[c] - (count - m_pointCount)) - 0.5;
            if (point <= 0 || point >= m_pointCount - 1)
                continue;
            x = traceScale().x(point);
        }
        const int column = plot.left + clampedPixel(x);
        if (column > plot.left + w && column < plot.right() - w)
            columns.push_back(column);
    }
    return columns;
}

int ChartModel::pointAt(double x) const
{
    const double value = m_scale.toValue({x, double(m_plot.top)}).x;
    if (!std::isfinite(value))
        return -1;
    const double nearest = std::round(value);
    return nearest >= 0 && nearest < m_pointCount ? int(nearest) : -1;
}

PixelRect ChartModel::showReadout(PixelPoint pointer)
{
    // Outside the default view the read-out shows the device column under
    // the pointer.
    const int column = std::clamp(roundToPixel((pointer.x - m_plot.left) * m_ratio), 0, traceColumns() - 1);
    const int point = !m_plot.contains(pointer) ? -1 : showsHistory() ? column : pointAt(pointer.x);
    if (point < 0)
        return hideReadout();
    const PixelRect before = readoutArea();
    m_pointer = pointer;
    m_readoutPoint = point;
    return before.united(readoutArea());
}

PixelRect ChartModel::hideReadout()
{
    if (m_readoutPoint < 0)
        return {};
    const PixelRect area = readoutArea();
    m_readoutPoint = -1;
    return area;
}

std::vector<std::string> ChartModel::readoutLines() const
{
    std::vector<std::string> lines;
    if (m_readoutPoint < 0)
        return lines;
    if (showsHistory()) {
        lines = HistoryTexts::readoutLines(*m_history, traceColumns(), m_readoutPoint, {channelTrace(1).label, channelTrace(2).label});
    } else {
        lines.push_back("x: " + std::to_string(pointNumber(m_readoutPoint)));
        for (auto trace = m_traces.crbegin(); trace != m_traces.crend(); ++trace)
            lines.push_back(trace->label + ": " + std::to_string(trace->values[size_t(m_readoutPoint)]));
    }
    if (std::optional<std::string> time = readoutTime())
        lines.insert(lines.begin() + 1, std::move(*time));
    return lines;
}

// On the time axis, the times of the samples the read-out shows: "t: " and
// the time, or the first and the last time of a column of many.
std::optional<std::string> ChartModel::readoutTime() const
{
    if (!showsTimeAxis() || !m_history || m_readoutPoint < 0)
        return std::nullopt;
    const int channel = m_history->labelChannel();
    int64_t from = m_history->width() - m_pointCount + m_readoutPoint;
    int64_t to = from + 1;
    if (showsHistory())
        std::tie(from, to) = HistoryTexts::columnSamples(*m_history, traceColumns(), m_readoutPoint);
    const int64_t first = m_history->first(channel);
    const std::optional<int64_t> start = sampleTime(channel, first + from);
    const std::optional<int64_t> end = sampleTime(channel, first + to - 1);
    if (!start || !end)
        return std::nullopt;
    const int decimals = timeDecimals();
    std::string text = WindowTexts::TimeLine + TimeTexts::secondsText(*start, decimals, m_symbols);
    if (to - from > 1)
        text += WindowTexts::Through + TimeTexts::secondsText(*end, decimals, m_symbols);
    return text;
}

std::string ChartModel::readoutText() const
{
    std::string text;
    for (const std::string &line : readoutLines())
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// The device column of the point the read-out shows: where its traces stand.
int ChartModel::readoutColumn() const
{
    if (showsHistory())
        return devicePlotArea().left + m_readoutPoint;
    return columnOf(m_readoutPoint);
}

// Beside the pointer, below and right of it where there is room, always
// inside the plot area; in logical pixels.
PixelRect ChartModel::readoutBox() const
{
    const std::vector<std::string> lines = readoutLines();
    int width = 0;
    for (const std::string &text : lines)
        width = std::max(width, m_measure.textWidth(text));
    PixelRect box{0, 0, width + 2 * ReadoutPadding, int(lines.size()) * m_measure.lineHeight() + 2 * ReadoutPadding};
    PixelPoint at{m_pointer.x + ReadoutOffset, m_pointer.y + ReadoutOffset};
    if (at.x + box.width > m_plot.right())
        at.x = m_pointer.x - ReadoutOffset - box.width;
    at.x = std::max(at.x, m_plot.left + 1);
    at.y = std::max(std::min(at.y, m_plot.bottom() - box.height), m_plot.top + 1);
    box.left = at.x;
    box.top = at.y;
    return box;
}

// What the read-out covers, in logical pixels; empty while none is shown.
PixelRect ChartModel::readoutArea() const
{
    if (m_readoutPoint < 0)
        return {};
    const int column = readoutColumn();
    const int first = floorDiv(column, m_ratio);
    const int last = floorDiv(column + lineWidth() - 1, m_ratio);
    const PixelRect line = PixelRect::fromCorners(first, m_plot.top, last, m_plot.bottom());
    return line.united(readoutBox()).intersected(m_plot);
}

const ChartModel::Trace &ChartModel::channelTrace(int channel) const
{
    for (size_t trace = 0; trace < m_traceChannels.size(); ++trace)
        if (m_traceChannels[trace] == channel)
            return m_traces[trace];
    return m_traces.back();
}

Rgb ChartModel::readoutColor(size_t line, bool timed) const
{
    if (line == 0 || (timed && line == 1))
        return Black;
    if (timed)
        --line;
    if (showsHistory())
        return channelTrace(int(line)).color; // channel 1, then channel 2
    return m_traces[m_traces.size() - line].color;
}

std::array<std::pair<int64_t, int64_t>, 2> ChartModel::measuredSpans() const
{
    if (m_cursors.both()) {
        // From the earlier cursor's sample to the later one's, both included.
        const ChartCursors::Place &one = *m_cursors.place(1);
        const ChartCursors::Place &two = *m_cursors.place(2);
        std::array<std::pair<int64_t, int64_t>, 2> spans;
        for (size_t c = 0; c < 2; ++c)
            spans[c] = {std::min(one[c], two[c]), std::max(one[c], two[c]) + 1};
        return spans;
    }
    return {{{m_history->first(1), m_history->last(1)}, {m_history->first(2), m_history->last(2)}}};
}

std::vector<std::string> ChartModel::measurementLines() const
{
    std::vector<std::string> lines;
    if (!m_history || !m_options || !m_options->measurements)
        return lines;
    const std::array<std::pair<int64_t, int64_t>, 2> spans = measuredSpans();
    for (int channel = 1; channel <= 2; ++channel) {
        const SampleRing &ring = channel == 2 ? m_history->channel2() : m_history->channel1();
        const auto [first, last] = spans[size_t(channel - 1)];
        const Measurement measured = Measurements::measure(ring, first, last);
        std::optional<double> hertz;
        if (m_times && measured.periods > 0)
            hertz = measured.hertz(m_times->timeOf(channel, measured.firstCrossing),
                                   m_times->timeOf(channel, measured.lastCrossing));
        lines.push_back(HistoryTexts::measurementLine(channelTrace(channel).label, measured, hertz, m_symbols));
    }
    return lines;
}

// A box at the bottom left corner of the plot area, framed as the
// read-out's, a line a channel in its trace's colour.
void ChartModel::drawMeasurements(DisplayList &list) const
{
    std::vector<std::string> lines = measurementLines();
    if (lines.empty())
        return;
    const int textHeight = m_measure.lineHeight();
    int width = 0;
    for (const std::string &text : lines)
        width = std::max(width, m_measure.textWidth(text));
    const int height = int(lines.size()) * textHeight + 2 * ReadoutPadding;
    const PixelRect box = PixelRect{m_plot.left + MeasurementsInset, m_plot.bottom() - MeasurementsInset - height + 1,
                                    width + 2 * ReadoutPadding, height}
                              .intersected(m_plot);
    if (box.isEmpty())
        return;
    const PixelRect deviceBox = toDeviceRect(box);
    fillBox(list, deviceBox, Black);
    int y = box.top + ReadoutPadding;
    for (size_t i = 0; i < lines.size(); ++i) {
        const PixelRect line{box.left + ReadoutPadding, y, box.width - 2 * ReadoutPadding, textHeight};
        list.texts.push_back({line, toDeviceRect(line), TextAlign::Left, channelTrace(int(i) + 1).color, std::move(lines[i])});
        y += textHeight;
    }
}

std::string ChartModel::copyText() const
{
    std::string text = copyOfPoints();
    if (!text.empty() && m_history && m_cursors.any()
        && !Allocation::attempt(Allocation::Site::CopyText,
                                [&] { text += CursorTexts::copyLines(*m_history, m_cursors, cursorTimes(), m_symbols); }))
        return {};
    return text;
}

std::string ChartModel::copyOfPoints() const
{
    if (showsHistory())
        return HistoryTexts::copyText(*m_history, {channelTrace(1).name, channelTrace(2).name});
    std::string text;
    const bool made = Allocation::attempt(Allocation::Site::CopyText, [&] {
        text = "x";
        for (auto trace = m_traces.crbegin(); trace != m_traces.crend(); ++trace)
            text += "\t" + trace->name;
        text += "\n";
        for (int i = 0; i < m_pointCount; ++i) {
            text += std::to_string(pointNumber(i));
            for (auto trace = m_traces.crbegin(); trace != m_traces.crend(); ++trace)
                text += "\t" + std::to_string(trace->values[size_t(i)]);
            text += "\n";
        }
    });
    return made ? text : std::string();
}

int ChartModel::plotColumnAt(int x) const
{
    return std::clamp(roundToPixel((x - m_plot.left) * m_ratio), 0, traceColumns() - 1);
}

// In the default view on the point the read-out shows there, as the traces
// draw it; outside it on the samples of the device column.
bool ChartModel::placeCursor(int cursor, PixelPoint at)
{
    if (!m_history)
        return false;
    m_historyCounts = {m_history->channel1().count(), m_history->channel2().count()};
    if (showsHistory())
        return m_cursors.set(cursor, ChartCursors::placeAt(*m_history, traceColumns(), plotColumnAt(at.x)));
    const int point = pointAt(std::clamp(at.x, m_plot.left, m_plot.right()));
    if (point < 0)
        return false;
    const int64_t offset = point - m_pointCount + m_history->width();
    return m_cursors.set(cursor, {m_history->first(1) + offset, m_history->first(2) + offset});
}

bool ChartModel::removeCursors()
{
    return m_cursors.clear();
}

bool ChartModel::cursorKey(CursorKey key)
{
    if (key == CursorKey::Remove)
        return removeCursors();
    // The read-out is shown while the pointer is over the plot area.
    const PixelPoint at = m_readoutPoint >= 0 ? m_pointer : PixelPoint{(m_plot.left + m_plot.right()) / 2, m_plot.top};
    return placeCursor(key == CursorKey::PlaceFirst ? 1 : 2, at);
}

std::optional<int> ChartModel::cursorColumn(int cursor) const
{
    const std::optional<ChartCursors::Place> &place = m_cursors.place(cursor);
    if (!m_history || !place)
        return std::nullopt;
    const int channel = m_history->labelChannel();
    return sampleColumn(channel, (*place)[size_t(channel - 1)]);
}

int ChartModel::cursorAt(PixelPoint at) const
{
    if (!m_plot.contains(at))
        return 0;
    int nearest = 0;
    double nearestDistance = CursorGrab + 1;
    for (int cursor : {1, 2}) {
        const std::optional<int> column = cursorColumn(cursor);
        if (!column)
            continue;
        const double distance = std::fabs(at.x - *column / m_ratio);
        if (distance <= CursorGrab && distance < nearestDistance) {
            nearest = cursor;
            nearestDistance = distance;
        }
    }
    return nearest;
}

CursorTexts::CursorTimes ChartModel::cursorTimes() const
{
    CursorTexts::CursorTimes times;
    if (!m_history)
        return times;
    const int channel = m_history->labelChannel();
    for (int cursor : {1, 2})
        if (const std::optional<ChartCursors::Place> &place = m_cursors.place(cursor))
            times.at[size_t(cursor - 1)] = sampleTime(channel, (*place)[size_t(channel - 1)]);
    times.decimals = timeDecimals();
    return times;
}

std::vector<CursorTexts::Line> ChartModel::cursorLines() const
{
    if (!m_history || !m_cursors.any())
        return {};
    return CursorTexts::boxLines(*m_history, m_cursors, cursorTimes(), {channelTrace(1).label, channelTrace(2).label},
                                 m_symbols);
}

std::string ChartModel::cursorText() const
{
    std::string text;
    for (const CursorTexts::Line &line : cursorLines())
        text += (text.empty() ? "" : "\n") + line.text;
    return text;
}

// In the plot area's top right corner, below the pause mark's place.
PixelRect ChartModel::cursorBox(const std::vector<CursorTexts::Line> &lines) const
{
    int width = 0;
    for (const CursorTexts::Line &line : lines)
        width = std::max(width, m_measure.textWidth(line.text));
    PixelRect box{0, m_plot.top + 2 * PauseInset + PauseBarHeight, width + 2 * ReadoutPadding,
                  int(lines.size()) * m_measure.lineHeight() + 2 * ReadoutPadding};
    box.left = std::max(m_plot.left + 1, m_plot.right() - PauseInset - box.width);
    return box;
}

void ChartModel::drawCursors(DisplayList &list) const
{
    const int w = lineWidth();
    const PixelRect plot = devicePlotArea();
    const int textHeight = m_measure.lineHeight();
    for (int cursor : {1, 2}) {
        const std::optional<int> column = cursorColumn(cursor);
        if (!column)
            continue;
        fill(list, {*column, plot.top + w, w, plot.height - 2 * w}, CursorColor);
        const std::string number = std::to_string(cursor);
        const int x = floorDiv(*column, m_ratio) + CursorNumberInset;
        const int numberWidth = m_measure.textWidth(number);
        // Left of the line where the plot area ends right of it.
        const int left = x + numberWidth < m_plot.right() ? x : x - 2 * CursorNumberInset - numberWidth;
        const PixelRect label{left, m_plot.top + CursorNumberInset, numberWidth, textHeight};
        list.texts.push_back({label, toDeviceRect(label), TextAlign::Left, CursorColor, number});
    }
    std::vector<CursorTexts::Line> lines = cursorLines();
    if (lines.empty())
        return;
    const PixelRect box = cursorBox(lines);
    const PixelRect deviceBox = toDeviceRect(box);
    fillBox(list, deviceBox, CursorColor);
    int y = box.top + ReadoutPadding;
    for (CursorTexts::Line &line : lines) {
        const PixelRect at{box.left + ReadoutPadding, y, box.width - 2 * ReadoutPadding, textHeight};
        const Rgb color = line.channel == 0 ? Black : channelTrace(line.channel).color;
        list.texts.push_back({at, toDeviceRect(at), TextAlign::Left, color, std::move(line.text)});
        y += textHeight;
    }
}

void ChartModel::fill(DisplayList &list, const PixelRect &rect, Rgb color) const
{
    if (!rect.isEmpty())
        list.fills.push_back({rect, color});
}

const DisplayList &ChartModel::background()
{
    if (m_paintedVersion != m_backgroundVersion)
        paintBackground();
    return m_background;
}

// In device pixels, so that each line covers whole ones: a logical pixel of
// a line is w device pixels, and logical position p starts at device pixel
// p x ratio.
void ChartModel::paintBackground()
{
    m_background.clear();
    m_paintedVersion = m_backgroundVersion;
    const int w = lineWidth();
    const int deviceW = deviceWidth();
    const int deviceH = deviceHeight();
    const PixelRect plot = devicePlotArea();
    DisplayList &list = m_background;

    fill(list, {0, 0, deviceW, deviceH}, PanelColor);
    fill(list, {0, 0, deviceW, w}, BevelLight);
    fill(list, {0, 0, w, deviceH}, BevelLight);
    fill(list, {0, deviceH - w, deviceW, w}, BevelShadow);
    fill(list, {deviceW - w, 0, w, deviceH}, BevelShadow);

    const int textHeight = m_measure.lineHeight();
    const auto gridRow = [&](int y) {
        for (int x = plot.left + w; x < plot.right() + 1 - w; x += GridDotPitch * w)
            fill(list, {x, y, w, w}, TickGrey);
    };
    const auto gridColumn = [&](int x) {
        for (int y = plot.top + w; y < plot.bottom() + 1 - w; y += GridDotPitch * w)
            fill(list, {x, y, w, w}, TickGrey);
    };

    // The axis lines, each a line width wider than the frame's line it lies
    // on, outward; ticks against them, outside.
    const int axisLeft = plot.left - (AxisLineWidth - 1) * w;
    const int axisBelow = plot.bottom() + 1 + (AxisLineWidth - 1) * w; // the first row under the bottom axis line

    // Left axis: a number, a major tick and a grid line at every multiple of
    // the step, three minor ticks between neighbours; on the rows where the
    // traces draw their values.
    const int labelRight = m_plot.left - AxisLineWidth + 1 - MajorTickLength - LabelGap; // logical
    const auto [first, last] = AxisSteps::multiplesWithin(m_scale.range().yMin, m_scale.range().yMax, m_leftStep.size());
    for (long long k = first; k <= last; ++k) {
        const int y = rowOf(m_leftStep.at(k));
        gridRow(y);
        fill(list, {axisLeft - deviceLength(MajorTickLength), y, deviceLength(MajorTickLength), w}, TickGrey);
        // On whole logical pixels: text placed between them blurs.
        const PixelRect label{0, roundToPixel(y / m_ratio) - textHeight / 2, labelRight, textHeight};
        list.texts.push_back({label, toDeviceRect(label), TextAlign::Right, Black, axisNumber(m_leftStep.at(k), m_symbols)});
        for (int minor = 1; minor <= MinorTicksPerStep && k < last; ++minor) {
            const double value = m_leftStep.at(k) + m_leftStep.size() * minor / (MinorTicksPerStep + 1);
            fill(list, {axisLeft - deviceLength(MinorTickLength), rowOf(value), deviceLength(MinorTickLength), w}, TickGrey);
        }
    }

    // Bottom axis on the time axis: a number, a tick and a grid line at
    // each step of time, under the first sample at or after it.
    const int numberTop = m_plot.bottom() + AxisLineWidth + MajorTickLength; // logical
    for (const TimeTick &tick : m_timeTicks) {
        gridColumn(tick.column);
        fill(list, {tick.column, axisBelow, w, deviceLength(MajorTickLength)}, TickGrey);
        const int width = m_measure.textWidth(tick.text);
        const int left = std::clamp(roundToPixel(tick.column / m_ratio) - width / 2, 0, std::max(0, m_width - width));
        const PixelRect label{left, numberTop, width, textHeight};
        list.texts.push_back({label, toDeviceRect(label), TextAlign::Left, Black, tick.text});
    }
    // Otherwise no numbers, ticks and grid lines as far apart as labels
    // of five blanks would stand, on the columns where the traces draw their
    // points.
    const double pixelsPerPoint = (m_plot.right() - m_plot.left) / (m_scale.range().xMax - m_scale.range().xMin);
    const int interval = AxisSteps::bottomTickInterval(pixelsPerPoint, m_measure.textWidth(std::string(BlankLabelLength, ' ')));
    const auto [firstX, lastX] = AxisSteps::multiplesWithin(m_scale.range().xMin, m_scale.range().xMax, interval);
    for (long long k = firstX; k <= lastX && m_timeTicks.empty(); ++k) {
        const int x = columnOf(double(k * interval));
        gridColumn(x);
        fill(list, {x, axisBelow, w, deviceLength(MajorTickLength)}, TickGrey);
        for (int minor = 1; minor <= MinorTicksPerStep && k < lastX; ++minor) {
            const double point = (double(k) + double(minor) / (MinorTicksPerStep + 1)) * interval;
            fill(list, {columnOf(point), axisBelow, w, deviceLength(MinorTickLength)}, TickGrey);
        }
    }

    // The frame of the plot area, not filled, and the two axis lines over it.
    fill(list, {plot.left, plot.top, plot.width, w}, Black);
    fill(list, {plot.left, plot.bottom() + 1 - w, plot.width, w}, Black);
    fill(list, {plot.left, plot.top, w, plot.height}, Black);
    fill(list, {plot.right() + 1 - w, plot.top, w, plot.height}, Black);
    fill(list, PixelRect::fromCorners(axisLeft, plot.top, plot.left + w - 1, axisBelow - 1), Black);
    fill(list, PixelRect::fromCorners(axisLeft, plot.bottom() + 1 - w, plot.right(), axisBelow - 1), Black);
}

void ChartModel::composeFrame(const ConstPixelBuffer &background, const PixelBuffer &frame)
{
    const PixelRect area = devicePlotArea();
    if (!frame.pixels || frame.width != area.width || frame.height != area.height)
        return;

    // The background of the plot area, then the traces over it.
    const PixelRect source = area.intersected({0, 0, background.width, background.height});
    for (int row = 0; row < area.height; ++row) {
        uint32_t *line = frame.row(row);
        const int y = area.top + row;
        if (source != area) // a chart too small for its plot area: panel where the background ends
            std::fill(line, line + area.width, pixelOf(PanelColor));
        if (y >= source.top && y <= source.bottom())
            std::copy_n(background.row(y) + source.left, source.width, line + (source.left - area.left));
    }

    if (showsHistory()) {
        composeHistory(frame);
        return;
    }
    const int w = lineWidth();
    const TraceScale scale = traceScale();
    for (const Trace &trace : m_traces) {
        for (int i = 0; i < m_pointCount; ++i)
            m_points[size_t(i)] = {scale.x(i), scale.y(trace.values[size_t(i)])};
        const uint32_t pixel = pixelOf(trace.color);
        for (int i = 0; i + 1 < m_pointCount; ++i)
            Raster::drawLine(frame, m_points[size_t(i)], m_points[size_t(i) + 1], pixel, w);
        if (m_pointCount == 1)
            Raster::drawLine(frame, m_points[0], m_points[0], pixel, w);
    }
}

// The view's samples, each trace over the columns the default view's points
// span. Traces of shaded columns that follow each other are shaded together,
// so that the one below shows through the one above.
void ChartModel::composeHistory(const PixelBuffer &frame)
{
    const int w = lineWidth();
    const TraceScale scale = traceScale();
    const ValueScale values{scale.yMin, scale.yScale, scale.bottom};
    const int columns = traceColumns();
    // The top row of each value's line, far outside ones held just outside.
    std::array<int, Raster::ShadedValues> valueTops;
    const double limit = double(frame.height) + double(w);
    for (int v = 0; v < Raster::ShadedValues; ++v)
        valueTops[size_t(v)] = roundToPixel(std::clamp(values.row(v), -limit, limit));
    m_shapes.resize(m_traces.size());
    m_shadedTraces.clear();
    const auto shadeTogether = [&] {
        if (!m_shadedTraces.empty())
            Raster::shadeColumns(frame, m_shadedTraces.data(), int(m_shadedTraces.size()), columns, valueTops.data(), w,
                                 pixelOf(PanelColor), m_shadeScratch); // the plot area is the panel's
        m_shadedTraces.clear();
    };
    for (size_t trace = 0; trace < m_traces.size(); ++trace) {
        const int channel = m_traceChannels[trace];
        const SampleRing &ring = channel == 2 ? m_history->channel2() : m_history->channel1();
        TraceShape &shape = m_shapes[trace];
        shape.build(ring, m_history->first(channel), m_history->last(channel), columns, values);
        const uint32_t pixel = pixelOf(m_traces[trace].color);
        if (!shape.shades.empty()) {
            if (int(m_shadedTraces.size()) == Raster::MaxShadedTraces)
                shadeTogether();
            m_shadedTraces.push_back({shape.shades.data(), shape.valueSpans.data(), pixel});
            continue;
        }
        shadeTogether();
        if (!shape.columns.empty())
            Raster::drawColumns(frame, shape.columns.data(), int(shape.columns.size()), pixel, w);
        for (size_t i = 0; i + 1 < shape.points.size(); ++i)
            Raster::drawLine(frame, shape.points[i], shape.points[i + 1], pixel, w);
        if (shape.points.size() == 1)
            Raster::drawLine(frame, shape.points[0], shape.points[0], pixel, w);
    }
    shadeTogether();
}

// A white box framed by lines a logical pixel wide in frame, at deviceBox.
void ChartModel::fillBox(DisplayList &list, const PixelRect &deviceBox, Rgb frame) const
{
    const int w = lineWidth();
    fill(list, deviceBox, White);
    fill(list, {deviceBox.left, deviceBox.top, deviceBox.width, w}, frame);
    fill(list, {deviceBox.left, deviceBox.bottom() + 1 - w, deviceBox.width, w}, frame);
    fill(list, {deviceBox.left, deviceBox.top, w, deviceBox.height}, frame);
    fill(list, {deviceBox.right() + 1 - w, deviceBox.top, w, deviceBox.height}, frame);
}

const DisplayList &ChartModel::overlays()
{
    m_overlays.clear();
    DisplayList &list = m_overlays;
    // Where the link was down: a dashed line across the plot area.
    const PixelRect plotArea = devicePlotArea();
    for (const int column : gapColumns()) {
        const int dash = deviceLength(GapDashLength);
        for (int y = plotArea.top + lineWidth(); y < plotArea.bottom(); y += 2 * dash)
            fill(list, PixelRect::fromCorners(column, y, column + lineWidth() - 1, std::min(y + dash, plotArea.bottom()) - 1), GapColor);
    }
    const std::string viewMark = historyMark();
    if (!viewMark.empty()) {
        // Where the view stands, in a box at the top left corner.
        const PixelRect box{m_plot.left + HistoryMarkInset, m_plot.top + HistoryMarkInset,
                            m_measure.textWidth(viewMark) + 2 * ReadoutPadding, m_measure.lineHeight() + 2 * ReadoutPadding};
        const PixelRect deviceBox = toDeviceRect(box);
        fillBox(list, deviceBox, MarkGrey);
        const PixelRect line{box.left + ReadoutPadding, box.top + ReadoutPadding, box.width - 2 * ReadoutPadding, m_measure.lineHeight()};
        list.texts.push_back({line, toDeviceRect(line), TextAlign::Left, MarkGrey, viewMark});
    }
    if (m_focused) {
        // Dots of a line width, every other one, just inside the frame.
        const int w = lineWidth();
        const PixelRect plot = devicePlotArea();
        const int left = plot.left + w;
        const int top = plot.top + w;
        const int right = plot.right() + 1 - 2 * w;
        const int bottom = plot.bottom() + 1 - 2 * w;
        for (int x = left; x <= right; x += FocusDotPitch * w) {
            fill(list, {x, top, w, w}, FocusColor);
            fill(list, {x, bottom, w, w}, FocusColor);
        }
        for (int y = top; y <= bottom; y += FocusDotPitch * w) {
            fill(list, {left, y, w, w}, FocusColor);
            fill(list, {right, y, w, w}, FocusColor);
        }
    }
    if (m_triggerMarks.shown) {
        const int w = lineWidth();
        const PixelRect plot = devicePlotArea();
        const int y = rowOf(m_triggerMarks.level);
        for (int x = plot.left + w; x < plot.right(); x += 2 * TriggerDash * w)
            fill(list, {x, y, std::min(TriggerDash * w, plot.right() - x), w}, TriggerColor);
        const int x = plot.left + int(std::lround(m_triggerMarks.position / 100.0 * (plot.right() - plot.left)));
        for (int row = 0; row < TriggerTriangle; ++row) {
            const int half = (TriggerTriangle - row) * w;
            fill(list, {x - half, plot.top + w + row * w, 2 * half + w, w}, TriggerColor);
        }
    }
    if (isFrozen()) {
        const int right = m_plot.right() - PauseInset;
        for (int bar : {0, 2}) {
            const PixelRect mark{right - (bar + 1) * PauseBarWidth + 1, m_plot.top + PauseInset, PauseBarWidth, PauseBarHeight};
            fill(list, toDeviceRect(mark), MarkGrey);
        }
    }
    drawCursors(list);
    // Over the marks and the cursors, under the read-out.
    drawMeasurements(list);
    if (m_readoutPoint < 0)
        return list;
    const int w = lineWidth();
    const PixelRect plot = devicePlotArea();
    fill(list, {readoutColumn(), plot.top + w, w, plot.height - 2 * w}, MarkGrey);
    const PixelRect box = readoutBox();
    const PixelRect deviceBox = toDeviceRect(box);
    fillBox(list, deviceBox, Black);
    // x in black, then each trace's value in its colour, the top one first
    const int textHeight = m_measure.lineHeight();
    std::vector<std::string> lines = readoutLines();
    const bool timed = readoutTime().has_value();
    int y = box.top + ReadoutPadding;
    for (size_t i = 0; i < lines.size(); ++i) {
        const PixelRect line{box.left + ReadoutPadding, y, box.width - 2 * ReadoutPadding, textHeight};
        const Rgb color = readoutColor(i, timed);
        list.texts.push_back({line, toDeviceRect(line), TextAlign::Left, color, std::move(lines[i])});
        y += textHeight;
    }
    return list;
}
