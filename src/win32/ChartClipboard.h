// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <windows.h>

class ChartWindow;

// Puts the chart on the clipboard in one go: its picture as shown, without
// the read-out, the pause mark and the zoom rectangle, as a bitmap whose
// every pixel is opaque (CF_DIB), and its points as text with Windows' line
// ends (CF_UNICODETEXT); a chart of no size, the text only. owner holds the
// clipboard meanwhile. False on failure, with error telling why.
bool copyChartToClipboard(ChartWindow &chart, HWND owner, std::string &error);
