// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartScale.h"

#include "AxisSteps.h"

// Converts plot-area pixels to values and moves the ranges behind that conversion. zoomTo and
// panBy save the ranges only before the first change, so one undoZoom goes back past them all.
// setPlotArea has to come first, as the conversions divide by the plot's width and height.
ChartScale::ChartScale(const ChartRange &home)
    : m_range(home)
{
}

void ChartScale::setPlotArea(const PixelRect &plot, int labelHeight)
{
    m_plot = plot;
    m_labelHeight = labelHeight;
}

PointF ChartScale::toValue(PointF pixel) const
{
    // Pixels grow downwards and values upwards, so the top edge gives yMax: 25 pixels down a plot
    // 100 high, with values 0 to 10, is 7.5.
    return {m_range.xMin + (pixel.x - m_plot.left) / (m_plot.right() - m_plot.left) * (m_range.xMax - m_range.xMin),
            m_range.yMax - (pixel.y - m_plot.top) / (m_plot.bottom() - m_plot.top) * (m_range.yMax - m_range.yMin)};
}

void ChartScale::saveRangeOnce()
{
    if (!m_rangeBeforeZoom)
        m_rangeBeforeZoom = m_range;
}

bool ChartScale::zoomTo(double left, double top, double right, double bottom)
{
    const PointF low = toValue({left, bottom});
    const PointF high = toValue({right, top});
    const ChartRange zoomed = m_horizontalHeld ? ChartRange{m_range.xMin, m_range.xMax, low.y, high.y}
                                               : ChartRange{low.x, high.x, low.y, high.y};
    // Every picture keeps two numbers on the left axis that its decimals
    // tell apart.
    const AxisSteps::Step step = AxisSteps::leftAxisStep(m_plot.bottom() - m_plot.top, m_labelHeight, zoomed.yMin, zoomed.yMax);
    const auto [first, last] = AxisSteps::multiplesWithin(zoomed.yMin, zoomed.yMax, step.size());
    // The negated comparison also refuses a NaN. Returning before the save leaves isZoomed() as it
    // was.
    if (!(high.x > low.x) || last - first + 1 < 2)
        return false;
    saveRangeOnce();
    m_range = zoomed;
    return true;
}

void ChartScale::panBy(double dx, double dy)
{
    saveRangeOnce();
    const ChartRange now = m_range;
    // The traces follow the pointer: moving right shows earlier samples.
    const double shiftX = m_horizontalHeld ? 0.0 : -dx / (m_plot.right() - m_plot.left) * (now.xMax - now.xMin);
    const double shiftY = dy / (m_plot.bottom() - m_plot.top) * (now.yMax - now.yMin);
    m_range = {now.xMin + shiftX, now.xMax + shiftX, now.yMin + shiftY, now.yMax + shiftY};
}

bool ChartScale::undoZoom()
{
    if (!m_rangeBeforeZoom)
        return false;
    m_range = *m_rangeBeforeZoom;
    // Emptied, so that the next zoom or pan saves its own starting ranges.
    m_rangeBeforeZoom.reset();
    return true;
}
