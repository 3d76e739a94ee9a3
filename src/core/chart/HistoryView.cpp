// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"

#include <algorithm>
#include <cmath>

HistoryView::HistoryView(const SampleRing &channel1, const SampleRing &channel2)
    : m_channel1(&channel1), m_channel2(&channel2), m_seen{channel1.count(), channel2.count()}
{
}

int64_t HistoryView::last(int channel) const
{
    return m_live ? ring(channel).count() : m_last[channel == 2 ? 1 : 0];
}

int64_t HistoryView::back(int channel, int64_t index) const
{
    return ring(channel).newest() - index;
}

int HistoryView::labelChannel() const
{
    return m_channel1->kept() == 0 && m_channel2->kept() > 0 ? 2 : 1;
}

int HistoryView::longerChannel() const
{
    return m_channel2->kept() > m_channel1->kept() ? 2 : 1;
}

int64_t HistoryView::widest() const
{
    return std::max(ring(longerChannel()).kept(), DefaultWidth);
}

int64_t HistoryView::stepLength() const
{
    return std::max<int64_t>(1, m_width / StepsPerView);
}

void HistoryView::setWidth(int64_t width)
{
    m_width = std::clamp(width, MinimumWidth, std::max(widest(), MinimumWidth));
}

void HistoryView::anchor()
{
    if (!m_live)
        return;
    m_last = {m_channel1->count(), m_channel2->count()};
    m_live = false;
}

void HistoryView::moveBy(int64_t samples)
{
    for (int64_t &last : m_last)
        last += samples;
    // Nothing before the oldest kept sample of the longer channel; both
    // channels move together, so that they stay lined up.
    const int longer = longerChannel();
    const SampleRing &longest = ring(longer);
    const int64_t tooFarBack = longest.oldest() + m_width - m_last[size_t(longer - 1)];
    if (tooFarBack > 0) {
        for (int64_t &last : m_last)
            last += tooFarBack;
    }
    // A channel that reaches its newest sample takes the view back to live.
    for (int channel : {1, 2}) {
        const SampleRing &r = ring(channel);
        if (r.kept() > 0 && m_last[size_t(channel - 1)] >= r.count())
            m_live = true;
    }
    if (m_channel1->kept() == 0 && m_channel2->kept() == 0)
        m_live = true;
}

bool HistoryView::zoomAround(double fraction, int notches)
{
    if (notches == 0 || !std::isfinite(fraction))
        return false;
    const State before = state();
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int64_t oldWidth = m_width;
    int64_t wanted = int64_t(std::llround(double(oldWidth) / std::pow(NotchFactor, notches)));
    // Every notch makes a difference, however narrow the view.
    if (wanted == oldWidth)
        wanted += notches > 0 ? -1 : 1;
    setWidth(wanted);
    // The samples from the pointer to the right end, before and after: the
    // sample under the pointer stays there.
    const double rightOfPointer = (1 - fraction) * double(oldWidth - 1);
    const double rightOfPointerNow = (1 - fraction) * double(m_width - 1);
    const int64_t shift = int64_t(std::llround(rightOfPointerNow - rightOfPointer));
    // A live view zoomed at its right end stays live.
    if (shift < 0 || !m_live) {
        anchor();
        moveBy(shift);
    }
    return changedFrom(before);
}

bool HistoryView::zoomToFractions(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return false;
    if (from > to)
        std::swap(from, to);
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    const State before = state();
    const int64_t oldWidth = m_width;
    const int64_t newFirst = int64_t(std::llround(from * double(oldWidth)));
    const int64_t newLast = int64_t(std::llround(to * double(oldWidth)));
    if (newLast - newFirst < MinimumWidth)
        return false;
    setWidth(newLast - newFirst);
    // Offsets from the old first sample: the right end moves to newLast.
    const int64_t shift = newLast - oldWidth;
    if (shift < 0 || !m_live) {
        anchor();
        moveBy(shift);
    }
    return changedFrom(before);
}

bool HistoryView::panBy(int64_t samples)
{
    if (samples == 0 || (m_live && samples > 0))
        return false;
    const State before = state();
    anchor();
    moveBy(samples);
    return changedFrom(before);
}

bool HistoryView::home()
{
    const State before = state();
    anchor();
    const int longer = longerChannel();
    moveBy(ring(longer).oldest() + m_width - m_last[size_t(longer - 1)]);
    return changedFrom(before);
}

bool HistoryView::end()
{
    const State before = state();
    m_live = true;
    return changedFrom(before);
}

bool HistoryView::reset()
{
    const State before = state();
    m_live = true;
    m_width = DefaultWidth;
    return changedFrom(before);
}

bool HistoryView::samplesAdded()
{
    const std::array<int64_t, 2> counts{m_channel1->count(), m_channel2->count()};
    const bool arrived = counts != m_seen;
    m_seen = counts;
    if (m_live)
        return arrived;
    // An anchored view stays on its samples while the rings keep them.
    const State before = state();
    moveBy(0);
    return changedFrom(before);
}
