// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the chart is to be shown, as the user chose it: the window's model
// owns these, and the chart follows them (ChartModel::followOptions).
// timeAxis: the horizontal axis in seconds since the history's first
// sample rather than in sample positions.
struct ChartOptions { bool timeAxis = false; bool measurements = false; };
