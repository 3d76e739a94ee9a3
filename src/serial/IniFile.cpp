// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace {
const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LEBom("\xFF\xFE");
const QByteArray Utf16BEBom("\xFE\xFF");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// One line of text: [begin, end) without its line end; next is where the
// following line begins.
struct Line
{
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

Line lineAt(const QString &text, qsizetype begin)
{
    const qsizetype newline = text.indexOf(QLatin1Char('\n'), begin);
    if (newline < 0)
        return {begin, text.size(), text.size()};
    const qsizetype end = newline > begin && text[newline - 1] == QLatin1Char('\r') ? newline - 1 : newline;
    return {begin, end, newline + 1};
}

qsizetype skipBlanks(const QString &text, qsizetype from, qsizetype end)
{
    while (from < end && isBlank(text[from]))
        ++from;
    return from;
}

// The name between "[" and "]" of a section header line, or a null text.
QString sectionName(const QString &text, const Line &line)
{
    const qsizetype open = skipBlanks(text, line.begin, line.end);
    if (open == line.end || text[open] != QLatin1Char('['))
        return QString();
    const qsizetype close = text.indexOf(QLatin1Char(']'), open);
    if (close < 0 || close >= line.end)
        return QString();
    return text.mid(open + 1, close - open - 1).trimmed();
}

// Where "=" stands in a key line, or -1 for a comment or a line with none.
qsizetype equalsSign(const QString &text, const Line &line)
{
    const qsizetype first = skipBlanks(text, line.begin, line.end);
    if (first == line.end || text[first] == QLatin1Char(';') || text[first] == QLatin1Char('#'))
        return -1;
    const qsizetype equals = text.indexOf(QLatin1Char('='), first);
    return equals >= 0 && equals < line.end ? equals : -1;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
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

    const qsizetype newline = m_text.indexOf(QLatin1Char('\n'));
    if (newline > 0 && m_text[newline - 1] == QLatin1Char('\r'))
        m_lineEnd = QStringLiteral("\r\n");
}

QString IniFile::fromFile(const QString &text) const
{
    if (m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8Bom)
        return QString::fromUtf8(text.toLatin1());
    return text;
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
        if (!sameName(sectionName(m_text, line), section))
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
        if (equals < 0 || !sameName(m_text.mid(line.begin, equals - line.begin).trimmed(), key))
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
    if (at > 0 && m_text[at - 1] != QLatin1Char('\n'))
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
    return fromFile(m_text.mid(found.value.begin, found.value.end - found.value.begin));
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString stored = toFile(value);
    const Span body = findSection(section);
    if (!body.found()) {
        if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('\n')))
            m_text += m_lineEnd;
        m_text += QLatin1Char('[') + section + QLatin1Char(']') + m_lineEnd + key + QLatin1Char('=') + stored + m_lineEnd;
        return;
    }
    const KeyLine found = findKey(body, key);
    if (found.line.found())
        m_text.replace(found.value.begin, found.value.end - found.value.begin, stored);
    else
        insertLine(lastKeyLineEnd(body), key + QLatin1Char('=') + stored);
}

void IniFile::save()
{
    const QFileInfo info(m_fileName);
    const auto fail = [&] {
        throw SettingsFileError(QStringLiteral("Unable to write to %1").arg(info.absoluteFilePath()).toStdString());
    };
    if (m_unwritable)
        fail();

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

    if (!QDir().mkpath(info.absolutePath()))
        fail();
    // Written beside the old file and renamed over it, so that a failure at
    // any point leaves the old file as it was; where the folder takes no new
    // file but the file itself may be written, written in place.
    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail();
}
