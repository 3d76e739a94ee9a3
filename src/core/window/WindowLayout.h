// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the main window puts its controls, in pixels at 96 dots per inch;
// each front-end scales them for its screen. The left panel keeps its width
// and the chart with its strip of range labels takes the rest.
namespace WindowLayout {

struct Rect
{
    int left, top, width, height;
};

inline constexpr int DesignWidth = 625; // the window's inside at start
inline constexpr int DesignHeight = 481;
inline constexpr int ControlPanelWidth = 113;
inline constexpr int RangeStripHeight = 24;
// Every panel has a raised bevel this wide.
inline constexpr int BevelWidth = 1;
// The window's font, and its height in pixels.
inline constexpr const char *FontName = "Tahoma";
inline constexpr int FontPixels = 11;

// The controls of the left panel.
inline constexpr Rect LinkIndicator{40, 8, 25, 33};
inline constexpr Rect PortLabel{8, 47, 24, 13};
inline constexpr Rect PortSelector{7, 66, 82, 21};
inline constexpr Rect SpeedLabel{8, 93, 45, 13};
inline constexpr Rect SpeedSelector{7, 112, 82, 21};
inline constexpr Rect ConnectButton{8, 147, 81, 25};
inline constexpr Rect TestSignalBox{10, 184, 97, 17};
// Whether a lost port is waited for (WindowTexts::Reconnect).
inline constexpr Rect ReconnectBox{10, 204, 97, 17};
// Shown only while recording: WindowTexts::RecordingCaption over the file's
// name and the size so far, a line each.
inline constexpr Rect RecordingIndicator{8, 230, 97, 48};
// The trigger, below: its mode, channel and edge, its level and holdoff
// (whole numbers), and the steps of a stopped picture between crossings.
inline constexpr Rect TriggerLabel{8, 284, 60, 13};
inline constexpr Rect TriggerModeSelector{7, 300, 97, 21};
inline constexpr Rect TriggerChannelSelector{7, 325, 97, 21};
inline constexpr Rect TriggerEdgeSelector{7, 350, 97, 21};
inline constexpr Rect TriggerLevelLabel{8, 378, 51, 13};
inline constexpr Rect TriggerLevelBox{60, 375, 44, 20};
inline constexpr Rect TriggerHoldoffLabel{8, 402, 51, 13};
inline constexpr Rect TriggerHoldoffBox{60, 399, 44, 20};
inline constexpr Rect TriggerBackButton{7, 425, 47, 23};
inline constexpr Rect TriggerForwardButton{57, 425, 47, 23};

}
