// SPDX-License-Identifier: GPL-3.0-or-later
#include "Trigger.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {
constexpr std::array<const char *, 4> ModeWords{"off", "auto", "normal", "single"};
constexpr std::array<const char *, 2> EdgeWords{"rising", "falling"};

// A whole decimal number of the whole text, or false.
bool wholeNumber(const std::string &text, int64_t &number)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-' && text.size() > 1))
            return false;
    number = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}
}

Trigger::Settings Trigger::clamped(Settings s)
{
    s.channel = s.channel == 2 ? 2 : 1;
    s.crossing.level = std::clamp(s.crossing.level, 0, 127);
    s.crossing.hysteresis = std::clamp(s.crossing.hysteresis, 1, MaxHysteresis);
    s.position = std::clamp(s.position, 0, 100);
    s.holdoff = std::clamp<int64_t>(s.holdoff, 0, MaxHoldoff);
    return s;
}

bool Trigger::setSettings(const Settings &settings, const HistoryView &view)
{
    const Settings s = clamped(settings);
    if (s == m_settings)
        return false;
    m_settings = s;
    arm(view);
    return true;
}

void Trigger::arm(const HistoryView &view)
{
    m_from = view.pictureCount(m_settings.channel);
    m_shown = TriggerSearch::None;
    m_held = view.last(m_settings.channel);
    m_state = m_settings.mode == Mode::Off ? State::Off : State::Waiting;
}

bool Trigger::hasNewCrossing(const HistoryView &view, int64_t newest) const
{
    if (m_settings.mode == Mode::Off || m_state == State::Done || !view.isRunning())
        return false;
    const int64_t from = m_shown == TriggerSearch::None ? m_from : m_shown + spacing();
    const int64_t c = TriggerSearch::next(ring(view), m_settings.crossing, from);
    return c != TriggerSearch::None && c + after(view) <= newest && c + after(view) > view.pictureCount(m_settings.channel);
}

bool Trigger::follow(HistoryView &view)
{
    if (m_settings.mode == Mode::Off || !view.isRunning())
        return false;
    if (m_state == State::Done)
        arm(view); // Single, released: armed again
    const SampleRing &samples = ring(view);
    const int64_t newest = view.pictureCount(m_settings.channel); // one past the picture's newest
    const int64_t after = this->after(view);

    // The crossings since the one shown, holdoff apart, whose view is complete.
    int64_t from = m_shown == TriggerSearch::None ? m_from : m_shown + spacing();
    bool found = false;
    for (int step = 0;; ++step) {
        if (step == MaxStepsPerRedraw) {
            from = std::max(from, newest - after - view.width() - m_settings.holdoff);
            step = 0;
        }
        const int64_t c = TriggerSearch::next(samples, m_settings.crossing, from);
        if (c == TriggerSearch::None || c + after > newest)
            break;
        m_shown = c;
        found = true;
        from = c + spacing();
        if (m_settings.mode == Mode::Single)
            break;
    }

    switch (m_settings.mode) {
    case Mode::Single:
        if (!found)
            return false;
        m_state = State::Done;
        return view.showAt(m_settings.channel, m_shown + after);
    case Mode::Normal:
        if (m_shown == TriggerSearch::None)
            return view.runAt(m_settings.channel, m_held);
        m_state = State::Holding;
        return view.runAt(m_settings.channel, m_shown + after);
    case Mode::Auto:
        if (m_shown != TriggerSearch::None && newest - (m_shown + after) <= AutoWaitViews * view.width()) {
            m_state = State::Holding;
            return view.runAt(m_settings.channel, m_shown + after);
        }
        m_state = m_shown == TriggerSearch::None ? State::Waiting : State::Rolling;
        return view.runAt(m_settings.channel, newest);
    case Mode::Off:
        break;
    }
    return false;
}

bool Trigger::stepBack(HistoryView &view)
{
    const int64_t at = view.last(m_settings.channel) - after(view);
    return showStopped(view, TriggerSearch::previous(ring(view), m_settings.crossing, at - spacing() + 1));
}

bool Trigger::stepForward(HistoryView &view)
{
    const int64_t at = view.last(m_settings.channel) - after(view);
    return showStopped(view, TriggerSearch::next(ring(view), m_settings.crossing, at + spacing()));
}

// A crossing whose view would reach beyond the kept samples is not shown:
// the view would not have it at its marker.
bool Trigger::showStopped(HistoryView &view, int64_t crossing) const
{
    if (crossing == TriggerSearch::None)
        return false;
    HistoryView placed = view;
    placed.showAt(m_settings.channel, crossing + after(view));
    if (placed.last(m_settings.channel) != crossing + after(view))
        return false;
    view = placed;
    return true;
}

std::string Trigger::toText(const Settings &settings)
{
    const Settings s = clamped(settings);
    return std::string(ModeWords[size_t(s.mode)]) + "," + std::to_string(s.channel) + "," +
           EdgeWords[s.crossing.edge == TriggerSearch::Edge::Falling ? 1 : 0] + "," + std::to_string(s.crossing.level) +
           "," + std::to_string(s.crossing.hysteresis) + "," + std::to_string(s.position) + "," +
           std::to_string(s.holdoff);
}

Trigger::Settings Trigger::fromText(const std::string &text)
{
    std::vector<std::string> fields(1);
    for (const char c : text) {
        if (c == ',')
            fields.emplace_back();
        else if (c != ' ' && c != '\t')
            fields.back() += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    fields.resize(7);
    Settings s;
    for (size_t i = 0; i < ModeWords.size(); ++i)
        if (fields[0] == ModeWords[i])
            s.mode = Mode(i);
    if (fields[2] == EdgeWords[1])
        s.crossing.edge = TriggerSearch::Edge::Falling;
    int64_t n = 0;
    if (wholeNumber(fields[1], n))
        s.channel = n == 2 ? 2 : 1;
    if (wholeNumber(fields[3], n))
        s.crossing.level = int(std::clamp<int64_t>(n, 0, 127));
    if (wholeNumber(fields[4], n))
        s.crossing.hysteresis = int(std::clamp<int64_t>(n, 1, MaxHysteresis));
    if (wholeNumber(fields[5], n))
        s.position = int(std::clamp<int64_t>(n, 0, 100));
    if (wholeNumber(fields[6], n))
        s.holdoff = std::clamp<int64_t>(n, 0, MaxHoldoff);
    return s;
}
