// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimesFile.h"

#include "Allocation.h"
#include "WindowTexts.h"

#include <charconv>
#include <limits>

namespace TimesFile {

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The line's words, one after another; what is left after the last is
// empty.
struct Words
{
    // A view into the caller's text, so that text must outlive the walk.
    std::string_view rest;

    // Gives an empty word once only blanks are left, which is how callers notice both a missing
    // number and the clean end of a line.
    std::string_view next()
    {
        size_t start = 0;
        while (start < rest.size() && isBlank(rest[start]))
            ++start;
        size_t end = start;
        while (end < rest.size() && !isBlank(rest[end]))
            ++end;
        const std::string_view word = rest.substr(start, end - start);
        rest.remove_prefix(end);
        return word;
    }
};

enum class Number { Good, Bad, TooLarge };

// A whole number of digits alone, at most the largest int64_t.
Number wholeNumber(std::string_view word, int64_t &value)
{
    if (word.empty())
        return Number::Bad;
    value = 0;
    for (char c : word) {
        if (!isDigit(c))
            return Number::Bad;
        const int64_t digit = c - '0';
        // Tested before multiplying, so value never overflows: after 922337203685477580 a digit 7
        // still fits, while 8 lowers the limit to 922337203685477579 and is refused. Characters
        // after that digit are not looked at.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return Number::TooLarge;
        value = value * 10 + digit;
    }
    return Number::Good;
}

// Digits, then perhaps '.' and more digits; digits past the ninth decimal
// are read but count for nothing. TooLarge past the fastest rate.
Number rateNumber(std::string_view word, double &value)
{
    const size_t point = word.find('.');
    const std::string_view whole = word.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : word.substr(point + 1);
    if (whole.empty() || (point != std::string_view::npos && decimals.empty()))
        return Number::Bad;
    int64_t wholeValue = 0;
    const Number wholeRead = wholeNumber(whole, wholeValue);
    if (wholeRead == Number::Bad)
        return Number::Bad;
    int64_t fraction = 0;
    int64_t scale = 1;
    for (char c : decimals) {
        if (!isDigit(c))
            return Number::Bad;
        // Stopping at nine decimals keeps fraction below 10^9 however long the word is; "2.75"
        // ends with fraction 75 and scale 100.
        if (scale < 1000000000) {
            fraction = fraction * 10 + (c - '0');
            scale *= 10;
        }
    }
    // Held back until the decimals are checked, so a malformed word is Bad even when its whole
    // part is too large.
    if (wholeRead == Number::TooLarge || wholeValue > int64_t(FastestRate))
        return Number::TooLarge;
    value = double(wholeValue) + double(fraction) / double(scale);
    // Catches what the whole part alone lets through, such as 1000000000.5.
    return value > FastestRate ? Number::TooLarge : Number::Good;
}

bool refuse(Contents &contents, std::string &error, int64_t line, const char *reason)
{
    // Drops the marks read before the bad line, so a refused file leaves nothing behind.
    contents = Contents{};
    error = WindowTexts::timesLineText(line, reason);
    return false;
}
}

std::string pathFor(const std::string &recordingPath)
{
    return recordingPath + Extension;
}

bool parse(std::string_view text, Contents &contents, std::string &error)
{
    contents = Contents{};
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    bool first = true;
    int64_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' takes all that is left; npos + 1 would wrap to 0, remove
        // nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        Words words{line};
        const std::string_view word = words.next();
        if (first) {
            // Exactly the first line, but for blanks around it.
            Words expected{FirstLine};
            const std::string_view name = expected.next();
            // The third next() must come back empty, so extra words after the version are refused.
            if (word != name || words.next() != expected.next() || !words.next().empty())
                return refuse(contents, error, lineNumber, WindowTexts::TimesFirstLineWrong);
            first = false;
            continue;
        }
        // The blanks are already skipped, so an indented '#' starts a comment too; one after the
        // numbers is an extra word and refuses the line.
        if (word.empty() || word.front() == '#')
            continue;
        if (word == RateWord) {
            double rate = 0;
            const Number read = rateNumber(words.next(), rate);
            if (read == Number::Bad || !words.next().empty())
                return refuse(contents, error, lineNumber, WindowTexts::TimesLineUnreadable);
            if (read == Number::TooLarge || rate < SlowestRate)
                return refuse(contents, error, lineNumber, WindowTexts::TimesRateOutOfBounds);
            // An accepted rate is at least SlowestRate, so rate > 0 is enough to tell that a rate
            // line was read.
            if (contents.rate > 0 || !contents.marks.empty())
                return refuse(contents, error, lineNumber, WindowTexts::TimesRateNotAlone);
            contents.rate = rate;
            continue;
        }
        Mark mark;
        const Number offset = wholeNumber(word, mark.offset);
        const Number micros = wholeNumber(words.next(), mark.micros);
        // Bad is tested before TooLarge, so a line with one unreadable number and one huge one is
        // reported as unreadable.
        if (offset == Number::Bad || micros == Number::Bad || !words.next().empty())
            return refuse(contents, error, lineNumber, WindowTexts::TimesLineUnreadable);
        if (offset == Number::TooLarge || micros == Number::TooLarge || mark.micros > LatestMicros)
            return refuse(contents, error, lineNumber, WindowTexts::TimesNumberTooLarge);
        if (contents.rate > 0)
            return refuse(contents, error, lineNumber, WindowTexts::TimesRateNotAlone);
        // Comparing with the last mark alone keeps the whole list in order; equal offsets or times
        // pass.
        if (!contents.marks.empty()
            && (mark.offset < contents.marks.back().offset || mark.micros < contents.marks.back().micros))
            return refuse(contents, error, lineNumber, WindowTexts::TimesGoBack);
        // Running out of memory is not the fault of a line, so the error names none, but the marks
        // are dropped as in refuse().
        if (!Allocation::attempt(Allocation::Site::Times, [&] { contents.marks.push_back(mark); })) {
            contents = Contents{};
            error = WindowTexts::OutOfMemory;
            return false;
        }
    }
    // Still set only when the loop never ran: the text was empty or just a byte order mark.
    if (first)
        return refuse(contents, error, 1, WindowTexts::TimesFirstLineWrong);
    return true;
}

void appendFirstLine(std::string &text, const char *lineEnd)
{
    text.append(FirstLine).append(lineEnd);
}

void appendMark(std::string &text, const Mark &mark, const char *lineEnd)
{
    // An int64_t takes at most 20 characters with its sign, so to_chars always has room; it writes
    // no terminator, hence the append up to ptr.
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, mark.offset).ptr).append(1, ' ');
    text.append(digits, std::to_chars(digits, digits + sizeof digits, mark.micros).ptr).append(lineEnd);
}

}
