// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimesFile.h"
#include "WindowTexts.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using TimesFile::Mark;

TEST_SUITE("times file")
{
    TEST_CASE("marks written by the writer read back as they were, whatever the line ends")
    {
        // The two marks at offset 960 show that an offset may repeat with a later time. The last
        // pair is the largest offset an int64_t holds, with TimesFile::LatestMicros: the upper
        // edge that must still be read.
        const std::vector<Mark> marks = {{0, 0}, {960, 1000120}, {960, 1500000}, {9223372036854775807, TimesFile::LatestMicros}};
        for (const char *lineEnd : {"\n", "\r\n"}) {
            std::string text;
            TimesFile::appendFirstLine(text, lineEnd);
            for (const Mark &mark : marks)
                TimesFile::appendMark(text, mark, lineEnd);
            // The first line is 17 characters long, so the 18th is where the line end begins: a
            // line feed or a carriage return.
            CHECK(text.substr(0, 18) == std::string("dvojstopa-times 1") + lineEnd[0]);
            TimesFile::Contents contents;
            std::string error;
            REQUIRE(TimesFile::parse(text, contents, error));
            CHECK(contents.marks == marks);
            // Zero stands for a file without a rate line.
            CHECK(contents.rate == 0);
        }
    }

    TEST_CASE("a file written by hand: comments, blanks, tabs, a byte order mark, a rate")
    {
        struct Case
        {
            const char *text;
            std::vector<Mark> marks;
            double rate;
        };
        // The byte order mark and blanks around the words are skipped, tabs divide as spaces do,
        // and lines that are blank or begin with # give no mark. Equal marks are kept, not merged:
        // 10 20 comes twice in the result. The rates 0.001 and 1000000000 are the bounds and count
        // as inside.
        const Case cases[] = {
            {"dvojstopa-times 1", {}, 0},
            {"\xEF\xBB\xBF  dvojstopa-times\t1  \n\n# offset time\n  \t\n10\t20\n 10   20 \n11 20", {{10, 20}, {10, 20}, {11, 20}}, 0},
            {"dvojstopa-times 1\r\n# 9600 baud, 8N1\r\nrate 960\r\n", {}, 960},
            {"dvojstopa-times 1\nrate 0.001\n", {}, 0.001},
            {"dvojstopa-times 1\nrate 1000000000\n", {}, 1e9},
            {"dvojstopa-times 1\nrate 2.5000000001\n", {}, 2.5},
        };
        for (const Case &c : cases) {
            CAPTURE(c.text);
            TimesFile::Contents contents;
            std::string error;
            REQUIRE(TimesFile::parse(c.text, contents, error));
            CHECK(contents.marks == c.marks);
            // Approx() takes 2.5000000001 and 2.5 as equal.
            CHECK(contents.rate == doctest::Approx(c.rate));
        }
    }

    TEST_CASE("a bad file is refused whole, with its line and reason")
    {
        struct Case
        {
            const char *text;
            int line;
            const char *reason;
        };
        // The first line must come before even a comment. Offsets and times take digits alone,
        // without a sign or a decimal comma; a rate may have a point with digits on both sides.
        // 9223372036854775808 is one more than an int64_t holds, while 4611686018427387904, two to
        // the power of 62, would fit and is still refused as a time. Neither column may go back,
        // and a rate stands once and without marks.
        const Case cases[] = {
            {"", 1, WindowTexts::TimesFirstLineWrong},
            {"0 0\n", 1, WindowTexts::TimesFirstLineWrong},
            {"# comment\ndvojstopa-times 1\n", 1, WindowTexts::TimesFirstLineWrong},
            {"dvojstopa-times 2\n0 0\n", 1, WindowTexts::TimesFirstLineWrong},
            {"dvojstopa-times 1 x\n", 1, WindowTexts::TimesFirstLineWrong},
            {"dvojstopa-times 1\n0 0\n1\n", 3, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\n0 0 0\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\n-1 0\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\n1 +2\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\n1,5 2\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\n 5 7 # late comment\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\n9223372036854775808 0\n", 2, WindowTexts::TimesNumberTooLarge},
            {"dvojstopa-times 1\n0 99999999999999999999999\n", 2, WindowTexts::TimesNumberTooLarge},
            {"dvojstopa-times 1\n0 4611686018427387904\n", 2, WindowTexts::TimesNumberTooLarge},
            {"dvojstopa-times 1\n10 5\n9 6\n", 3, WindowTexts::TimesGoBack},
            {"dvojstopa-times 1\n10 5\n11 4\n", 3, WindowTexts::TimesGoBack},
            {"dvojstopa-times 1\nrate\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\nrate 9,6\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\nrate 1.\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\nrate .5\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\nrate 1e3\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\nrate 5 6\n", 2, WindowTexts::TimesLineUnreadable},
            {"dvojstopa-times 1\nrate 0\n", 2, WindowTexts::TimesRateOutOfBounds},
            {"dvojstopa-times 1\nrate 0.0009\n", 2, WindowTexts::TimesRateOutOfBounds},
            {"dvojstopa-times 1\nrate 1000000001\n", 2, WindowTexts::TimesRateOutOfBounds},
            {"dvojstopa-times 1\nrate 1000000000.5\n", 2, WindowTexts::TimesRateOutOfBounds},
            {"dvojstopa-times 1\nrate 99999999999999999999999\n", 2, WindowTexts::TimesRateOutOfBounds},
            {"dvojstopa-times 1\nrate 5\nrate 5\n", 3, WindowTexts::TimesRateNotAlone},
            {"dvojstopa-times 1\n0 0\nrate 5\n", 3, WindowTexts::TimesRateNotAlone},
            {"dvojstopa-times 1\nrate 5\n0 0\n", 3, WindowTexts::TimesRateNotAlone},
        };
        for (const Case &c : cases) {
            CAPTURE(c.text);
            TimesFile::Contents contents;
            std::string error;
            CHECK_FALSE(TimesFile::parse(c.text, contents, error));
            CHECK(error == WindowTexts::timesLineText(c.line, c.reason));
            // Nothing is left of the lines before the bad one: where 9 6 follows 10 5, the first
            // mark was good, yet the marks are empty.
            CHECK(contents.marks.empty());
            CHECK(contents.rate == 0);
        }
    }

    TEST_CASE("the times file is the recording's name with .times after it")
    {
        // The ending goes after the whole name, so .bin stays in it.
        CHECK(TimesFile::pathFor("/data/zaznam-2026-12-15-224230.bin") == "/data/zaznam-2026-12-15-224230.bin.times");
    }
}
