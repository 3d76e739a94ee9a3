// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStore.h"

#include <cstddef>
#include <string>
#include <string_view>

// An INI file, read and edited line by line as the user wrote it.
//
// Reading takes the first section of the name and, within it, the first key
// of the name; names match without regard to the case of ASCII letters, and
// blanks (spaces and tabs) around names and values do not count. Lines
// starting with ";" or "#" are comments. Lines end in LF, CR LF or a lone CR.
// A missing file, section or key gives the default; a stored empty value is
// read as empty.
//
// Writing replaces only the value of that key, and leaves it untouched when
// it already reads as the value written; a missing key is added after the
// last key of its section, a missing section at the end of the file. Every
// other byte stays as it was: comments, blank lines, lines that are no key,
// the letter case and spacing of names, the byte order mark and the line
// ends. The file may be UTF-8 (with or without a byte order mark) or UTF-16
// (with or without it), and is written back in its encoding; a NUL is a
// byte like any other, and half a UTF-16 character at the end stays there.
// Names and values are UTF-8; a value the file holds that is no valid UTF-8
// is read byte for byte as Latin-1. A new file's lines end as the store
// says text lines end on its system.
//
// Whatever a file holds, it is read and may be saved. Only what the store
// finds unusable (no regular file, or unreadable) reads as empty and is
// never written over.
//
// Every operation takes time linear in the size of the file.
class IniFile
{
public:
    // The file at path in store, as it is now. The store is used again by
    // save, and must outlive the object.
    IniFile(FileStore &store, std::string path);

    std::string value(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Kept in memory until save.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // What save writes.
    std::string content() const;

    // Puts the writes into the file through the store, complete or not at
    // all. When the file already holds every byte of it, nothing is written
    // and the save succeeds. On failure the file is as it was, and
    // errorString() says "Unable to write to <path>".
    bool save();
    const std::string &errorString() const { return m_errorString; }

private:
    // Bytes: one unit for each byte, UTF-8 or any 8-bit text.
    enum class Encoding { Bytes, Utf16LE, Utf16BE };
    static constexpr size_t None = std::u16string::npos;
    struct Span
    {
        size_t begin = None;
        size_t end = None;
        bool found() const { return begin != None; }
    };
    struct KeyLine
    {
        Span line;  // the line, without its line end
        Span value; // the value, without the blanks around it
    };

    static Encoding unmarkedUtf16(std::string_view bytes);
    void parse(const std::string &bytes);
    Span findSection(std::u16string_view section) const;
    KeyLine findKey(const Span &section, std::u16string_view key) const;
    size_t lastKeyLineEnd(const Span &section) const;
    void insertLine(size_t at, const std::u16string &line);
    std::string fromFile(std::u16string_view units) const;
    std::u16string toFile(std::string_view text) const;

    FileStore &m_store;
    std::string m_path;
    // The file's text, one unit for each code unit of its encoding: a byte
    // for UTF-8, so that bytes that are no valid UTF-8 stay as they are.
    std::u16string m_text;
    // The text the file holds now, when there is a file.
    std::u16string m_fileText;
    bool m_fileExists = false;
    Encoding m_encoding = Encoding::Bytes;
    std::string m_prefix; // the byte order mark, as the file has it
    std::string m_tail;   // half a UTF-16 character at the end of the file
    // New lines end as the file's first line does, or, in a file that has
    // none, as the store says text lines end on this system.
    std::u16string m_lineEnd;
    bool m_unwritable = false; // something is there that must not be written over
    std::string m_errorString;
};
