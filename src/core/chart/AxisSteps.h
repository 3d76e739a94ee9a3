// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

// Where the ticks of the chart's two axes stand.
namespace AxisSteps {

// At most this many decimals in a number of the left axis, and so in its step.
constexpr int LeftAxisDecimals = 3;
// A left axis label takes its text's height and this much more of it.
constexpr double LabelHeightFactor = 1.1;
// A bottom axis label takes its text's width and this much more of it.
constexpr double BlankLabelFactor = 1.2;

// A step of the left axis: mantissa (1, 2 or 5) times ten to exponent.
struct Step
{
    int mantissa = 1;
    int exponent = 0;
    double size() const { return at(1); }
    // The k-th multiple, as near as a double comes to it.
    double at(long long k) const;
    bool operator==(const Step &other) const { return mantissa == other.mantissa && exponent == other.exponent; }
};

// Multiples of step from the first at or above minimum to the last at or
// below maximum: their numbers k, first and last.
std::pair<long long, long long> multiplesWithin(double minimum, double maximum, double step);

// The smallest of 0.001, 0.002, 0.005, 0.01 ... 0.5, 1, 2, 5, 10 ... for
// which the labels at its multiples between minimum and maximum, each
// labelHeight high and its room, fit axisHeight; or the first larger than
// the range. Step 1 for a range that is empty or not finite.
Step leftAxisStep(double axisHeight, double labelHeight, double minimum, double maximum);

// Points between two ticks of the bottom axis, where labels blankLabelWidth
// wide with their room stand side by side.
int bottomTickInterval(double pixelsPerPoint, double blankLabelWidth);

}
