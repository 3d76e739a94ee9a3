// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvExport.h"

#include "Allocation.h"

#include <algorithm>
#include <charconv>

namespace {
void appendNumber(std::string &text, int64_t number)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, result.ptr);
}
}

CsvExport::Span CsvExport::newest(const SampleRing &channel1, const SampleRing &channel2, int64_t width)
{
    width = std::max<int64_t>(width, 0);
    return {{channel1.count() - width, channel2.count() - width}, width, 1 - width};
}

CsvExport::CsvExport(const SampleRing &channel1, const SampleRing &channel2, const Span &span,
                     const std::array<std::string, 2> &names, std::string lineEnd)
    : m_span(span), m_lineEnd(std::move(lineEnd))
{
    m_span.width = std::max<int64_t>(m_span.width, 0);
    m_header = std::string(PositionName) + Separator + names[0] + Separator + names[1] + m_lineEnd;
    const SampleRing *rings[2] = {&channel1, &channel2};
    for (size_t c = 0; c < 2; ++c) {
        const SampleRing &ring = *rings[c];
        const int64_t first = m_span.first[c];
        const int64_t last = first + m_span.width;
        // The room of the kept samples first: the read then allocates
        // nothing.
        const int64_t kept = std::min(last, ring.count()) - std::max(first, ring.oldest());
        if (!Allocation::reserve(m_values[c], size_t(std::max<int64_t>(kept, 0)), Allocation::Site::Csv)) {
            m_shortOfMemory = true;
            m_values = {};
            return;
        }
        m_firstKept[c] = ring.read(first, last, m_values[c]) - first;
    }
}

bool CsvExport::next(std::string &text)
{
    if (m_shortOfMemory || (m_headerDone && m_done >= m_span.width))
        return false;
    const size_t start = text.size();
    if (!Allocation::attempt(Allocation::Site::Csv, [&] { appendBlock(text); })) {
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
            const int64_t at = offset - m_firstKept[c];
            if (at >= 0 && at < int64_t(m_values[c].size())) {
                appendNumber(text, m_values[c][size_t(at)]);
                any = true;
            }
        }
        if (any)
            text += m_lineEnd;
        else
            text.resize(lineStart);
    }
    m_done = to;
}

double CsvExport::progress() const
{
    return m_span.width > 0 ? double(m_done) / double(m_span.width) : 1.0;
}
