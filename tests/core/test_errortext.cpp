// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"

#include <doctest/doctest.h>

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
