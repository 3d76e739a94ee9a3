// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveJournal.h"

#include <algorithm>

namespace {
// Builds and checks the journal of an in-place write, and makes and recognises the names of
// journals and side files. make lays the fields down in a fixed order and closes them with a hash
// of all that stands before it; judge reads them back in that order through Fields and acts on
// none until lengths and hash agree. Nothing here touches the disk: the caller brings the bytes
// and carries out the verdict.
constexpr std::string_view Magic("Dvojstopa journal 1\n");
constexpr std::string_view JournalSuffix(".journal");
constexpr std::string_view SideMark(".new-");

// FNV-1a, 64 bits.
uint64_t hashOf(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Low byte first on every machine, as Fields::number reads it back: 258 becomes the bytes 2, 1 and
// six zeros.
void appendNumber(std::string &to, uint64_t number)
{
    for (int i = 0; i < 8; ++i)
        to += char((number >> (8 * i)) & 0xFF);
}

// Reads the fields of a journal in order; ok turns false at the first that
// is not there.
class Fields
{
public:
    explicit Fields(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    uint64_t number()
    {
        // A failed read leaves m_at where it was, so later reads may still succeed with
        // meaningless values; ok() has to be asked before a result is acted on.
        if (m_bytes.size() - m_at < 8) {
            m_ok = false;
            return 0;
        }
        uint64_t number = 0;
        for (int i = 0; i < 8; ++i)
            number |= uint64_t(static_cast<unsigned char>(m_bytes[m_at + size_t(i)])) << (8 * i);
        m_at += 8;
        return number;
    }

    std::string_view bytes(uint64_t size)
    {
        // Compared with what is left, not as m_at + size, which could wrap around for a huge size
        // in a damaged journal.
        if (m_bytes.size() - m_at < size) {
            m_ok = false;
            return {};
        }
        const std::string_view part = m_bytes.substr(m_at, size_t(size));
        m_at += size_t(size);
        return part;
    }

    size_t at() const { return m_at; }
    bool ok() const { return m_ok; }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

std::string hex(uint64_t number)
{
    std::string text(16, '0');
    for (size_t i = 0; i < 16; ++i)
        text[15 - i] = "0123456789abcdef"[(number >> (4 * i)) & 0xF];
    return text;
}

// Nineteen digits always fit in 64 bits, so the pid that isSideName adds up cannot overflow.
bool isDigits(std::string_view text)
{
    return !text.empty() && text.size() <= 19 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}

std::string SaveJournal::make(std::string_view path, std::string_view oldBytes, std::string_view newBytes, size_t &offset)
{
    // Compares no further than the shorter content. Writing "a=12" over "a=1" gives offset 3 and
    // the tail "2"; the other way round the offset is 3 too, with an empty tail and size 3.
    const auto differ = std::mismatch(oldBytes.begin(), oldBytes.begin() + std::min(oldBytes.size(), newBytes.size()), newBytes.begin());
    offset = size_t(differ.first - oldBytes.begin());
    std::string journal(Magic);
    appendNumber(journal, path.size());
    journal += path;
    appendNumber(journal, offset);
    appendNumber(journal, hashOf(oldBytes.substr(0, offset)));
    appendNumber(journal, newBytes.size());
    journal += newBytes.substr(offset);
    appendNumber(journal, hashOf(journal));
    return journal;
}

SaveJournal::Verdict SaveJournal::judge(std::string_view journal, std::string_view path, std::string_view file, Completion &completion)
{
    if (journal.substr(0, Magic.size()) != Magic)
        return Verdict::Discard;
    Fields fields(journal.substr(Magic.size()));
    const std::string_view journalPath = fields.bytes(fields.number());
    const uint64_t offset = fields.number();
    const uint64_t prefixHash = fields.number();
    const uint64_t size = fields.number();
    // size - offset would wrap around if offset were larger; such a journal is discarded below.
    const std::string_view tail = offset <= size ? fields.bytes(size - offset) : std::string_view();
    const size_t checked = Magic.size() + fields.at();
    const uint64_t checksum = fields.number();
    // Cut short or damaged: written no further than the journal.
    if (!fields.ok() || offset > size || Magic.size() + fields.at() != journal.size()
        || hashOf(journal.substr(0, checked)) != checksum)
        return Verdict::Discard;
    // Asked only after the journal has proved whole, so Other never stands for a damaged one.
    if (journalPath != path)
        return Verdict::Other;
    // The bytes before the offset are never written: when they differ, the
    // file has been changed since, by another hand.
    if (file.size() < offset || hashOf(file.substr(0, size_t(offset))) != prefixHash)
        return Verdict::Discard;
    // The tail points into journal's bytes, which must stay alive while completion is used.
    completion = {size_t(offset), size_t(size), tail};
    return Verdict::Complete;
}

std::string SaveJournal::journalName(std::string_view path)
{
    return hex(hashOf(path)) + std::string(JournalSuffix);
}

std::string SaveJournal::sideName(std::string_view fileName, uint64_t pid, unsigned n)
{
    return std::string(fileName) + std::string(SideMark) + std::to_string(pid) + "-" + std::to_string(n);
}

bool SaveJournal::isSideName(std::string_view name, std::string_view fileName, uint64_t &pid)
{
    // The first comparison shows that name is at least as long as fileName; without it the second
    // substr could start past the end and throw.
    if (name.substr(0, fileName.size()) != fileName || name.substr(fileName.size(), SideMark.size()) != SideMark)
        return false;
    const std::string_view numbers = name.substr(fileName.size() + SideMark.size());
    const size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || !isDigits(numbers.substr(0, dash)) || !isDigits(numbers.substr(dash + 1)))
        return false;
    pid = 0;
    for (const char c : numbers.substr(0, dash))
        pid = pid * 10 + uint64_t(c - '0');
    return true;
}
