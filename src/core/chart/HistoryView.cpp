// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"

#include <algorithm>
#include <cmath>

// Keeps one width for two rings and places the view by a single distance from the newest sample
// while running, or by an absolute end per channel while stopped. Moves compare state() before and
// after to report a change, and clamp() holds the position within the kept history. Running ends
// count from m_seen, which only samplesAdded() refreshes. setWidth() leaves the position alone, so
// a clamp() has to follow it.
HistoryView::HistoryView(const SampleRing &channel1, const SampleRing &channel2)
    : m_channel1(&channel1), m_channel2(&channel2), m_seen{channel1.count(), channel2.count()}
{
}

bool HistoryView::isDefault() const
{
    return m_width == DefaultWidth && (m_running ? m_distance == 0 : m_last == m_seen);
}

int64_t HistoryView::last(int channel) const
{
    const size_t c = channel == 2 ? 1 : 0;
    return m_running ? m_seen[c] - m_distance : m_last[c];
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
    // A view of 8 samples would divide to 0 and the step would go nowhere, hence at least 1.
    return std::max<int64_t>(1, m_width / StepsPerView);
}

void HistoryView::setWidth(int64_t width)
{
    m_width = std::clamp(width, MinimumWidth, std::max(widest(), MinimumWidth));
}

bool HistoryView::stop()
{
    if (!m_running)
        return false;
    // The same distance comes off each channel's own count: counts of 1000 and 900 at distance 50
    // give ends of 950 and 850.
    for (size_t c = 0; c < 2; ++c)
        m_last[c] = m_seen[c] - m_distance;
    m_running = false;
    return true;
}

bool HistoryView::run()
{
    if (m_running)
        return false;
    const State before = state();
    const size_t c = size_t(labelChannel() - 1);
    // Negative if the stopped view had moved on to samples newer than the picture; clamp() then
    // makes it 0.
    m_distance = m_seen[c] - m_last[c];
    m_running = true;
    clamp();
    return changedFrom(before);
}

// Nothing before the oldest kept sample of the longer channel, nothing after
// the newest; both channels move together, so that they stay lined up.
void HistoryView::clamp()
{
    const int longer = longerChannel();
    const size_t l = size_t(longer - 1);
    const SampleRing &longest = ring(longer);
    if (m_running) {
        // With 2000 seen, the oldest at 500 and a width of 512, the distance may reach 988. A
        // history shorter than the view leaves only 0.
        const int64_t farthest = std::max<int64_t>(0, m_seen[l] - longest.oldest() - m_width);
        m_distance = std::clamp<int64_t>(m_distance, 0, farthest);
        return;
    }
    const int64_t tooFarBack = longest.oldest() + m_width - m_last[l];
    if (tooFarBack > 0) {
        for (int64_t &last : m_last)
            last += tooFarBack;
    }
    // Comes second, so the newest end wins when the view is wider than the history: with samples 0
    // to 99 and a width of 512, the step above moves an end of 100 to 512 and this one brings it
    // back to 100. An empty channel sets no limit.
    int64_t tooFarForward = 0;
    for (int channel : {1, 2}) {
        const SampleRing &r = ring(channel);
        if (r.kept() > 0)
            tooFarForward = std::max(tooFarForward, m_last[size_t(channel - 1)] - r.count());
    }
    for (int64_t &last : m_last)
        last -= tooFarForward;
}

void HistoryView::moveBy(int64_t samples)
{
    if (m_running) {
        m_distance -= samples;
    } else {
        for (int64_t &last : m_last)
            last += samples;
    }
    clamp();
}

bool HistoryView::zoomAround(double fraction, int notches)
{
    if (notches == 0 || !std::isfinite(fraction))
        return false;
    const State before = state();
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int64_t oldWidth = m_width;
    // One notch in takes 512 to 409.6, rounded to 410; one notch out asks for 640, which
    // setWidth() may cut down.
    int64_t wanted = int64_t(std::llround(double(oldWidth) / std::pow(NotchFactor, notches)));
    // Every notch makes a difference, however narrow the view.
    if (wanted == oldWidth)
        wanted += notches > 0 ? -1 : 1;
    setWidth(wanted);
    // The samples from the pointer to the right end, before and after: the
    // sample under the pointer stays there.
    const double rightOfPointer = (1 - fraction) * double(oldWidth - 1);
    // Uses the width setWidth() allowed, not the one wanted. From 512 to 410 with the pointer in
    // the middle, 255.5 becomes 204.5, so the right end moves back 51.
    const double rightOfPointerNow = (1 - fraction) * double(m_width - 1);
    moveBy(int64_t(std::llround(rightOfPointerNow - rightOfPointer)));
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
    // Fractions 0.25 to 0.5 of 512 samples are offsets 128 to 256: the width becomes 128 and the
    // right end moves by 256 - 512, which is 256 back.
    setWidth(newLast - newFirst);
    // Offsets from the old first sample: the right end moves to newLast.
    moveBy(newLast - oldWidth);
    return changedFrom(before);
}

bool HistoryView::panBy(int64_t samples)
{
    if (samples == 0)
        return false;
    const State before = state();
    moveBy(samples);
    return changedFrom(before);
}

bool HistoryView::stepBack()
{
    // Taken before stop(), so that merely stopping a running view counts as a change.
    const State before = state();
    stop();
    moveBy(-stepLength());
    return changedFrom(before);
}

bool HistoryView::pageBack()
{
    const State before = state();
    stop();
    moveBy(-m_width);
    return changedFrom(before);
}

bool HistoryView::home()
{
    const State before = state();
    stop();
    const int longer = longerChannel();
    // Reads m_last, which stop() has just filled in if the view was running.
    moveBy(ring(longer).oldest() + m_width - m_last[size_t(longer - 1)]);
    return changedFrom(before);
}

bool HistoryView::end()
{
    const State before = state();
    m_running = true;
    // Distance 0 is within the limits whatever the rings hold, so no clamp() is needed.
    m_distance = 0;
    return changedFrom(before);
}

bool HistoryView::reset()
{
    const State before = state();
    m_running = true;
    m_distance = 0;
    m_width = DefaultWidth;
    return changedFrom(before);
}

bool HistoryView::restore(const HistoryView &saved)
{
    const State before = state();
    m_width = saved.m_width;
    const size_t c = size_t(labelChannel() - 1);
    if (m_running) {
        // A stopped view saved only absolute ends, so its distance is worked out from the present
        // picture: 1500 seen and a saved end of 1200 give 300.
        m_distance = saved.m_running ? saved.m_distance : m_seen[c] - saved.m_last[c];
    } else if (saved.m_running) {
        for (size_t k = 0; k < 2; ++k)
            m_last[k] = m_seen[k] - saved.m_distance;
    } else {
        m_last = saved.m_last;
    }
    // The rings may have changed since the copy was made, so the saved width is limited again
    // before clamp() relies on it.
    setWidth(m_width);
    clamp();
    return changedFrom(before);
}

bool HistoryView::showAt(int channel, int64_t last)
{
    const State before = state();
    stop();
    moveBy(last - m_last[channel == 2 ? 1 : 0]);
    return changedFrom(before);
}

bool HistoryView::runAt(int channel, int64_t last)
{
    const State before = state();
    m_running = true;
    // Counted from m_seen, as last() does, so that last() returns this same index unless clamp()
    // has to move the view.
    m_distance = m_seen[channel == 2 ? 1 : 0] - last;
    clamp();
    return changedFrom(before);
}

bool HistoryView::samplesAdded()
{
    const std::array<int64_t, 2> counts{m_channel1->count(), m_channel2->count()};
    const bool arrived = counts != m_seen;
    const State before = state();
    m_seen = counts;
    clamp();
    // State leaves out m_seen, so a running view at an unchanged distance compares equal although
    // it now shows newer samples; arrived covers that case.
    return (m_running && arrived) || changedFrom(before);
}
