// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideText.h"

#include <climits>
#include <windows.h>

// Measures with one converter call and fills with a second; empty, oversized and failed input all
// return an empty string, which callers cannot tell apart.
std::wstring toWide(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int size = int(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(size_t(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length) != length)
        return {};
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    // The converter counts in int and fails on a length of 0.
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int size = int(wide.size());
    // The explicit size keeps embedded nulls and counts no terminator: L"€" is 1 unit in, 3 bytes
    // out.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(size_t(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr) != length)
        return {};
    return utf8;
}
