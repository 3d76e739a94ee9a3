// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartModel.h"

#include "Allocation.h"
#include "HistoryTexts.h"

#include <algorithm>
#include <cmath>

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
constexpr Rgb FocusColor = 0x0000FF; // the focus mark's dots, apart from both traces' colours
constexpr int FocusDotPitch = 2;     // a dot, then a gap, as a focus frame is drawn
constexpr Rgb TriggerColor = 0xFF8000; // the trigger's marks, apart from both traces and the focus
constexpr int TriggerDash = 4;         // line widths of a dash of the level line, and of its gap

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
    if (showsHistory())
        return HistoryTexts::readoutLines(*m_history, traceColumns(), m_readoutPoint, {channelTrace(1).label, channelTrace(2).label});
    lines.push_back("x: " + std::to_string(pointNumber(m_readoutPoint)));
    for (auto trace = m_traces.crbegin(); trace != m_traces.crend(); ++trace)
        lines.push_back(trace->label + ": " + std::to_string(trace->values[size_t(m_readoutPoint)]));
    return lines;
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

Rgb ChartModel::readoutColor(size_t line) const
{
    if (line == 0)
        return Black;
    if (showsHistory())
        return channelTrace(int(line)).color; // channel 1, then channel 2
    return m_traces[m_traces.size() - line].color;
}

std::string ChartModel::copyText() const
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

    // Bottom axis: no numbers, ticks and grid lines as far apart as labels
    // of five blanks would stand, on the columns where the traces draw their
    // points.
    const double pixelsPerPoint = (m_plot.right() - m_plot.left) / (m_scale.range().xMax - m_scale.range().xMin);
    const int interval = AxisSteps::bottomTickInterval(pixelsPerPoint, m_measure.textWidth(std::string(BlankLabelLength, ' ')));
    const auto [firstX, lastX] = AxisSteps::multiplesWithin(m_scale.range().xMin, m_scale.range().xMax, interval);
    for (long long k = firstX; k <= lastX; ++k) {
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
        fill(list, deviceBox, White);
        fill(list, {deviceBox.left, deviceBox.top, deviceBox.width, lineWidth()}, MarkGrey);
        fill(list, {deviceBox.left, deviceBox.bottom() + 1 - lineWidth(), deviceBox.width, lineWidth()}, MarkGrey);
        fill(list, {deviceBox.left, deviceBox.top, lineWidth(), deviceBox.height}, MarkGrey);
        fill(list, {deviceBox.right() + 1 - lineWidth(), deviceBox.top, lineWidth(), deviceBox.height}, MarkGrey);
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
    if (m_readoutPoint < 0)
        return list;
    const int w = lineWidth();
    const PixelRect plot = devicePlotArea();
    fill(list, {readoutColumn(), plot.top + w, w, plot.height - 2 * w}, MarkGrey);
    const PixelRect box = readoutBox();
    const PixelRect deviceBox = toDeviceRect(box);
    fill(list, deviceBox, White);
    fill(list, {deviceBox.left, deviceBox.top, deviceBox.width, w}, Black);
    fill(list, {deviceBox.left, deviceBox.bottom() + 1 - w, deviceBox.width, w}, Black);
    fill(list, {deviceBox.left, deviceBox.top, w, deviceBox.height}, Black);
    fill(list, {deviceBox.right() + 1 - w, deviceBox.top, w, deviceBox.height}, Black);
    // x in black, then each trace's value in its colour, the top one first
    const int textHeight = m_measure.lineHeight();
    std::vector<std::string> lines = readoutLines();
    int y = box.top + ReadoutPadding;
    for (size_t i = 0; i < lines.size(); ++i) {
        const PixelRect line{box.left + ReadoutPadding, y, box.width - 2 * ReadoutPadding, textHeight};
        const Rgb color = readoutColor(i);
        list.texts.push_back({line, toDeviceRect(line), TextAlign::Left, color, std::move(lines[i])});
        y += textHeight;
    }
    return list;
}
