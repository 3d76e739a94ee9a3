// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HistoryView.h"
#include "TriggerSearch.h"

#include <cstdint>
#include <string>

// The trigger: holds a running view on a crossing of a level by one channel
// (TriggerSearch), the crossing at the pre-trigger position of the view.
//
// Modes: Off, the rolling picture; Auto, the picture holds on the newest
// crossing whose view is complete, and runs at the newest samples when none
// came for AutoWaitViews views' worth of samples; Normal, the picture changes
// only at a crossing (it holds where it stood until the first); Single, the
// first crossing after the trigger is armed stops the picture there, and a
// picture run again arms it once more. A crossing shown is followed by the
// first crossing at least holdoff samples later (the crossings between are
// passed over), so that a burst of edges gives the same crossing each time.
//
// Stopped, the view steps to the previous and the next crossing through the
// whole kept history, holdoff kept.
class Trigger
{
public:
    enum class Mode { Off, Auto, Normal, Single };
    // What the trigger is doing: Waiting for a crossing, Holding one, Rolling
    // (Auto without one), Done (Single stopped the picture).
    enum class State { Off, Waiting, Holding, Rolling, Done };

    static constexpr int DefaultLevel = 64;
    static constexpr int DefaultHysteresis = 2;
    static constexpr int MaxHysteresis = 64;
    static constexpr int DefaultPosition = 50; // percent of the view before the crossing
    static constexpr int64_t MaxHoldoff = int64_t(1) << 24;
    static constexpr int AutoWaitViews = 2;
    // Crossings passed over at one redraw at most; beyond, the search starts
    // again near the newest samples.
    static constexpr int MaxStepsPerRedraw = 1024;

    struct Settings
    {
        Mode mode = Mode::Off;
        int channel = 1;
        TriggerSearch::Crossing crossing{TriggerSearch::Edge::Rising, DefaultLevel, DefaultHysteresis};
        int position = DefaultPosition; // 0..100
        int64_t holdoff = 0;            // samples, 0..MaxHoldoff

        bool operator==(const Settings &other) const
        {
            return mode == other.mode && channel == other.channel && crossing == other.crossing &&
                   position == other.position && holdoff == other.holdoff;
        }
        bool operator!=(const Settings &other) const { return !(*this == other); }
    };

    const Settings &settings() const { return m_settings; }
    // Takes settings, each kept within its range; a change arms the trigger
    // afresh from the samples of view's picture on. Whether they changed.
    bool setSettings(const Settings &settings, const HistoryView &view);
    static Settings clamped(Settings settings);

    // The settings as the settings file keeps them, one value:
    // "mode,channel,edge,level,hysteresis,position,holdoff", e.g.
    // "auto,1,rising,64,2,50,0". Read back, a field missing or not
    // understood takes its default, a number out of range its nearest.
    static std::string toText(const Settings &settings);
    static Settings fromText(const std::string &text);

    State state() const { return m_state; }
    // The crossing shown, TriggerSearch::None before the first.
    int64_t shown() const { return m_shown; }

    // At a redraw, after the view took in the samples (samplesAdded), while
    // it runs: places it as the mode asks. Whether the view changed.
    bool follow(HistoryView &view);
    // Whether the next redraw of the running view would show a crossing it
    // does not show now, newest being one past the newest sample taken in
    // on the trigger's channel: then it is due at once, not at the stream's
    // next redraw.
    bool hasNewCrossing(const HistoryView &view, int64_t newest) const;
    int channel() const { return m_settings.channel; }
    // Stopped: the previous or the next crossing, placed at the pre-trigger
    // position. Whether there was one.
    bool stepBack(HistoryView &view);
    bool stepForward(HistoryView &view);

private:
    const SampleRing &ring(const HistoryView &view) const
    {
        return m_settings.channel == 2 ? view.channel2() : view.channel1();
    }
    // Samples of the view before the crossing, and from it on.
    int64_t before(const HistoryView &view) const { return view.width() * m_settings.position / 100; }
    int64_t after(const HistoryView &view) const { return view.width() - before(view); }
    int64_t spacing() const { return m_settings.holdoff > 0 ? m_settings.holdoff : 1; }
    void arm(const HistoryView &view);
    bool showStopped(HistoryView &view, int64_t crossing) const;

    Settings m_settings;
    State m_state = State::Off;
    int64_t m_from = 0;                      // the first index a crossing may have
    int64_t m_shown = TriggerSearch::None;   // the crossing shown
    int64_t m_held = 0;                      // Normal before a crossing: the view's right end
};
