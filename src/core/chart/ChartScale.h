// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"

#include <optional>

// The ranges of the chart's two scales.
struct ChartRange
{
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
    double yMax = 0;
    bool operator==(const ChartRange &other) const
    {
        return xMin == other.xMin && xMax == other.xMax && yMin == other.yMin && yMax == other.yMax;
    }
    bool operator!=(const ChartRange &other) const { return !(*this == other); }
};

// The chart's two scales over its plot area, and how the user moves them:
// a zoom into a rectangle of the plot area, a pan, and the undo back to the
// ranges in force before the first of them. Positions are logical pixels of
// the plot area the chart last laid out (setPlotArea).
class ChartScale
{
public:
    // The scales start at home, which an undo returns to.
    explicit ChartScale(const ChartRange &home);

    const ChartRange &range() const { return m_range; }
    // Whether a zoom or pan is in force.
    bool isZoomed() const { return m_rangeBeforeZoom.has_value(); }
    // With the horizontal range held, zooms and pans move the vertical one
    // only (another part moves through the samples).
    void holdHorizontal(bool held) { m_horizontalHeld = held; }

    // Where the plot area lies, and how high a number of the left axis is.
    void setPlotArea(const PixelRect &plot, int labelHeight);
    // The values at a position of the plot area.
    PointF toValue(PointF pixel) const;

    // Takes the range of the rectangle between the two corners. false, and
    // nothing changes, when the left axis could then not tell two numbers
    // apart with its decimals (AxisSteps), or the rectangle has no width.
    bool zoomTo(double left, double top, double right, double bottom);
    // Moves the ranges so that the traces follow a pointer that moved by
    // (dx, dy).
    void panBy(double dx, double dy);
    // Back to the ranges before the first zoom or pan since the last undo;
    // false when there was none.
    bool undoZoom();

private:
    void saveRangeOnce();

    ChartRange m_range;
    std::optional<ChartRange> m_rangeBeforeZoom;
    PixelRect m_plot;
    int m_labelHeight = 0;
    bool m_horizontalHeld = false;
};
