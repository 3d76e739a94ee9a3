// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"
#include "HistoryView.h"
#include "Session.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the main window is told: each call says which part to read again
// from the model. Every call comes on the thread that drives the session.
class WindowModelObserver
{
public:
    // The link opened or closed: the indicator and the connect button.
    virtual void linkChanged() = 0;
    // The history took in new samples, shown or not.
    virtual void historyChanged() {}
    // The traces' points and the range labels have new values.
    virtual void pointsChanged() = 0;
    // The picture was frozen or released: the pause mark and the chart's
    // name (pointsChanged() follows a release).
    virtual void frozenChanged() = 0;
    // An entry of the chart's menu changed its text or whether it can be
    // chosen.
    virtual void menuChanged() = 0;
    // The open link failed by itself and was closed (linkChanged() came
    // first); message says why.
    virtual void linkFailed(const std::string &message) = 0;
    // The session's next deadline changed: the front-end sets its timer for
    // nextDeadline() again.
    virtual void deadlineChanged() = 0;

protected:
    ~WindowModelObserver() = default;
};

// The main window as the user sees it, whatever paints it: the session
// behind it, and what the window shows of it and when. Both traces with
// their names, colours and drawing order; whether the picture is frozen;
// the range labels under the chart; the link indicator and the connect
// button; the chart's menu with its shortcuts. A front-end paints what it
// reads here, turns the user's actions into the operations of the model and
// its session, and tells it what only the chart knows (whether a zoom is in
// force).
class WindowModel : private SessionObserver
{
public:
    // A trace of the chart: the channel it shows, its name in the copied
    // text, its colour and its label in the read-out.
    struct Trace
    {
        int channel;
        const char *name;
        Rgb color;
        const char *label;
    };
    // In drawing order: channel 2 first, so that channel 1 lies over it.
    static constexpr std::array<Trace, 2> Traces{{
        {2, "Vstup_2", 0x008000, "Kanal 2"},
        {1, "Vstup_1", 0xFF0000, "Kanal 1"},
    }};

    // The link indicator's colours.
    static constexpr Rgb LinkOpenColor = 0x00FF00;
    static constexpr Rgb LinkClosedColor = 0xFF0000;

    // The chart's commands, in the order of its menu.
    enum class Command { Freeze, Copy, OriginalScale };
    // A command's key: Control with an ASCII capital letter, or Escape alone.
    struct Shortcut
    {
        static constexpr char Escape = 0x1B;
        bool control;
        char key;
        // "Ctrl+P", "Esc".
        std::string text() const;
    };
    struct MenuEntry
    {
        Command command;
        std::string text;
        Shortcut shortcut;
        bool enabled;
    };

    // The session over environment; the window shows the history at once.
    WindowModel(Session::Environment environment, WindowModelObserver &observer);

    Session &session() { return m_session; }
    const Session &session() const { return m_session; }

    // Which samples of the kept history the chart shows: the chart moves
    // it (ChartModel::followHistory, with traceChannels()), the model
    // follows new samples with it and holds it while frozen.
    HistoryView &historyView() { return m_view; }
    const HistoryView &historyView() const { return m_view; }
    // The channel of each trace of Traces.
    static std::vector<int> traceChannels();
    // The mark of where the view stands, and what a screen reader calls the
    // chart with it: empty in the default view.
    const std::string &historyMark() const { return m_historyMark; }
    std::string historyMarkName() const;

    // The points of a trace of Traces as shown: SampleHistory::Length
    // values, the oldest first; while frozen, those shown when it froze.
    const int32_t *points(size_t trace) const;

    // The range labels: the sample numbers at the chart's left and right
    // ends in the default view, the positions of the view's ends (samples
    // back from the newest) outside it (the model shows the history as it is made, so a window never
    // meets WindowTexts::NoSampleNumber but to measure it), and the names by
    // which a screen reader tells them.
    const std::string &oldestSampleText() const { return m_oldestSampleText; }
    const std::string &newestSampleText() const { return m_newestSampleText; }
    const std::string &oldestSampleName() const { return m_oldestSampleName; }
    const std::string &newestSampleName() const { return m_newestSampleName; }
    // The texts the range labels are made wide enough for.
    static std::vector<std::string> widestSampleTexts();

    // The link indicator and the connect button.
    bool isLinkOpen() const { return m_session.isLinkOpen(); }
    Rgb linkColor() const;
    const char *linkName() const;
    const char *connectText() const;

    // While frozen, the traces and range labels hold what they showed; the
    // session goes on. A release shows the history at once.
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_frozen; }
    const char *chartName() const;

    // Whether the chart shows a zoom or pan, as the chart tells it after
    // every change of its scales or of the view of the history: the range
    // labels and the mark follow the view (pointsChanged() when they
    // changed).
    void setChartZoomed(bool zoomed);
    bool isChartZoomed() const { return m_chartZoomed; }
    // The chart's menu: freeze (or release), copy, and the original scale
    // while a zoom is in force.
    std::vector<MenuEntry> menu() const;
    MenuEntry menuEntry(Command command) const;
    // Runs Freeze; the others are the front-end's (its chart and
    // clipboard). False for those.
    bool runCommand(Command command);

private:
    void linkStateChanged(bool open) override;
    void redrawDue() override;
    void linkFailed(const std::string &message) override;
    void deadlineChanged() override;

    void showHistory();
    // The range labels and the mark for the view as it stands; whether they
    // changed.
    bool updateRangeTexts();

    WindowModelObserver &m_observer;
    Session m_session;
    HistoryView m_view;
    // Whether the view followed the newest samples when frozen.
    bool m_liveWhenFrozen = true;
    std::string m_historyMark;
    // What the traces showed when frozen.
    std::array<std::array<int32_t, SampleHistory::Length>, Traces.size()> m_frozenPoints{};
    std::string m_oldestSampleText;
    std::string m_newestSampleText;
    std::string m_oldestSampleName;
    std::string m_newestSampleName;
    bool m_frozen = false;
    bool m_chartZoomed = false;
};
