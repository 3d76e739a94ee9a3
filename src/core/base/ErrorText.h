// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The text of an error message as the error box shows it (UTF-8): a "." is
// appended when the last character sorts after ".", so "Unable to write to
// /x" gets one, while "... (win error code: 2)", "Done." and a message ending
// in a blank stay as they are. Every character beyond ASCII sorts after ".".
std::string errorBoxText(std::string_view message);

// The message of a step that failed with the system's error code:
// "<step> (win error code: N)", on every platform.
std::string errorWithCode(std::string_view step, long long code);

// The application's title, the error box's caption, from the path of its
// executable (either slash separates folders): the file name cut at its
// first ".", its first letter upper case and the rest lower case (ASCII
// letters only; other characters stay as they are). "Dvojstopa" for
// "C:\Tools\Dvojstopa.exe", "Merak" for "MERAK.V2.EXE".
std::string applicationTitle(std::string_view executablePath);
