// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The core's texts are UTF-8; Windows' wide functions take UTF-16.
// A sequence that is no valid UTF-8 becomes U+FFFD, and a lone surrogate
// becomes the UTF-8 of U+FFFD, as the system's converter makes them.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
