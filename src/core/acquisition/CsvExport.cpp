// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvExport.h"

#include "Allocation.h"

#include <algorithm>
#include <charconv>

namespace {
// Writes a span of two sample rings as CSV text, a block at a time. The constructors copy the kept
// samples, and the sample times if some are known, so the later calls work without the rings. Each
// next() appends to the caller's text, first the header and then up to BlockPositions positions,
// until m_done reaches the span's width. A failed allocation sets m_shortOfMemory, which ends the
// export early.
void appendNumber(std::string &text, int64_t number)
{
    // An int64_t takes at most 20 characters, 19 digits and a sign, so the conversion always fits.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, result.ptr);
}

// Microseconds as seconds with six decimals after a comma.
void appendSeconds(std::string &text, int64_t micros)
{
    // The sign comes off first so that the remainders below are not negative: -1500000 becomes
    // "-1,500000".
    if (micros < 0) {
        text += '-';
        micros = -micros;
    }
    appendNumber(text, micros / 1000000);
    char decimals[7] = {','};
    int64_t rest = micros % 1000000;
    // Filled from the right to keep leading zeros: 2000045 gives "2,000045".
    for (int i = 6; i >= 1; --i) {
        decimals[i] = char('0' + rest % 10);
        rest /= 10;
    }
    text.append(decimals, sizeof decimals);
}
}

CsvExport::Span CsvExport::newest(const SampleRing &channel1, const SampleRing &channel2, int64_t width)
{
    // A width beyond the count makes first negative. With 3 samples and width 5, channel 1 starts
    // at -2 and the positions at -1; the sample at index 0 still gets position 1.
    width = std::max<int64_t>(width, 0);
    // numbered as the chart numbers channel 1's samples: index + 1
    return {{channel1.count() - width, channel2.count() - width}, width, channel1.count() - width + 1};
}

CsvExport::CsvExport(const SampleRing &channel1, const SampleRing &channel2, const Span &span,
                     const std::array<std::string, 2> &names, std::string lineEnd)
    : m_span(span), m_lineEnd(std::move(lineEnd))
{
    m_span.width = std::max<int64_t>(m_span.width, 0);
    m_header = std::string(PositionName) + Separator + names[0] + Separator + names[1];
    const SampleRing *rings[2] = {&channel1, &channel2};
    for (size_t c = 0; c < 2; ++c) {
        const SampleRing &ring = *rings[c];
        const int64_t first = m_span.first[c];
        const int64_t last = first + m_span.width;
        // The room of the kept samples first: the read then allocates
        // nothing.
        const int64_t kept = std::min(last, ring.count()) - std::max(first, ring.oldest());
        // The count is negative when the span misses the kept samples altogether, hence the floor
        // of zero before the cast to size_t.
        if (!Allocation::reserve(m_values[c], size_t(std::max<int64_t>(kept, 0)), Allocation::Site::Csv)) {
            m_shortOfMemory = true;
            m_values = {};
            return;
        }
        // The offset in the span of the first copied value: a span from 100 in a ring whose oldest
        // sample is 130 gives 30.
        m_firstKept[c] = ring.read(first, last, m_values[c]) - first;
    }
    m_header += m_lineEnd;
}

CsvExport::CsvExport(const SampleRing &channel1, const SampleRing &channel2, const Span &span,
                     const std::array<std::string, 2> &names, std::string lineEnd, const SampleTimes &times,
                     const std::array<std::string, 2> &timeNames)
    : CsvExport(channel1, channel2, span, names, std::move(lineEnd))
{
    // Times known for a sample of the span: the first or the last kept one
    // of either channel.
    for (size_t c = 0; c < 2 && !m_shortOfMemory; ++c) {
        const int64_t kept = int64_t(m_values[c].size());
        const int64_t first = m_span.first[c] + m_firstKept[c];
        m_timed = m_timed || (kept > 0 && (times.timeOf(int(c) + 1, first) || times.timeOf(int(c) + 1, first + kept - 1)));
    }
    // Times are written relative to the origin, so without one there are no time columns.
    m_timed = m_timed && times.origin();
    if (!m_timed)
        return;
    if (!Allocation::attempt(Allocation::Site::Csv, [&] { m_times = times; })) {
        m_shortOfMemory = true;
        m_timed = false;
        m_values = {};
        return;
    }
    m_origin = *times.origin();
    // The delegated constructor has already ended the header line; its end comes off so the time
    // columns can go before it.
    m_header.resize(m_header.size() - m_lineEnd.size());
    m_header += std::string(1, Separator) + timeNames[0] + Separator + timeNames[1] + m_lineEnd;
}

bool CsvExport::next(std::string &text)
{
    if (m_shortOfMemory || (m_headerDone && m_done >= m_span.width))
        return false;
    const size_t start = text.size();
    if (!Allocation::attempt(Allocation::Site::Csv, [&] { appendBlock(text); })) {
        // Drops a half-written block, leaving the caller's text as it was before this call.
        text.resize(start);
        m_shortOfMemory = true;
        return false;
    }
    return true;
}

void CsvExport::appendBlock(std::string &text)
{
    if (!m_headerDone) {
        text += m_header;
        m_headerDone = true;
        return;
    }
    const int64_t from = m_done;
    const int64_t to = std::min(m_span.width, from + BlockPositions);
    for (int64_t offset = from; offset < to; ++offset) {
        const size_t lineStart = text.size();
        bool any = false;
        appendNumber(text, m_span.firstPosition + offset);
        for (size_t c = 0; c < 2; ++c) {
            text += Separator;
            // Turns the span offset into an index of the copied values. Outside them the field
            // stays empty, but its separator is written, so the columns keep their places.
            const int64_t at = offset - m_firstKept[c];
            if (at >= 0 && at < int64_t(m_values[c].size())) {
                appendNumber(text, m_values[c][size_t(at)]);
                any = true;
            }
        }
        for (size_t c = 0; c < 2 && m_timed; ++c) {
            text += Separator;
            const int64_t at = offset - m_firstKept[c];
            if (at >= 0 && at < int64_t(m_values[c].size())) {
                if (const std::optional<int64_t> time = m_times.timeOf(int(c) + 1, m_span.first[c] + offset))
                    appendSeconds(text, *time - m_origin);
            }
        }
        // A position without a sample in either channel loses its whole line. A block can
        // therefore add nothing although next() returns true, so only false marks the end.
        if (any)
            text += m_lineEnd;
        else
            text.resize(lineStart);
    }
    // Counts positions passed, including those whose line was dropped.
    m_done = to;
}

double CsvExport::progress() const
{
    // An empty span counts as complete, which also avoids dividing by zero.
    return m_span.width > 0 ? double(m_done) / double(m_span.width) : 1.0;
}
