// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LEBom("\xFF\xFE");
const QByteArray Utf16BEBom("\xFE\xFF");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// One line of text: [begin, end) without its line end; next is where the
// following line begins. A line ends in LF, CR LF or a lone CR.
struct Line
{
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

Line lineAt(const QString &text, qsizetype begin)
{
    const qsizetype size = text.size();
    qsizetype end = begin;
    while (end < size && !isLineEnd(text[end]))
        ++end;
    if (end == size)
        return {begin, end, end};
    const bool crlf = text[end] == QLatin1Char('\r') && end + 1 < size && text[end + 1] == QLatin1Char('\n');
    return {begin, end, end + (crlf ? 2 : 1)};
}

qsizetype skipBlanks(const QString &text, qsizetype from, qsizetype end)
{
    while (from < end && isBlank(text[from]))
        ++from;
    return from;
}

// Where c first stands in [from, end) of text, or -1.
qsizetype indexWithin(const QString &text, QChar c, qsizetype from, qsizetype end)
{
    const qsizetype at = QStringView(text).sliced(from, end - from).indexOf(c);
    return at < 0 ? -1 : from + at;
}

// The name between "[" and "]" of a section header line, or a null view.
QStringView sectionName(const QString &text, const Line &line)
{
    const qsizetype open = skipBlanks(text, line.begin, line.end);
    if (open == line.end || text[open] != QLatin1Char('['))
        return QStringView();
    const qsizetype close = indexWithin(text, QLatin1Char(']'), open, line.end);
    if (close < 0)
        return QStringView();
    return QStringView(text).sliced(open + 1, close - open - 1).trimmed();
}

// Where "=" stands in a key line, or -1 for a comment or a line with none.
qsizetype equalsSign(const QString &text, const Line &line)
{
    const qsizetype first = skipBlanks(text, line.begin, line.end);
    if (first == line.end || text[first] == QLatin1Char(';') || text[first] == QLatin1Char('#'))
        return -1;
    return indexWithin(text, QLatin1Char('='), first, line.end);
}

bool sameName(QStringView a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Waits until what was written to the open file is on the disk; true when
// it is. Some file systems find out only now that they have no room.
bool synced(int handle)
{
#ifdef Q_OS_UNIX
    return ::fsync(handle) == 0;
#else
    Q_UNUSED(handle);
    return true;
#endif
}

// Makes the open file take size bytes on the disk, without changing what it
// holds; true when the disk had room for them.
bool reserve(QFile &file, qint64 size)
{
#ifdef Q_OS_UNIX
    return ::posix_fallocate(file.handle(), 0, off_t(size)) == 0;
#else
    Q_UNUSED(file);
    Q_UNUSED(size);
    return true;
#endif
}
}

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return;
    // Only a regular file is opened: reading a FIFO would wait for a writer,
    // and a device may never end.
    if (!info.isFile()) {
        m_unwritable = true;
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_unwritable = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_unwritable = true;
        return;
    }
    parse(bytes);
}

IniFile::IniFile(const QString &fileName, const QByteArray &content)
    : m_fileName(fileName)
{
    parse(content);
}

void IniFile::parse(const QByteArray &bytes)
{
    if (bytes.startsWith(Utf16LEBom) || bytes.startsWith(Utf16BEBom)) {
        const bool littleEndian = bytes.startsWith(Utf16LEBom);
        m_encoding = littleEndian ? Encoding::Utf16LE : Encoding::Utf16BE;
        if (bytes.size() % 2 != 0) { // half a character at the end: not ours to rewrite
            m_unwritable = true;
            return;
        }
        const qsizetype units = bytes.size() / 2 - 1;
        m_text.resize(units);
        const uchar *data = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i)
            m_text[i] = QChar(littleEndian ? qFromLittleEndian<quint16>(data + 2 * i) : qFromBigEndian<quint16>(data + 2 * i));
    } else {
        const bool bom = bytes.startsWith(Utf8Bom);
        m_encoding = bom ? Encoding::Utf8Bom : Encoding::Utf8;
        // A NUL byte means this is no INI text: nothing in it is ours, and
        // writing over it could lose what it holds.
        if (bytes.contains('\0')) {
            m_unwritable = true;
            return;
        }
        m_text = QString::fromLatin1(bom ? bytes.mid(Utf8Bom.size()) : bytes);
    }

    // New lines end as the file's first line does.
    const Line first = lineAt(m_text, 0);
    if (first.end < m_text.size())
        m_lineEnd = m_text.sliced(first.end, first.next - first.end);
}

QString IniFile::fromFile(QStringView text) const
{
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE)
        return text.toString();
    // A value saved in a legacy 8-bit encoding is shown byte for byte rather
    // than with replacement characters.
    const QByteArray bytes = text.toLatin1();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    return utf8.hasError() ? text.toString() : decoded;
}

QString IniFile::toFile(const QString &text) const
{
    if (m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8Bom)
        return QString::fromLatin1(text.toUtf8());
    return text;
}

IniFile::Span IniFile::findSection(const QString &section) const
{
    for (qsizetype at = 0; at < m_text.size();) {
        const Line line = lineAt(m_text, at);
        at = line.next;
        const QStringView name = sectionName(m_text, line);
        if (name.isNull() || !sameName(name, section))
            continue;
        // The section runs to the next header line or the end of the file.
        Span body{line.next, m_text.size()};
        for (qsizetype inner = line.next; inner < m_text.size();) {
            const Line next = lineAt(m_text, inner);
            if (!sectionName(m_text, next).isNull()) {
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

IniFile::KeyLine IniFile::findKey(const Span &section, const QString &key) const
{
    for (qsizetype at = section.begin; at < section.end;) {
        const Line line = lineAt(m_text, at);
        at = line.next;
        const qsizetype equals = equalsSign(m_text, line);
        if (equals < 0 || !sameName(QStringView(m_text).sliced(line.begin, equals - line.begin).trimmed(), key))
            continue;
        const qsizetype valueBegin = skipBlanks(m_text, equals + 1, line.end);
        qsizetype valueEnd = line.end;
        while (valueEnd > valueBegin && isBlank(m_text[valueEnd - 1]))
            --valueEnd;
        return {{line.begin, line.end}, {valueBegin, valueEnd}};
    }
    return {};
}

qsizetype IniFile::lastKeyLineEnd(const Span &section) const
{
    qsizetype after = section.begin;
    for (qsizetype at = section.begin; at < section.end;) {
        const Line line = lineAt(m_text, at);
        at = line.next;
        if (equalsSign(m_text, line) >= 0)
            after = line.next;
    }
    return after;
}

void IniFile::insertLine(qsizetype at, const QString &line)
{
    // After a last line that has no line end, the new line gets one before it
    // instead of after it, as the file had it.
    if (at > 0 && !isLineEnd(m_text[at - 1]))
        m_text.insert(at, m_lineEnd + line);
    else
        m_text.insert(at, line + m_lineEnd);
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Span body = findSection(section);
    if (!body.found())
        return defaultValue;
    const KeyLine found = findKey(body, key);
    if (!found.line.found())
        return defaultValue;
    return fromFile(QStringView(m_text).sliced(found.value.begin, found.value.end - found.value.begin));
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const Span body = findSection(section);
    if (!body.found()) {
        if (!m_text.isEmpty() && !isLineEnd(m_text.back()))
            m_text += m_lineEnd;
        m_text += QLatin1Char('[') + section + QLatin1Char(']') + m_lineEnd + key + QLatin1Char('=') + toFile(value) + m_lineEnd;
        return;
    }
    const KeyLine found = findKey(body, key);
    if (!found.line.found()) {
        insertLine(lastKeyLineEnd(body), key + QLatin1Char('=') + toFile(value));
        return;
    }
    const QStringView stored = QStringView(m_text).sliced(found.value.begin, found.value.end - found.value.begin);
    // The value the file already holds keeps its bytes, whatever encoding
    // they were written in.
    if (fromFile(stored) != value)
        m_text.replace(found.value.begin, found.value.end - found.value.begin, toFile(value));
}

QByteArray IniFile::content() const
{
    QByteArray bytes;
    switch (m_encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        bytes = (m_encoding == Encoding::Utf8Bom ? Utf8Bom : QByteArray()) + m_text.toLatin1();
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool littleEndian = m_encoding == Encoding::Utf16LE;
        bytes = littleEndian ? Utf16LEBom : Utf16BEBom;
        bytes.resize(2 + 2 * m_text.size());
        uchar *data = reinterpret_cast<uchar *>(bytes.data()) + 2;
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            if (littleEndian)
                qToLittleEndian<quint16>(m_text[i].unicode(), data + 2 * i);
            else
                qToBigEndian<quint16>(m_text[i].unicode(), data + 2 * i);
        }
        break;
    }
    }
    return bytes;
}

bool IniFile::save()
{
    m_errorString.clear();
    const QFileInfo info(m_fileName);
    if (m_unwritable || !QDir().mkpath(info.absolutePath()) || !write(content())) {
        m_errorString = QStringLiteral("Unable to write to %1").arg(info.absoluteFilePath());
        return false;
    }
    return true;
}

bool IniFile::write(const QByteArray &bytes) const
{
    // Written beside the old file and renamed over it, so that a failure at
    // any point leaves the old file as it was. Unbuffered, so that every
    // write is checked as it is made: a buffer flushed only at the commit
    // could fail there unseen.
    QSaveFile file(m_fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.write(bytes) == bytes.size() && synced(file.handle()) && file.commit();
    // The folder takes no new file: the file itself, if it may be written.
    return QFileInfo(m_fileName).isFile() && writeInPlace(bytes);
}

bool IniFile::writeInPlace(const QByteArray &bytes) const
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    const qint64 oldSize = file.size();
    // Room for all of the new content first: a full disk then fails here,
    // before a byte of the old content has been written over.
    if (bytes.size() > oldSize && !reserve(file, bytes.size())) {
        file.resize(oldSize);
        return false;
    }
    // Cut only after the whole new content stands.
    return file.write(bytes) == bytes.size() && (bytes.size() >= oldSize || file.resize(bytes.size()))
        && synced(file.handle());
}
