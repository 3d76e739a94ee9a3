// SPDX-License-Identifier: GPL-3.0-or-later
#include "Text.h"

void appendUtf8(std::string &text, char32_t codePoint)
{
    if (codePoint < 0x80) {
        text += char(codePoint);
    } else if (codePoint < 0x800) {
        text += char(0xC0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits, the highest first: U+20AC gives 0xE0 | 0x2, 0x80 |
        // 0x02 and 0x80 | 0x2C, so E2 82 AC. Surrogates are not filtered out and would be encoded
        // here too.
        text += char(0xE0 | (codePoint >> 12));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    } else {
        text += char(0xF0 | (codePoint >> 18));
        text += char(0x80 | ((codePoint >> 12) & 0x3F));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
}
