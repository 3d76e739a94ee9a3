// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"

#include <doctest/doctest.h>

// The last byte is compared with the full stop, 0x2E: a slash (0x2F) or a digit gets one, a hyphen
// (0x2D), a blank or a closing parenthesis does not. The byte must count as unsigned, or 0xBE, the
// end of a letter beyond ASCII, would be negative and sort before it. An empty message has no last
// byte and stays empty.
TEST_CASE("error box text: a full stop only after characters that sort after it")
{
    struct Case
    {
        const char *name;
        const char *message;
        const char *shown;
    };
    const Case cases[] = {
        {"letter", "Unable to write to /x/Dvojstopa.ini", "Unable to write to /x/Dvojstopa.ini."},
        {"digit", "Error 5", "Error 5."},
        {"closing parenthesis", "Unable to open com port (win error code: 2)", "Unable to open com port (win error code: 2)"},
        {"full stop", "Done.", "Done."},
        {"blank", "Trailing ", "Trailing "},
        {"slash", "Path/", "Path/."},
        {"hyphen sorts before", "a-", "a-"},
        {"empty", "", ""},
        {"letter beyond ASCII", "Unable to write to C:\\Uživatel\\\xc5\xbe", "Unable to write to C:\\Uživatel\\\xc5\xbe."},
    };
    for (const Case &c : cases) {
        INFO(c.name);
        CHECK(errorBoxText(c.message) == c.shown);
    }
}

// The text ends in a parenthesis, so errorBoxText adds no full stop to it. A negative code keeps
// its sign.
TEST_CASE("a failed step's message carries the system's code")
{
    CHECK(errorWithCode("Unable to open com port", 2) == "Unable to open com port (win error code: 2)");
    CHECK(errorWithCode("Nelze otevrit schranku", 1418) == "Nelze otevrit schranku (win error code: 1418)");
    CHECK(errorWithCode("ReadFile function failed", -1) == "ReadFile function failed (win error code: -1)");
}

// The title is what follows the last slash of either kind, up to the first dot, with a capital
// first letter and the rest in lower case. The directories go first, so the dot in x.y cuts
// nothing; TOOL.V2.EXE gives Tool, and .hidden leaves nothing.
TEST_CASE("application title from the executable's name")
{
    struct Case
    {
        const char *path;
        const char *title;
    };
    // The literals with ABA are split because a hex escape would take the letters A and B as
    // further digits.
    const Case cases[] = {
        {"/usr/local/bin/dvojstopa", "Dvojstopa"},
        {"C:/Tools/TOOL.V2.EXE", "Tool"},
        {"C:\\Program Files\\Dvojstopa\\Dvojstopa.exe", "Dvojstopa"},
        {"D:\\MERAK.V2.EXE", "Merak"},
        {"/opt/dVOJstopa", "Dvojstopa"},
        {"Z:\\home\\u\\x.y/mixed\\Slashes.exe", "Slashes"},
        {"dvojstopa-2.exe", "Dvojstopa-2"},
        {"/opt/\xc5\xbd" "ABA.exe", "\xc5\xbd" "aba"}, // letters beyond ASCII stay as written
        {"/opt/.hidden", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        INFO(c.path);
        CHECK(applicationTitle(c.path) == c.title);
    }
}
