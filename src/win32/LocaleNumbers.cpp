// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocaleNumbers.h"

#include "WideText.h"

#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Asks Windows how a locale writes numbers and gathers the answers as UTF-8 symbols and group
// sizes. An item is read in two calls, the first for the length and the second for the text, and
// no value means that either failed. The caller then leaves the matching default in place.
std::optional<std::wstring> localeText(const wchar_t *localeName, LCTYPE item)
{
    const int length = GetLocaleInfoEx(localeName, item, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring text(size_t(length), L'\0');
    const int copied = GetLocaleInfoEx(localeName, item, text.data(), length);
    if (copied <= 0)
        return std::nullopt;
    text.resize(size_t(copied - 1)); // without the terminating null
    return text;
}

// The group sizes of a grouping text, "3;2;0": each number up to the first
// that is not one, a trailing 0 left out.
std::vector<int> groupSizes(const std::wstring &grouping)
{
    std::vector<int> sizes;
    int size = 0;
    bool digits = false;
    // The added semicolon ends the last number too, so "3;2" gives 3 and 2 without a special case
    // after the loop.
    for (const wchar_t c : grouping + L';') {
        if (c >= L'0' && c <= L'9') {
            size = size * 10 + (c - L'0');
            digits = true;
            // Stops long before the int could overflow. The number that grew too large is dropped,
            // and those before it stay.
            if (size > 99)
                break;
        } else if (c == L';' && digits) {
            sizes.push_back(size);
            size = 0;
            digits = false;
        } else {
            break;
        }
    }
    // "3;2;0" becomes 3 and 2, while "0" leaves no sizes at all.
    while (!sizes.empty() && sizes.back() == 0)
        sizes.pop_back();
    return sizes;
}

}

NumberSymbols localeNumberSymbols(const wchar_t *localeName)
{
    NumberSymbols symbols;
    symbols.minimumGroupingDigits = 1; // Windows groups every number that has more digits than a group
    if (const std::optional<std::wstring> decimal = localeText(localeName, LOCALE_SDECIMAL); decimal && !decimal->empty())
        symbols.decimalPoint = toUtf8(*decimal);
    if (const std::optional<std::wstring> minus = localeText(localeName, LOCALE_SNEGATIVESIGN); minus && !minus->empty())
        symbols.minusSign = toUtf8(*minus);
    const std::optional<std::wstring> separator = localeText(localeName, LOCALE_STHOUSAND);
    const std::optional<std::wstring> grouping = localeText(localeName, LOCALE_SGROUPING);
    // A separator and its sizes belong together, so when either is unknown both keep their
    // defaults.
    if (!separator || !grouping)
        return symbols;
    const std::vector<int> sizes = groupSizes(*grouping);
    // Here the system did answer, and the answer is no grouping: the empty separator says so, and
    // the sizes stay as they were.
    if (sizes.empty() || sizes[0] <= 0 || separator->empty()) {
        symbols.groupSeparator.clear();
        return symbols;
    }
    symbols.groupSeparator = toUtf8(*separator);
    symbols.groupSize = sizes[0];
    // With "3;2;0" the sizes are 3 and 2, so 12345678 splits as 12 34 56 78 would not, but as 1 23
    // 45 678. With "3;0" both are 3.
    symbols.higherGroupSize = sizes.size() >= 2 && sizes[1] > 0 ? sizes[1] : sizes[0];
    return symbols;
}
