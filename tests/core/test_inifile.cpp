// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"
#include "MemoryFileStore.h"

#include <doctest/doctest.h>
#include <string>

using namespace std::string_literals;

namespace {
// Checks IniFile on files held in a MemoryFileStore: which key a lookup finds, how bytes in
// several encodings are read, where new lines go and when a save writes. A test puts bytes into
// store.files, opens an IniFile on them, changes values in memory with setValue() and brings them
// to the store with save(). Names and values are passed in and out as UTF-8 whatever encoding the
// file has, and bytes that a change does not concern must stay as they were.
const std::string Path = "settings.ini";

// The second parameter is both the start of the result and the buffer it grows in: left out, it is
// the byte order mark, while an empty string gives text without a mark. A character beyond U+FFFF
// arrives as two units, each written low byte first.
std::string utf16LE(std::u16string_view text, std::string bytes = "\xFF\xFE")
{
    for (const char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// The same with the high byte of each unit first, so that K becomes 00 4B.
std::string utf16BE(std::u16string_view text, std::string bytes = "\xFE\xFF")
{
    for (const char16_t c : text) {
        bytes += char(c >> 8);
        bytes += char(c & 0xFF);
    }
    return bytes;
}
}

TEST_SUITE("INI file")
{
    TEST_CASE("reading finds the first section and the first key of the name")
    {
        struct Case
        {
            const char *name;
            // A std::string and not a char pointer, because some contents hold NUL bytes. Their
            // literals carry the s suffix, without which the text would end at the first NUL.
            std::string content;
            std::string value; // of Key in Section, "default" when missing
        };
        // One invalid byte makes the whole file Latin-1: the lone E9 turns even C4 8C, a valid
        // UTF-8 pair by itself, into two characters, C3 84 and C2 8C when read. Overlong forms and
        // encoded surrogates count as invalid too. Half a surrogate pair in UTF-16 is read as
        // U+FFFD, which is EF BF BD. A key found only in a repeated section gives the default, as
        // the search ends with the first section of that name.
        const Case cases[] = {
            {"plain", "[Section]\nKey=v\n", "v"},
            {"blanks around names and values", " \t[ Section\t]\n\t Key \t= \tv w\t \n", "v w"},
            {"any letter case", "[sECTION]\nkEY=v\n", "v"},
            {"empty value is no default", "[Section]\nKey=\n", ""},
            {"= in the value", "[Section]\nKey=a=b\n", "a=b"},
            {"first key", "[Section]\nKey=1\nKey=2\n", "1"},
            {"first section", "[Section]\nOther=1\n[Section]\nKey=2\n", "default"},
            {"key of another section", "[Other]\nKey=1\n[Section]\n", "default"},
            {"key before any section", "Key=1\n[Section]\n", "default"},
            {"section ends at the next header", "[Section]\n[Next]\nKey=1\n", "default"},
            {"comments are no keys", "[Section]\n;Key=1\n  # Key=2\nKey=3\n", "3"},
            {"a line without ] is no header", "[Section]\n[Next\nKey=1\n", "1"},
            {"no line end at the end", "[Section]\nKey=v", "v"},
            {"lone CR", "[Section]\rKey=v\r", "v"},
            {"UTF-8 kept", "[Section]\nKey=\xC4\x8C\xC3\xAD\n", "\xC4\x8C\xC3\xAD"},
            {"8-bit text as Latin-1", "[Section]\nKey=\xC4\x8C\xE9\n", "\xC3\x84\xC2\x8C\xC3\xA9"},
            {"overlong UTF-8 as Latin-1", "[Section]\nKey=\xC0\xAF\n", "\xC3\x80\xC2\xAF"},
            {"encoded surrogate as Latin-1", "[Section]\nKey=\xED\xA0\x80\n", "\xC3\xAD\xC2\xA0\xC2\x80"},
            {"UTF-8 byte order mark", "\xEF\xBB\xBF[Section]\nKey=v\n", "v"},
            {"UTF-16", utf16LE(u"[Section]\r\nKey=\u010C\U0001F50C\r\n"), "\xC4\x8C\xF0\x9F\x94\x8C"},
            {"UTF-16 surrogate without its pair", utf16LE(u"[Section]\nKey=a\xD800z\n"), "a\xEF\xBF\xBDz"},
            {"UTF-16 of odd length", utf16LE(u"[Section]\nKey=v\n") + 'x', "v"},
            {"UTF-16 LE without a byte order mark", utf16LE(u"[Section]\r\nKey=\u010C\r\n", ""), "\xC4\x8C"},
            {"UTF-16 BE without a byte order mark", utf16BE(u"\r\n; x\n[Section]\nKey=v\n", ""), "v"},
            {"unmarked UTF-16 cut short, with NULs", utf16LE(u"[Section]\nKey=v\n[Ot", "") + std::string(5, '\0'), "v"},
            {"8-bit text with zeros that are no UTF-16", "[\0S\0ection]\nKey=v\n"s, "default"},
            {"NUL bytes at the end", "[Section]\nKey=v\n\0\0\0"s, "v"},
            {"NUL bytes before the section", "\0[Other]\nA=\0\n[Section]\nKey=v\n"s, "v"},
            {"NUL in the value", "[Section]\nKey=a\0b\n"s, "a\0b"s},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryFileStore store;
            store.files[Path] = c.content;
            IniFile ini(store, Path);
            CHECK(ini.value("Section", "Key", "default") == c.value);
            // Reading converts a copy at most: content() still gives the file's own bytes, with
            // the mark, the NULs and a stray last byte.
            CHECK(ini.content() == c.content);
            // What was read, written back, changes no byte.
            if (c.value != "default")
                ini.setValue("Section", "Key", c.value);
            // A Latin-1 E9 is read as C3 A9, and setting that same text must leave the single byte
            // E9 in place. Where the default was read nothing is set, since that would add the
            // key.
            CHECK(ini.content() == c.content);
            // A new value is saved, and reads back.
            ini.setValue("Section", "Key", "new");
            CHECK(ini.save());
            // A second IniFile reads from the store, which shows that the value was really saved
            // and not merely held by ini.
            CHECK(IniFile(store, Path).value("Section", "Key", "default") == "new");
        }
    }

    TEST_CASE("names beyond ASCII are matched in the file's encoding")
    {
        const std::string name = "Kl\xC3\xAD\xC4\x8D"; // four characters, six bytes in UTF-8
        MemoryFileStore store;
        store.files["utf8.ini"] = "[" + name + "]\n" + name + "=8\n";
        store.files["utf16.ini"] = utf16LE(u"[Kl\u00ed\u010d]\nKl\u00ed\u010d=16\n");
        CHECK(IniFile(store, "utf8.ini").value(name, name, "") == "8");
        IniFile utf16(store, "utf16.ini");
        CHECK(utf16.value(name, name, "") == "16");
        // This key is not in the file yet, so it is added below the last one, with its name, value
        // and line end turned into the file's UTF-16.
        utf16.setValue(name, "\xC4\x8C", "\xC3\xA9");
        CHECK(utf16.content() == utf16LE(u"[Kl\u00ed\u010d]\nKl\u00ed\u010d=16\n\u010c=\u00e9\n"));
    }

    TEST_CASE("writing adds what is missing where it belongs")
    {
        struct Case
        {
            const char *name;
            std::string before;
            std::string after; // with Key=v set in Section
        };
        // A new key goes after the section's last key, or right below the header when there is
        // none, so notes and blank lines stay behind it. A key added to an unterminated last line
        // leaves the file without a final line end, while a new section ends with one. A semicolon
        // inside a value starts no comment, so the whole of "old ; not a comment" is replaced.
        const Case cases[] = {
            {"no file", "", "[Section]\nKey=v\n"},
            {"header last, without its line end", "[Section]", "[Section]\nKey=v"},
            {"after the last key, before the notes", "[Section]\nA=1\nnote\n\n[Next]\n", "[Section]\nA=1\nKey=v\nnote\n\n[Next]\n"},
            {"first in a section of notes", "[Section]\nnote\n", "[Section]\nKey=v\nnote\n"},
            {"section at the end, with the file's line ends", "[A]\r\nB=1\r\n", "[A]\r\nB=1\r\n[Section]\r\nKey=v\r\n"},
            {"a file of one line", "; x", "; x\n[Section]\nKey=v\n"},
            {"after half a UTF-16 character", utf16LE(u"[A]\n") + 'x', utf16LE(u"[A]\n[Section]\nKey=v\n") + 'x'},
            {"unmarked UTF-16 keeps its order", utf16BE(u"[A]\n", ""), utf16BE(u"[A]\n[Section]\nKey=v\n", "")},
            {"the value replaced, its blanks kept", "[Section]\nKey = old ; not a comment \n", "[Section]\nKey = v \n"},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryFileStore store;
            // An empty string stands for a missing file, so no entry is made; an entry with empty
            // content would be a file that exists.
            if (!c.before.empty())
                store.files[Path] = c.before;
            IniFile ini(store, Path);
            ini.setValue("Section", "Key", "v");
            CHECK(ini.save());
            CHECK(store.files[Path] == c.after);
        }
    }

    TEST_CASE("new lines end as the file's own do, or as the system's when it has none")
    {
        struct Case
        {
            const char *name;
            std::string before; // empty: no file
            std::string after;  // with Key=v set in Section, on a system of CR LF
        };
        const Case cases[] = {
            {"no file", "", "[Section]\r\nKey=v\r\n"},
            {"one line without its end", "; x", "; x\r\n[Section]\r\nKey=v\r\n"},
            {"LF", "[A]\nB=1\n", "[A]\nB=1\n[Section]\nKey=v\n"},
            {"lone CR", "[Section]\rA=1\r", "[Section]\rA=1\rKey=v\r"},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryFileStore store;
            // Stands for the system's line end and counts only where the file has none of its own,
            // as the LF and lone CR cases show.
            store.lineEnd = "\r\n";
            if (!c.before.empty())
                store.files[Path] = c.before;
            IniFile ini(store, Path);
            ini.setValue("Section", "Key", "v");
            CHECK(ini.save());
            CHECK(store.files[Path] == c.after);
        }
    }

    TEST_CASE("a save writes only when a byte changes")
    {
        MemoryFileStore store;
        store.files[Path] = "[Section]\nKey=v\n";
        IniFile ini(store, Path);
        // The value is the one the file already has, so save() must report success without
        // touching the store.
        ini.setValue("Section", "Key", "v");
        CHECK(ini.save());
        CHECK(store.writes == 0);

        ini.setValue("Section", "Key", "w");
        CHECK(ini.save());
        CHECK(store.writes == 1);
        CHECK(ini.save()); // the file holds it now
        CHECK(store.writes == 1);

        // Changed and changed back: no byte differs from the file.
        ini.setValue("Section", "Key", "x");
        ini.setValue("Section", "Key", "w");
        // With writing refused, save() can succeed only by finding nothing to write: the value
        // went from w to x and back to w, which is what the store holds.
        store.writable = false;
        CHECK(ini.save());
        CHECK(store.writes == 1);
        ini.setValue("Section", "Key", "x");
        CHECK(!ini.save());
        CHECK(ini.errorString() == "Unable to write to " + Path);
        // The failed save must leave the former content whole, with w and not x.
        CHECK(store.files[Path] == "[Section]\nKey=w\n");
    }
}
