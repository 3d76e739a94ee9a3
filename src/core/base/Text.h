// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Small helpers for text in UTF-8 and in code units.

// Appends the UTF-8 form of codePoint (at most U+10FFFF) to text.
void appendUtf8(std::string &text, char32_t codePoint);

// The ASCII letter A to Z as its small letter; any other unit as it is.
template <typename Char>
constexpr Char asciiLower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

// True when the two texts differ at most in the case of ASCII letters.
template <typename Char>
bool equalIgnoringAsciiCase(std::basic_string_view<Char> text, std::basic_string_view<Char> other)
{
    if (text.size() != other.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(other[i]))
            return false;
    return true;
}
