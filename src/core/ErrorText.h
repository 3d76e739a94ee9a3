// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The text of an error message as the error box shows it (UTF-8): a "." is
// appended when the last character sorts after ".", so "Unable to write to
// /x" gets one, while "... (win error code: 2)", "Done." and a message ending
// in a blank stay as they are. Every character beyond ASCII sorts after ".".
std::string errorBoxText(std::string_view message);
