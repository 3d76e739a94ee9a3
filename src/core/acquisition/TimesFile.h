// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The times of a recording: a small UTF-8 text file beside it, named as the
// recording with ".times" after the name ("zaznam.bin" has
// "zaznam.bin.times"). The recording stays the raw bytes it is; this file
// says when they came. A line at a time:
//
//     dvojstopa-times 1
//     # anything after '#' at a line's start is a comment
//     0 0
//     960 1000120
//     1920 2000094
//
// The first line names the format and its version. Then each mark
// "OFFSET MICROSECONDS": once the first OFFSET bytes of the recording had
// arrived, the time was MICROSECONDS since the recording began; the bytes
// after the previous mark arrived in between. Offsets and times are whole
// numbers that never decrease, times at most LatestMicros. Instead of marks, the file may hold one line
// "rate BYTES_PER_SECOND" (a decimal number, '.' before its decimals, from
// 0.001 to 1000000000): the recording's first byte came at 0, each next one
// that much later, as a user writes by hand for a recording made without
// times. Blank lines are passed over; lines end with "\n" or "\r\n";
// numbers are separated by spaces or tabs, so that awk and a spreadsheet
// read the file as it is.
//
// A file that breaks any of this is refused whole: the recording opens
// without times, and the user is told which line and why. Marks past the
// end of the recording are no error (a recording cut short keeps the times
// of what it holds); they are not used.
namespace TimesFile {

inline constexpr const char *Extension = ".times";
inline constexpr const char *FirstLine = "dvojstopa-times 1";
inline constexpr const char *RateWord = "rate";
// The greatest time a mark may give, 2^62 - 1 microseconds (some 146,000
// years): the history keeps times in 63 bits.
inline constexpr int64_t LatestMicros = (int64_t(1) << 62) - 1;
// The rate's bounds, bytes a second.
inline constexpr double SlowestRate = 0.001;
inline constexpr double FastestRate = 1e9;

// The times file of the recording at path.
std::string pathFor(const std::string &recordingPath);

struct Mark
{
    int64_t offset = 0;
    int64_t micros = 0;
    bool operator==(const Mark &other) const { return offset == other.offset && micros == other.micros; }
};

struct Contents
{
    // In order, offsets and times never decreasing.
    std::vector<Mark> marks;
    // Bytes a second; 0 when the file gives marks (or nothing).
    double rate = 0;
};

// Reads text (the whole file) into contents in one pass, allocating only
// the room of the marks; false, with contents empty and error saying which
// line and why (WindowTexts), when the file is refused.
bool parse(std::string_view text, Contents &contents, std::string &error);

// The text a writer puts at the start of a file, and the line of a mark,
// each line ended by lineEnd.
void appendFirstLine(std::string &text, const char *lineEnd);
void appendMark(std::string &text, const Mark &mark, const char *lineEnd);

}
