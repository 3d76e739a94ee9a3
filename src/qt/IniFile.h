// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// An INI file, read and edited line by line as the user wrote it.
//
// Reading takes the first section of the name and, within it, the first key
// of the name; names match without regard to letter case, and blanks around
// names and values do not count. Lines starting with ";" or "#" are comments.
// Lines end in LF, CR LF or a lone CR. A missing file, section or key gives
// the default; a stored empty value is read as empty.
//
// Writing replaces only the value of that key, and leaves it untouched when
// it already reads as the value written; a missing key is added after the
// last key of its section, a missing section at the end of the file. Every
// other byte stays as it was: comments, blank lines, lines that are no key,
// the letter case and spacing of names, the byte order mark and the line
// ends. The file may be UTF-8 (with or without a byte order mark) or UTF-16
// with its byte order mark, and is written back in its encoding; a value
// that is no valid UTF-8 is read byte for byte as Latin-1.
//
// Only a regular file is read; anything else at the path (a directory, a
// FIFO, a device), a file that cannot be read and a file that holds a NUL
// byte and is no UTF-16 read as empty and are never written over.
//
// Every operation takes time linear in the size of the file.
class IniFile
{
public:
    // The file at fileName, as it is now.
    explicit IniFile(const QString &fileName);
    // The file at fileName as if it held content.
    IniFile(const QString &fileName, const QByteArray &content);

    QString value(const QString &section, const QString &key, const QString &defaultValue) const;
    // Kept in memory until save.
    void setValue(const QString &section, const QString &key, const QString &value);

    // What save writes.
    QByteArray content() const;

    // Puts the writes into the file, complete or not at all: a new file,
    // written and synced, is renamed over the old one; where the folder takes
    // no new file but the file itself may be written, the file is written in
    // place, with room for all of it taken first. The folder is made when
    // missing. On failure the old file is as it was, and errorString() says
    // "Unable to write to <file>".
    bool save();
    QString errorString() const { return m_errorString; }

private:
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };
    struct Span
    {
        qsizetype begin = -1;
        qsizetype end = -1;
        bool found() const { return begin >= 0; }
    };
    struct KeyLine
    {
        Span line;  // the line, without its line end
        Span value; // the value, without the blanks around it
    };

    void parse(const QByteArray &bytes);
    Span findSection(const QString &section) const;
    KeyLine findKey(const Span &section, const QString &key) const;
    qsizetype lastKeyLineEnd(const Span &section) const;
    void insertLine(qsizetype at, const QString &line);
    QString fromFile(QStringView text) const;
    QString toFile(const QString &text) const;
    bool write(const QByteArray &bytes) const;
    bool writeInPlace(const QByteArray &bytes) const;

    QString m_fileName;
    // The file's text, one QChar for each code unit of its encoding: a byte
    // for UTF-8, so that bytes that are no valid UTF-8 stay as they are.
    QString m_text;
    Encoding m_encoding = Encoding::Utf8;
    QString m_lineEnd = QStringLiteral("\n");
    bool m_unwritable = false; // something is there that must not be written over
    QString m_errorString;
};
