// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the user chose the chart to show, beyond its traces: the window's
// model owns it, the chart follows it (ChartModel::followOptions).
struct ChartOptions
{
    // x as time since the history's first sample, not as sample numbers.
    bool timeAxis = false;
    // The box of each channel's measurements over what is in view.
    bool measurements = false;
};
