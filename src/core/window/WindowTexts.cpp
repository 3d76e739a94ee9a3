// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTexts.h"

#include <cstdio>

namespace WindowTexts {

// Builds the tip from the top down: the name is there whatever else is known, and each known
// detail adds a line of its own, so a port with nothing but a name gives a single line.
std::string portTip(const ListedPort &port)
{
    std::string tip = port.name;
    const auto line = [&tip](const char *what, const std::string &value) {
        // An empty value drops its whole line, so no caption stands without a text after it.
        if (!value.empty())
            tip.append("\n").append(what).append(value);
    };
    line(PortDescriptionLine, port.description);
    line(PortManufacturerLine, port.manufacturer);
    line(PortSerialNumberLine, port.serialNumber);
    if (port.usbId) {
        // The sample literal sizes the buffer: nine characters and the terminating zero. snprintf
        // never writes past it.
        char ids[sizeof "ffff:ffff"];
        // Padded with zeros to four lowercase hex digits: 0x403 and 0x6001 give "0403:6001".
        std::snprintf(ids, sizeof ids, "%04x:%04x", unsigned(port.usbId->vendor), unsigned(port.usbId->product));
        line(PortUsbIdLine, ids);
    }
    return tip;
}

std::string unlistedPortTip(std::string_view port)
{
    return "Pripojit otevre port " + std::string(port) + ", ktery system nenabizi.";
}

std::string portGoneText(std::string_view port)
{
    return "Port " + std::string(port) + " zmizel ze systemu, spojeni bylo ukonceno.";
}

std::string absentPortTip(std::string_view port)
{
    return "Port " + std::string(port) + " v systemu ted neni.";
}

// The colours are words in the text: they must agree with WindowModel::Traces, where channel 1 is
// 0xFF0000 and channel 2 is 0x008000.
std::string chartDescription(int sampleCount)
{
    return "Poslednich " + std::to_string(sampleCount) + " vzorku: kanal 1 cervene, kanal 2 zelene";
}

std::string recordingName(std::string_view path, std::string_view size)
{
    return "Zaznam do souboru " + std::string(path) + ", " + std::string(size);
}

namespace {
// 11520 as "11 520".
std::string groupedNumber(long long value)
{
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes in where a multiple of three digits is left: in 11520 at i = 2, with three
        // to come. The test of i keeps "520" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out;
}
}

std::string rateText(long long channel1PerSecond, long long channel2PerSecond)
{
    // The first label is made a std::string because two plain C strings cannot be joined with +.
    return std::string(Channel1Label) + ": " + groupedNumber(channel1PerSecond) + " " + RateUnit + "   "
        + Channel2Label + ": " + groupedNumber(channel2PerSecond) + " " + RateUnit;
}

std::string sizeText(long long bytes)
{
    static constexpr const char *Units[] = {"kB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    // In tenths of the largest unit that keeps a whole part, cut down: the
    // indicator never shows more than the file holds.
    long long unit = 1024;
    size_t index = 0;
    // Stops at the last unit, so from 1024 TB on the number just grows. 1048575 bytes stay in kB
    // and read "1023,9 kB".
    while (index + 1 < sizeof Units / sizeof *Units && bytes / unit >= 1024) {
        unit *= 1024;
        ++index;
    }
    // Dividing before multiplying by ten keeps large sizes from overflowing. 1536 bytes: 1536 / 1
    // * 10 / 1024 = 15, shown as "1,5 kB".
    const long long tenths = bytes / (unit / 1024) * 10 / 1024;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + Units[index];
}

std::string recordingStartFailedText(std::string_view path, std::string_view reason)
{
    return "Nelze zaznamenavat do souboru \"" + std::string(path) + "\": " + std::string(reason);
}

std::string openRecordingFailedText(std::string_view path, std::string_view reason)
{
    return "Nelze otevrit zaznam \"" + std::string(path) + "\": " + std::string(reason);
}

std::string saveCsvFailedText(std::string_view path, std::string_view reason)
{
    return "Nelze ulozit CSV do souboru \"" + std::string(path) + "\": " + std::string(reason);
}

std::string recordingStoppedText(std::string_view path, std::string_view reason)
{
    return "Zaznam do souboru \"" + std::string(path) + "\" byl zastaven: " + std::string(reason);
}

// Fits only where the recording still opens, since the sentence says so; reason may come from
// timesLineText().
std::string timesRefusedText(std::string_view path, std::string_view reason)
{
    return "Casy ze souboru \"" + std::string(path) + "\" nelze pouzit, zaznam je otevren bez nich: " +
           std::string(reason);
}

std::string timesLineText(long long line, std::string_view reason)
{
    return "radek " + std::to_string(line) + ": " + std::string(reason);
}

std::string historyShortText(long long channel1Kept, long long channel2Kept)
{
    return "Nedostatek pameti: historie uz neroste a uchovava jen poslednich " + std::to_string(channel1Kept) +
           " vzorku kanalu 1 a " + std::to_string(channel2Kept) + " vzorku kanalu 2";
}

}
