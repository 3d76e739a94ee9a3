// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    // The last byte of a UTF-8 sequence beyond ASCII is 0x80 or more, so it
    // sorts after "." as its character does.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}
