// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowModel.h"

#include "HistoryTexts.h"
#include "WindowTexts.h"

#include <algorithm>

// Decides what the window shows and when it is told to read again. Session events arrive through
// the private overrides at the end and leave as calls on the observer. New samples go through
// redrawDue() to showHistory(), which moves the view, remakes the range texts and announces the
// points. Freezing switches points() from the session's history to a copy and cuts that path
// short, while the session keeps taking samples.
std::string WindowModel::Shortcut::text() const
{
    if (key == Escape)
        return "Esc";
    return (control ? "Ctrl+" : "") + std::string(1, key);
}

// The view is made from the session's two histories, so m_session has to be declared before
// m_view. showHistory() calls the observer from inside this constructor, before the caller holds a
// finished model.
WindowModel::WindowModel(Session::Environment environment, WindowModelObserver &observer)
    : m_observer(observer)
    , m_session(std::move(environment), *this)
    , m_view(m_session.history().kept(1), m_session.history().kept(2))
    , m_oldestSampleText(WindowTexts::NoSampleNumber)
    , m_newestSampleText(WindowTexts::NoSampleNumber)
{
    showHistory();
}

const int32_t *WindowModel::points(size_t trace) const
{
    // trace is an index into Traces, not a channel number: index 0 gives channel 2 and index 1
    // channel 1.
    return m_frozen ? m_frozenPoints[trace].data() : m_session.history().samples(Traces[trace].channel);
}

std::vector<int> WindowModel::traceChannels()
{
    std::vector<int> channels;
    for (const Trace &trace : Traces)
        channels.push_back(trace.channel);
    return channels;
}

std::string WindowModel::historyMarkName() const
{
    return m_historyMark.empty() ? std::string() : WindowTexts::HistoryMarkName + m_historyMark;
}

std::vector<std::string> WindowModel::widestSampleTexts()
{
    // and the position of the oldest sample a full history keeps
    return {std::to_string(SampleHistory::SampleNumberModulus - 1), WindowTexts::NoSampleNumber,
            HistoryTexts::positionText((int64_t(1) << SampleRing::DefaultCapacityBits) - 1)};
}

Rgb WindowModel::linkColor() const
{
    return isLinkOpen() ? LinkOpenColor : LinkClosedColor;
}

const char *WindowModel::linkName() const
{
    return isLinkOpen() ? WindowTexts::LinkOpen : WindowTexts::LinkClosed;
}

const char *WindowModel::connectText() const
{
    return isLinkOpen() ? WindowTexts::Disconnect : WindowTexts::Connect;
}

void WindowModel::setFrozen(bool frozen)
{
    if (frozen == m_frozen)
        return;
    if (frozen) {
        // Copied while m_frozen is still false, because points() then still answers with the live
        // history; with the flag set first it would copy the old frozen points onto themselves.
        for (size_t trace = 0; trace < Traces.size(); ++trace) {
            const int32_t *shown = points(trace);
            std::copy(shown, shown + SampleHistory::Length, m_frozenPoints[trace].begin());
        }
        // The default view draws the points kept above; any other holds its
        // samples.
        m_liveWhenFrozen = m_view.isLive();
        if (!m_view.isDefault())
            m_view.anchor();
    } else if (m_liveWhenFrozen) {
        // Only a view that followed the newest samples at the freeze goes back to them; one that
        // stood further back stays where it is.
        m_view.end();
    }
    // Set before the observer is called, so that chartName() and menu() already answer for the new
    // state.
    m_frozen = frozen;
    m_observer.frozenChanged();
    m_observer.menuChanged();
    if (!frozen)
        showHistory(); // the history as it stands now, at once
}

const char *WindowModel::chartName() const
{
    return m_frozen ? WindowTexts::FrozenChartName : WindowTexts::ChartName;
}

void WindowModel::setChartZoomed(bool zoomed)
{
    if (zoomed != m_chartZoomed) {
        m_chartZoomed = zoomed;
        m_observer.menuChanged();
    }
    // Runs even when the flag is unchanged, since a move from one zoomed view to another alters
    // the range texts too. While frozen they hold.
    if (!m_frozen && updateRangeTexts())
        m_observer.pointsChanged();
}

WindowModel::MenuEntry WindowModel::menuEntry(Command command) const
{
    switch (command) {
    case Command::Freeze:
        return {command, m_frozen ? WindowTexts::Unfreeze : WindowTexts::Freeze, {true, 'P'}, true};
    case Command::Copy:
        return {command, WindowTexts::Copy, {true, 'C'}, true};
    case Command::OriginalScale:
        break;
    }
    return {Command::OriginalScale, WindowTexts::OriginalScale, {false, Shortcut::Escape}, m_chartZoomed};
}

std::vector<WindowModel::MenuEntry> WindowModel::menu() const
{
    return {menuEntry(Command::Freeze), menuEntry(Command::Copy), menuEntry(Command::OriginalScale)};
}

bool WindowModel::runCommand(Command command)
{
    if (command != Command::Freeze)
        return false;
    setFrozen(!m_frozen);
    return true;
}

void WindowModel::showHistory()
{
    // The view takes in the new samples first, as the range texts are made from where it then
    // stands.
    m_view.samplesAdded();
    updateRangeTexts();
    m_observer.pointsChanged();
}

bool WindowModel::updateRangeTexts()
{
    HistoryTexts::RangeTexts texts = HistoryTexts::rangeTexts(m_view, m_session.history().sampleNumber());
    // The false result spares setChartZoomed() a needless redraw; showHistory() ignores it,
    // because the points can change under equal labels.
    if (texts.left == m_oldestSampleText && texts.right == m_newestSampleText && texts.mark == m_historyMark)
        return false;
    // Made in place: a redraw allocates nothing once they have their room.
    m_oldestSampleText.assign(texts.left);
    m_newestSampleText.assign(texts.right);
    m_historyMark.assign(texts.mark);
    m_oldestSampleName.assign(WindowTexts::OldestSampleName).append(m_oldestSampleText);
    m_newestSampleName.assign(WindowTexts::NewestSampleName).append(m_newestSampleText);
    return true;
}

void WindowModel::linkStateChanged(bool)
{
    m_observer.linkChanged();
}

void WindowModel::redrawDue()
{
    m_observer.historyChanged();
    if (!m_frozen) // the session goes on; the picture holds
        showHistory();
}

void WindowModel::linkFailed(const std::string &message)
{
    m_observer.linkFailed(message);
}

void WindowModel::deadlineChanged()
{
    m_observer.deadlineChanged();
}
