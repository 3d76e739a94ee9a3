// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"
#include "LinkSettings.h"
#include "MemoryFileStore.h"

#include <doctest/doctest.h>
#include <random>
#include <string>

using namespace std::string_literals;

namespace {
// Checks how LinkSettings reads the port and the speed from the [Serial] section and writes them
// back. Reading takes the keys Com and BaudRate and falls back to defaults for what is missing;
// writing replaces or adds these two and must keep the rest of the file byte for byte. The tests
// put a file into a MemoryFileStore, read it, write settings and compare the stored bytes or read
// values back. The store's writable and unusable members make writing fail, and its write counter
// shows when nothing was written.
const std::string Path = "/home/user/Dvojstopa.ini";

std::string utf16(std::u16string_view text, bool littleEndian, bool byteOrderMark = true)
{
    // The mark is U+FEFF in the same byte order as the text, so FF FE announces little-endian and
    // FE FF big-endian.
    std::string bytes = !byteOrderMark ? "" : littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t c : text) {
        const char high = char(c >> 8);
        const char low = char(c & 0xFF);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

// 4096 printable characters and line ends, as a stray file might hold.
std::string randomText()
{
    // The seed is fixed and the standard defines this generator's numbers, so the text is the same
    // on each run and platform, and a failure can be repeated.
    std::mt19937 random(4096);
    std::string text(4096, ' ');
    for (char &c : text) {
        // Picks 0 to 94 give the characters from the blank, 32, up to 32 + 94 = 126, and 95 gives
        // a line end. A standard distribution in place of the remainder could give another text
        // with another library.
        const int pick = int(random() % 96);
        c = pick == 95 ? '\n' : char(' ' + pick);
    }
    return text;
}

// Opens the file anew on each call, so it sees what was saved and not what some object still
// holds. The result "none" tells a missing key from an empty value.
std::string readValue(MemoryFileStore &store, const char *key)
{
    return IniFile(store, Path).value("Serial", key, "none");
}
}

TEST_SUITE("link settings")
{
    TEST_CASE("no file gives the defaults and creates nothing")
    {
        MemoryFileStore store;
        const LinkSettings settings = LinkSettings::read(store, Path);
        CHECK(settings.port == "COM1");
        CHECK(settings.baudRate == BaudRate::Baud19200);
        // Reading must not leave an empty file behind; it is write() that creates one.
        CHECK(store.files.empty());
        CHECK(store.writes == 0);
    }

    TEST_CASE("stored values are taken as they stand")
    {
        struct Case
        {
            const char *name;
            std::string content;
            std::string port;
            BaudRate rate;
            // What the file holds after the settings were read and written back. It can differ
            // from the text before: junk becomes 9600 and custom becomes Custom.
            std::string savedRate;
        };
        // A missing speed and a wrong one differ: without the key the rate is 19200, but junk, an
        // unlisted number or nothing after the = sign gives 9600. The port is not checked in this
        // way: an empty one stays empty, and COM1 is used when the key is missing. Names of
        // sections and keys match in any letter case, while the port keeps the case it was written
        // in.
        const Case cases[] = {
            {"115200", "[Serial]\nCom=COM4\nBaudRate=115200\n", "COM4", BaudRate::Baud115200, "115200"},
            {"custom in small letters", "[Serial]\nCom=COM1\nBaudRate=custom\n", "COM1", BaudRate::Custom, "Custom"},
            {"junk", "[Serial]\nBaudRate=fast\n", "COM1", BaudRate::Baud9600, "9600"},
            {"number not in the table", "[Serial]\nBaudRate=12345\n", "COM1", BaudRate::Baud9600, "9600"},
            {"empty speed", "[Serial]\nBaudRate=\n", "COM1", BaudRate::Baud9600, "9600"},
            {"empty port stays empty", "[Serial]\nCom=\n", "", BaudRate::Baud19200, "19200"},
            {"small letters kept", "[Serial]\nCom=com3\n", "com3", BaudRate::Baud19200, "19200"},
            {"names in any case", "[SERIAL]\ncom=/dev/ttyUSB0\nbaudrate=57600\n", "/dev/ttyUSB0", BaudRate::Baud57600, "57600"},
            {"no section", "[Other]\nCom=COM9\n", "COM1", BaudRate::Baud19200, "19200"},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryFileStore store;
            store.files[Path] = c.content;

            const LinkSettings settings = LinkSettings::read(store, Path);
            CHECK(settings.port == c.port);
            CHECK(settings.baudRate == c.rate);

            // The settings go back as they were read, so a key that was missing now appears with
            // the value that read() gave for it.
            CHECK(settings.write(store, Path));
            CHECK(readValue(store, "BaudRate") == c.savedRate);
            CHECK(readValue(store, "Com") == c.port);
        }
    }

    TEST_CASE("a new file holds the section, then the port, then the speed")
    {
        MemoryFileStore store;
        CHECK((LinkSettings{"/dev/ttyACM0", BaudRate::Baud256000}.write(store, Path)));
        // The whole file is compared, which fixes the order of the keys and the final line end as
        // well as the values.
        CHECK(store.files[Path] == "[Serial]\nCom=/dev/ttyACM0\nBaudRate=256000\n");
    }

    TEST_CASE("a save changes only the two values")
    {
        struct Case
        {
            const char *name;
            std::string before;
            // The read fields are what read() must give for the content before. The port and rate
            // below are then written whatever was read, and after is the complete file expected.
            std::string readPort;
            BaudRate readRate;
            std::string port;
            BaudRate rate;
            std::string after;
        };
        // The case needs the same text twice, as the file and as the start of the expected result.
        // It holds no [Serial] section, so the defaults are read and a section is added at the
        // end, preceded by a line end if the text lacks one.
        const std::string random = randomText();
        // With duplicates, the 300 in the second [Serial] is ignored: 19200 is read, and the new
        // BaudRate goes below Com=second in the first. A Latin-1 port that does not change keeps
        // its byte E9. When it changes, the one byte that was not UTF-8 goes with it, and the new
        // port is stored as UTF-8, with C3 BC. In UTF-16 files an added key takes the file's byte
        // order, and an odd last byte stays last.
        const Case cases[] = {
            {"comments before, between and after", "; mine\n[Serial]\n; port\nCom=COM2\n# speed\nBaudRate=9600\n; last\n", "COM2",
             BaudRate::Baud9600, "COM5", BaudRate::Baud115200, "; mine\n[Serial]\n; port\nCom=COM5\n# speed\nBaudRate=115200\n; last\n"},
            {"notes without =, a key added after the last key", "[Other]\nverbose\n[Serial]\nthis line is a note\nCom=COM2\nnote\n\n[Tail]\nx=1\n",
             "COM2", BaudRate::Baud19200, "COM2", BaudRate::Baud19200,
             "[Other]\nverbose\n[Serial]\nthis line is a note\nCom=COM2\nBaudRate=19200\nnote\n\n[Tail]\nx=1\n"},
            {"duplicates: the first section and the first key", "[Serial]\nCom=first\nCom=second\n[Serial]\nCom=third\nBaudRate=300\n", "first",
             BaudRate::Baud19200, "COM9", BaudRate::Baud57600, "[Serial]\nCom=COM9\nCom=second\nBaudRate=57600\n[Serial]\nCom=third\nBaudRate=300\n"},
            {"odd case and spacing kept", "[ sERIAL ]\n  com =  x \nBAUDRATE\t=\t600\n", "x", BaudRate::Baud600, "/dev/ttyUSB1",
             BaudRate::Baud600, "[ sERIAL ]\n  com =  /dev/ttyUSB1 \nBAUDRATE\t=\t600\n"},
            {"CRLF", "[Serial]\r\nCom=COM1\r\n\r\n[Other]\r\nA=1\r\n", "COM1", BaudRate::Baud19200, "COM3", BaudRate::Baud9600,
             "[Serial]\r\nCom=COM3\r\nBaudRate=9600\r\n\r\n[Other]\r\nA=1\r\n"},
            {"UTF-8 byte order mark", "\xEF\xBB\xBF[Serial]\nCom=COM1\n", "COM1", BaudRate::Baud19200, "COM2", BaudRate::Baud110,
             "\xEF\xBB\xBF[Serial]\nCom=COM2\nBaudRate=110\n"},
            {"UTF-16 LE", utf16(u"[Serial]\r\nCom=K\u00e4se\r\nBaudRate=300\r\n", true), "K\xC3\xA4se", BaudRate::Baud300, "/dev/\xC3\xBC",
             BaudRate::Baud600, utf16(u"[Serial]\r\nCom=/dev/\u00fc\r\nBaudRate=600\r\n", true)},
            {"UTF-16 BE", utf16(u"; x\n[Serial]\n", false), "COM1", BaudRate::Baud19200, "COM4", BaudRate::Baud4800,
             utf16(u"; x\n[Serial]\nCom=COM4\nBaudRate=4800\n", false)},
            {"UTF-16 beyond the first 65536 characters", utf16(u"[Serial]\nCom=\U0001F50C\n", true), "\xF0\x9F\x94\x8C", BaudRate::Baud19200,
             "\xF0\x9F\x93\x9F", BaudRate::Baud19200, utf16(u"[Serial]\nCom=\U0001F4DF\nBaudRate=19200\n", true)},
            {"no final line end", "[Serial]\nCom=COM1", "COM1", BaudRate::Baud19200, "COM2", BaudRate::Baud1200, "[Serial]\nCom=COM2\nBaudRate=1200"},
            {"section added after a last line without its end", "[Other]\nA=1", "COM1", BaudRate::Baud19200, "COM1", BaudRate::Baud19200,
             "[Other]\nA=1\n[Serial]\nCom=COM1\nBaudRate=19200\n"},
            {"bytes that are no UTF-8", "; K\xE4se\n[Serial]\nCom=COM1\n", "COM1", BaudRate::Baud19200, "COM1", BaudRate::Baud19200,
             "; K\xE4se\n[Serial]\nCom=COM1\nBaudRate=19200\n"},
            {"lone CR line ends", "; old Mac\r[Serial]\rCom=COM1\r", "COM1", BaudRate::Baud19200, "COM2", BaudRate::Baud1200,
             "; old Mac\r[Serial]\rCom=COM2\rBaudRate=1200\r"},
            {"value in an 8-bit encoding, unchanged", "[Serial]\nCom=caf\xE9\nBaudRate=300\n", "caf\xC3\xA9", BaudRate::Baud300, "caf\xC3\xA9",
             BaudRate::Baud300, "[Serial]\nCom=caf\xE9\nBaudRate=300\n"},
            {"value in an 8-bit encoding, changed", "[Serial]\nCom=caf\xE9\nBaudRate=300\n", "caf\xC3\xA9", BaudRate::Baud300, "/dev/\xC3\xBC",
             BaudRate::Baud300, "[Serial]\nCom=/dev/\xC3\xBC\nBaudRate=300\n"},
            {"NUL bytes in another section and at the end", "[Serial]\nCom=COM7\n[Keep]\nThis=\0\x01\n\0\0\0"s, "COM7", BaudRate::Baud19200,
             "COM8", BaudRate::Baud300, "[Serial]\nCom=COM8\nBaudRate=300\n[Keep]\nThis=\0\x01\n\0\0\0"s},
            {"UTF-16 LE without a byte order mark", utf16(u"[Serial]\r\nCom=COM2\r\n", true, false), "COM2", BaudRate::Baud19200, "COM3",
             BaudRate::Baud600, utf16(u"[Serial]\r\nCom=COM3\r\nBaudRate=600\r\n", true, false)},
            {"UTF-16 BE without a byte order mark, cut short", utf16(u"[Serial]\nBaudRate=300\n[O", false, false) + '\0', "COM1",
             BaudRate::Baud300, "COM4", BaudRate::Baud300, utf16(u"[Serial]\nBaudRate=300\nCom=COM4\n[O", false, false) + '\0'},
            {"random printable text", random, "COM1", BaudRate::Baud19200, "COM7", BaudRate::Baud38400,
             random + (random.back() == '\n' ? "" : "\n") + "[Serial]\nCom=COM7\nBaudRate=38400\n"},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            MemoryFileStore store;
            store.files[Path] = c.before;

            const LinkSettings read = LinkSettings::read(store, Path);
            CHECK(read.port == c.readPort);
            CHECK(read.baudRate == c.readRate);
            CHECK((LinkSettings{c.port, c.rate}.write(store, Path)));
            // Compared byte for byte, so the encoding, the line ends, the blanks around the = sign
            // and NUL bytes are part of the check.
            CHECK(store.files[Path] == c.after);
            CHECK(LinkSettings::read(store, Path).port == c.port); // and it reads back
        }
    }

    TEST_CASE("a save keeps everything else")
    {
        MemoryFileStore store;
        store.files[Path] = "; written by hand\n[Window]\nWidth=800\n\n; the link\n[Serial]\nCom=COM2\nExtra=yes\n";
        LinkSettings settings = LinkSettings::read(store, Path);
        // Just the port is changed, yet BaudRate turns up in the file below: it was missing, and
        // write() stores the default 19200 that read() had filled in.
        settings.port = "COM5";
        CHECK(settings.write(store, Path));

        const std::string &text = store.files[Path];
        CHECK(text.find("; written by hand") != std::string::npos);
        CHECK(text.find("; the link") != std::string::npos);
        const IniFile saved(store, Path);
        CHECK(saved.value("Window", "Width", "") == "800");
        CHECK(saved.value("Serial", "Extra", "") == "yes");
        CHECK(saved.value("Serial", "Com", "") == "COM5");
        CHECK(saved.value("Serial", "BaudRate", "") == "19200");
    }

    TEST_CASE("what the store cannot use is read as the defaults and never written")
    {
        MemoryFileStore store;
        store.unusable.insert(Path);
        // read() has no way to report the failure, as its result equals that for a missing file.
        // The caller learns of it from write(), through its result and the error text.
        const LinkSettings settings = LinkSettings::read(store, Path);
        CHECK(settings.port == "COM1");
        CHECK(settings.baudRate == BaudRate::Baud19200);
        std::string error;
        CHECK(!settings.write(store, Path, &error));
        CHECK(error == "Unable to write to " + Path);
        // Nothing may be written at all: the settings in hand are mere defaults and would replace
        // content that could not be read.
        CHECK(store.writes == 0);
    }

    TEST_CASE("a file that holds any bytes is read and saved, keeping them")
    {
        // The s suffix keeps the text after the NUL, where a plain literal would end. The line
        // with NUL and FF belongs to [Serial] but is no key, and FF is not valid in UTF-8.
        const std::string binary = "[Serial]\nCom=COM7\n\0\x01\x02\xFF\n[Keep]\nThis=1\n"s;
        MemoryFileStore store;
        store.files[Path] = binary;
        const LinkSettings settings = LinkSettings::read(store, Path);
        CHECK(settings.port == "COM7");
        std::string error;
        CHECK((LinkSettings{"COM8", BaudRate::Baud110}.write(store, Path, &error)));
        CHECK(error.empty());
        // BaudRate goes directly below Com, the section's last key, and so above the line of odd
        // bytes, which stays as it was.
        CHECK(store.files[Path] == "[Serial]\nCom=COM8\nBaudRate=110\n\0\x01\x02\xFF\n[Keep]\nThis=1\n"s);
    }

    TEST_CASE("a save that changes no byte writes nothing, and succeeds where nothing may be written")
    {
        // The port has a Latin-1 byte and the lines end in CR LF. Writing back what was read must
        // reproduce both exactly, or the save would need a write, which the store refuses.
        const std::string before = "; kept\r\n[Serial]\r\nCom=caf\xE9\r\nBaudRate=Custom\r\n";
        MemoryFileStore store;
        store.files[Path] = before;
        store.writable = false; // a read-only medium
        const LinkSettings settings = LinkSettings::read(store, Path);
        std::string error;
        // Success with writing refused proves that the new bytes were compared with the stored
        // ones before any attempt to write.
        CHECK(settings.write(store, Path, &error));
        CHECK(error.empty());
        CHECK(store.writes == 0);

        // A change still needs the write, and fails without it.
        CHECK(!(LinkSettings{"COM2", settings.baudRate}.write(store, Path, &error)));
        CHECK(error == "Unable to write to " + Path);
        // The refused change leaves the stored file whole, with neither of the two values altered.
        CHECK(store.files[Path] == before);
        // A missing file is made even when the values are the defaults.
        store.writable = true;
        // No stored bytes exist to compare with, so default settings are no reason to skip the
        // write: the file must come into being with both keys.
        CHECK(LinkSettings().write(store, "/elsewhere/Dvojstopa.ini"));
        CHECK(store.files["/elsewhere/Dvojstopa.ini"] == "[Serial]\nCom=COM1\nBaudRate=19200\n");
    }
}
