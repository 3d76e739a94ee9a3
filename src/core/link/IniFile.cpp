// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include "Text.h"

#include <utility>

namespace {
constexpr std::string_view Utf8Bom("\xEF\xBB\xBF");
constexpr std::string_view Utf16LEBom("\xFF\xFE");
constexpr std::string_view Utf16BEBom("\xFE\xFF");
constexpr char32_t ReplacementCharacter = 0xFFFD;

bool startsWith(const std::string &bytes, std::string_view prefix)
{
    return bytes.compare(0, prefix.size(), prefix) == 0;
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    return equalIgnoringAsciiCase(a, b);
}

std::u16string_view trimmed(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The code point of the UTF-8 sequence that starts at text[at], and its
// length in bytes; length 0 when no valid sequence starts there (a stray or
// missing continuation byte, an overlong form, a surrogate, or a code point
// beyond U+10FFFF).
struct Decoded
{
    char32_t codePoint;
    size_t length;
};

Decoded decodeUtf8(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t codePoint = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() - at < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < least || surrogate || codePoint > 0x10FFFF)
        return {0, 0};
    return {codePoint, length};
}

bool isValidUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = decodeUtf8(text, at).length;
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// One line of text: [begin, end) without its line end; next is where the
// following line begins. A line ends in LF, CR LF or a lone CR.
struct Line
{
    size_t begin;
    size_t end;
    size_t next;
};

Line lineAt(const std::u16string &text, size_t begin)
{
    const size_t size = text.size();
    size_t end = begin;
    while (end < size && !isLineEnd(text[end]))
        ++end;
    if (end == size)
        return {begin, end, end};
    const bool crlf = text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n';
    return {begin, end, end + (crlf ? 2 : 1)};
}

size_t skipBlanks(const std::u16string &text, size_t from, size_t end)
{
    while (from < end && isBlank(text[from]))
        ++from;
    return from;
}

// Where c first stands in [from, end) of text, or npos.
size_t indexWithin(const std::u16string &text, char16_t c, size_t from, size_t end)
{
    for (size_t at = from; at < end; ++at)
        if (text[at] == c)
            return at;
    return std::u16string::npos;
}

// The name between "[" and "]" of a section header line; false when the
// line is no section header.
bool sectionName(const std::u16string &text, const Line &line, std::u16string_view &name)
{
    const size_t open = skipBlanks(text, line.begin, line.end);
    if (open == line.end || text[open] != u'[')
        return false;
    const size_t close = indexWithin(text, u']', open, line.end);
    if (close == std::u16string::npos)
        return false;
    name = trimmed(std::u16string_view(text).substr(open + 1, close - open - 1));
    return true;
}

bool isSectionHeader(const std::u16string &text, const Line &line)
{
    std::u16string_view name;
    return sectionName(text, line, name);
}

// Where "=" stands in a key line, or npos for a comment or a line with none.
size_t equalsSign(const std::u16string &text, const Line &line)
{
    const size_t first = skipBlanks(text, line.begin, line.end);
    if (first == line.end || text[first] == u';' || text[first] == u'#')
        return std::u16string::npos;
    return indexWithin(text, u'=', first, line.end);
}
}

// The byte order of a file in UTF-16 without a byte order mark, told as
// Windows tells it, by the zero bytes of ASCII text (the zero-extended ASCII
// of IsTextUnicode): the file's first two characters that are no line end
// are ASCII with a zero byte beside them, both on the same side. Only the
// start of the file counts: a save never changes it, so a saved file reads
// in the encoding it was saved in.
IniFile::Encoding IniFile::unmarkedUtf16(std::string_view bytes)
{
    int little = 0;
    int big = 0;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const unsigned char first = static_cast<unsigned char>(bytes[at]);
        const unsigned char second = static_cast<unsigned char>(bytes[at + 1]);
        const bool littleAscii = second == 0 && first != 0 && first < 0x80;
        const bool bigAscii = first == 0 && second != 0 && second < 0x80;
        if (!littleAscii && !bigAscii)
            break;
        if (isLineEnd(littleAscii ? first : second))
            continue;
        (littleAscii ? little : big) += 1;
        if (little > 0 && big > 0)
            break;
        if (little == 2)
            return Encoding::Utf16LE;
        if (big == 2)
            return Encoding::Utf16BE;
    }
    return Encoding::Bytes;
}

IniFile::IniFile(FileStore &store, std::string path)
    : m_store(store)
    , m_path(std::move(path))
{
    for (const char *end = m_store.newLineEnd(); *end; ++end)
        m_lineEnd += char16_t(static_cast<unsigned char>(*end));
    std::string bytes;
    switch (m_store.read(m_path, bytes)) {
    case FileStore::ReadResult::Read:
        m_fileExists = true;
        parse(bytes);
        m_fileText = m_text;
        break;
    case FileStore::ReadResult::Missing:
        break;
    case FileStore::ReadResult::Unusable:
        m_unwritable = true;
        break;
    }
}

void IniFile::parse(const std::string &bytes)
{
    size_t from = 0;
    if (startsWith(bytes, Utf16LEBom) || startsWith(bytes, Utf16BEBom)) {
        m_encoding = startsWith(bytes, Utf16LEBom) ? Encoding::Utf16LE : Encoding::Utf16BE;
        from = 2;
    } else if (startsWith(bytes, Utf8Bom)) {
        from = Utf8Bom.size();
    } else {
        m_encoding = unmarkedUtf16(bytes);
    }
    m_prefix = bytes.substr(0, from);

    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
        const bool littleEndian = m_encoding == Encoding::Utf16LE;
        // Half a character at the end (a file cut short) stays after the
        // text, as it was.
        const size_t units = (bytes.size() - from) / 2;
        m_tail = bytes.substr(from + 2 * units);
        m_text.resize(units);
        for (size_t i = 0; i < units; ++i) {
            const char16_t first = static_cast<unsigned char>(bytes[from + 2 * i]);
            const char16_t second = static_cast<unsigned char>(bytes[from + 2 * i + 1]);
            m_text[i] = littleEndian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
        }
    } else {
        // Every byte is a unit, a NUL as much as any other.
        m_text.resize(bytes.size() - from);
        for (size_t i = from; i < bytes.size(); ++i)
            m_text[i - from] = static_cast<unsigned char>(bytes[i]);
    }

    // New lines end as the file's first line does.
    const Line first = lineAt(m_text, 0);
    if (first.end < m_text.size())
        m_lineEnd = m_text.substr(first.end, first.next - first.end);
}

std::string IniFile::fromFile(std::u16string_view units) const
{
    std::string text;
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
        // A surrogate without its other half reads as the replacement
        // character.
        for (size_t i = 0; i < units.size(); ++i) {
            const char16_t unit = units[i];
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                appendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
                ++i;
            } else {
                appendUtf8(text, high || low ? ReplacementCharacter : unit);
            }
        }
        return text;
    }
    text.reserve(units.size());
    for (const char16_t unit : units)
        text += char(unit);
    if (isValidUtf8(text))
        return text;
    // A value saved in a legacy 8-bit encoding is shown byte for byte rather
    // than with replacement characters.
    std::string latin1;
    latin1.reserve(2 * units.size());
    for (const char16_t unit : units)
        appendUtf8(latin1, unit);
    return latin1;
}

std::u16string IniFile::toFile(std::string_view text) const
{
    std::u16string units;
    units.reserve(text.size());
    if (m_encoding == Encoding::Bytes) {
        for (const char c : text)
            units += char16_t(static_cast<unsigned char>(c));
        return units;
    }
    for (size_t at = 0; at < text.size();) {
        const Decoded decoded = decodeUtf8(text, at);
        const char32_t codePoint = decoded.length == 0 ? ReplacementCharacter : decoded.codePoint;
        at += decoded.length == 0 ? 1 : decoded.length;
        if (codePoint < 0x10000) {
            units += char16_t(codePoint);
        } else {
            units += char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
    }
    return units;
}

IniFile::Span IniFile::findSection(std::u16string_view section) const
{
    for (size_t at = 0; at < m_text.size();) {
        const Line line = lineAt(m_text, at);
        at = line.next;
        std::u16string_view name;
        if (!sectionName(m_text, line, name) || !sameName(name, section))
            continue;
        // The section runs to the next header line or the end of the file.
        Span body{line.next, m_text.size()};
        for (size_t inner = line.next; inner < m_text.size();) {
            const Line next = lineAt(m_text, inner);
            if (isSectionHeader(m_text, next)) {
                body.end = next.begin;
                break;
            }
            inner = next.next;
        }
        // A header line without a line end, last in the file, has no body
        // yet: what is added goes after it.
        return body;
    }
    return {};
}

IniFile::KeyLine IniFile::findKey(const Span &section, std::u16string_view key) const
{
    for (size_t at = section.begin; at < section.end;) {
        const Line line = lineAt(m_text, at);
        at = line.next;
        const size_t equals = equalsSign(m_text, line);
        if (equals == None || !sameName(trimmed(std::u16string_view(m_text).substr(line.begin, equals - line.begin)), key))
            continue;
        const size_t valueBegin = skipBlanks(m_text, equals + 1, line.end);
        size_t valueEnd = line.end;
        while (valueEnd > valueBegin && isBlank(m_text[valueEnd - 1]))
            --valueEnd;
        return {{line.begin, line.end}, {valueBegin, valueEnd}};
    }
    return {};
}

size_t IniFile::lastKeyLineEnd(const Span &section) const
{
    size_t after = section.begin;
    for (size_t at = section.begin; at < section.end;) {
        const Line line = lineAt(m_text, at);
        at = line.next;
        if (equalsSign(m_text, line) != None)
            after = line.next;
    }
    return after;
}

void IniFile::insertLine(size_t at, const std::u16string &line)
{
    // After a last line that has no line end, the new line gets one before it
    // instead of after it, as the file had it.
    if (at > 0 && !isLineEnd(m_text[at - 1]))
        m_text.insert(at, m_lineEnd + line);
    else
        m_text.insert(at, line + m_lineEnd);
}

std::string IniFile::value(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const Span body = findSection(toFile(section));
    if (!body.found())
        return std::string(defaultValue);
    const KeyLine found = findKey(body, toFile(key));
    if (!found.line.found())
        return std::string(defaultValue);
    return fromFile(std::u16string_view(m_text).substr(found.value.begin, found.value.end - found.value.begin));
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::u16string sectionUnits = toFile(section);
    const std::u16string keyUnits = toFile(key);
    const Span body = findSection(sectionUnits);
    if (!body.found()) {
        if (!m_text.empty() && !isLineEnd(m_text.back()))
            m_text += m_lineEnd;
        m_text += u'[' + sectionUnits + u']' + m_lineEnd + keyUnits + u'=' + toFile(value) + m_lineEnd;
        return;
    }
    const KeyLine found = findKey(body, keyUnits);
    if (!found.line.found()) {
        insertLine(lastKeyLineEnd(body), keyUnits + u'=' + toFile(value));
        return;
    }
    const std::u16string_view stored = std::u16string_view(m_text).substr(found.value.begin, found.value.end - found.value.begin);
    // The value the file already holds keeps its bytes, whatever encoding
    // they were written in.
    if (fromFile(stored) != value)
        m_text.replace(found.value.begin, found.value.end - found.value.begin, toFile(value));
}

std::string IniFile::content() const
{
    std::string bytes = m_prefix;
    if (m_encoding == Encoding::Bytes) {
        bytes.reserve(bytes.size() + m_text.size());
        for (const char16_t unit : m_text)
            bytes += char(unit);
        return bytes;
    }
    const bool littleEndian = m_encoding == Encoding::Utf16LE;
    bytes.reserve(bytes.size() + 2 * m_text.size() + m_tail.size());
    for (const char16_t unit : m_text) {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes + m_tail;
}

bool IniFile::save()
{
    m_errorString.clear();
    // A file that already holds it all is left alone, so that an unchanged
    // file saves where nothing may be written (a read-only medium).
    const bool unchanged = m_fileExists && m_text == m_fileText;
    if (m_unwritable || (!unchanged && !m_store.write(m_path, content()))) {
        m_errorString = "Unable to write to " + m_path;
        return false;
    }
    m_fileText = m_text;
    m_fileExists = true;
    return true;
}
