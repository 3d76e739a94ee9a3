// SPDX-License-Identifier: GPL-3.0-or-later
#include "AxisSteps.h"

#include <doctest/doctest.h>

// Checks the arithmetic that spaces axis labels: the left step comes from the room divided by the
// height a label takes, the bottom interval from the pixels between points. Steps are kept as a
// digit and a power of ten, so that their multiples come out as the decimals a reader expects.
TEST_SUITE("axis steps")
{
    TEST_CASE("the left axis step is the smallest that fits")
    {
        struct Case
        {
            const char *name;
            double axisHeight;
            double labelHeight;
            double minimum;
            double maximum;
            double step;
        };
        // Labels at the multiples of the step from -1 to 128: 130 for a step
        // of 1, 65 for 2, 26 for 5, 13 for 10, 7 for 20, 3 for 50; each takes
        // its height and 10 % more.
        const Case cases[] = {
            {"all fit", 1430.0, 10.0, -1.0, 128.0, 1.0},
            {"one short of step 1", 1429.0, 10.0, -1.0, 128.0, 2.0},
            {"design size", 286.0, 10.0, -1.0, 128.0, 5.0},
            {"small", 100.0, 10.0, -1.0, 128.0, 20.0},
            {"tiny", 30.0, 10.0, -1.0, 128.0, 100.0},
            {"nothing fits", 1.0, 10.0, -1.0, 128.0, 200.0},
            {"zoomed to six units", 286.0, 10.0, 60.2, 66.3, 0.5},
            {"zoomed to six units, less room", 100.0, 10.0, 60.2, 66.3, 1.0},
            {"half a unit", 286.0, 10.0, 4.1, 4.6, 0.02},
            {"deepest step", 286.0, 10.0, 4.1, 4.12, 0.001},
            {"panned above", 286.0, 10.0, 500.0, 629.0, 5.0},
            {"an empty range", 286.0, 10.0, 4.0, 4.0, 1.0},
        };
        // With 10 px labels each takes 11 px: 1430 px hold exactly the 130 labels of step 1, while
        // 1429 px fall short and move on to step 2. At 30 px, step 50 would need 33 px, so 100 is
        // taken. When not even one label fits, the result is still a step, 200.
        for (const Case &c : cases) {
            CAPTURE(c.name);
            CHECK(AxisSteps::leftAxisStep(c.axisHeight, c.labelHeight, c.minimum, c.maximum).size() == c.step);
        }
    }

    TEST_CASE("multiples of a step are exact decimals")
    {
        const AxisSteps::Step tenth{1, -1};
        // Multiplying 3 by the double 0.1 would give 0.30000000000000004, which fails this exact
        // comparison.
        CHECK(tenth.at(3) == 0.3);
        CHECK(AxisSteps::Step{5, 1}.at(-2) == -100.0);
        // The pair holds multipliers, not axis values: -1 / 5 rounds up to 0 and 128 / 5 = 25.6
        // rounds down to 25, the label 125.
        CHECK(AxisSteps::multiplesWithin(-1.0, 128.0, 5.0) == std::pair<long long, long long>(0, 25));
        CHECK(AxisSteps::multiplesWithin(-1.0, 128.0, 1.0) == std::pair<long long, long long>(-1, 128));
    }

    TEST_CASE("bottom ticks stand a five-blank label apart")
    {
        // one pixel a point: a 10 px label takes 12 px with its room
        CHECK(AxisSteps::bottomTickInterval(1.0, 10.0) == 12);
        // 12 px at 4 px a point make 3 points; at 100 px a point the interval stays at 1 and does
        // not drop to 0.
        CHECK(AxisSteps::bottomTickInterval(4.0, 10.0) == 3);
        CHECK(AxisSteps::bottomTickInterval(100.0, 10.0) == 1);
    }
}
