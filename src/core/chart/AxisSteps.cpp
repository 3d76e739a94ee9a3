// SPDX-License-Identifier: GPL-3.0-or-later
#include "AxisSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace AxisSteps {

double Step::at(long long k) const
{
    // Divided by a power of ten rather than multiplied by its inverse, so that
    // 3 x 0.1 is the double nearest to 0.3.
    if (exponent >= 0)
        return double(k) * mantissa * std::pow(10.0, exponent);
    return double(k) * mantissa / std::pow(10.0, -exponent);
}

std::pair<long long, long long> multiplesWithin(double minimum, double maximum, double step)
{
    // When no multiple lies between, first is one more than last: 1.2 to 1.8 by 1 gives 2 and 1, a
    // count of 0.
    return {static_cast<long long>(std::ceil(minimum / step)), static_cast<long long>(std::floor(maximum / step))};
}

Step leftAxisStep(double axisHeight, double labelHeight, double minimum, double maximum)
{
    const double room = labelHeight * LabelHeightFactor;
    // Written as a negation so that a NaN limit is caught too.
    if (!(maximum > minimum) || !std::isfinite(maximum - minimum))
        return {};
    for (int exponent = -LeftAxisDecimals;; ++exponent) {
        for (int mantissa : {1, 2, 5}) {
            const Step step{mantissa, exponent};
            const auto [first, last] = multiplesWithin(minimum, maximum, step.size());
            // For 0 to 127, labels 10 high and an axis of 100, step 10 has 13 labels needing 143
            // and is refused; step 20 has 7 needing 77 and is taken. The second test ends the loop
            // even when the axis has no room for one label.
            if (double(last - first + 1) * room <= axisHeight || step.size() > maximum - minimum)
                return step;
        }
    }
}

int bottomTickInterval(double pixelsPerPoint, double blankLabelWidth)
{
    if (pixelsPerPoint <= 0)
        return std::numeric_limits<int>::max();
    const double points = std::ceil(blankLabelWidth * BlankLabelFactor / pixelsPerPoint);
    // Clamped while still a double, since converting one beyond int's range is undefined.
    return int(std::clamp(points, 1.0, double(std::numeric_limits<int>::max())));
}

}
