// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's name as the user sees it: the window's caption and the
// error box's.
inline constexpr wchar_t ProgramName[] = L"Dvojstopa";
