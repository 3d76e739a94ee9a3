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

std::string errorWithCode(std::string_view step, long long code)
{
    return std::string(step) + " (win error code: " + std::to_string(code) + ")";
}

std::string applicationTitle(std::string_view executablePath)
{
    const size_t slash = executablePath.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (i == 0 && c >= 'a' && c <= 'z')
            title[i] = char(c - 'a' + 'A');
        else if (i > 0 && c >= 'A' && c <= 'Z')
            title[i] = char(c - 'A' + 'a');
    }
    return title;
}
