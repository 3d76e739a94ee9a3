// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

// Gives window the name by which assistive technology knows it (its window
// text) and tells that the name changed, so that a screen reader speaks the
// new one. Nothing happens when the name is already the same. False when the
// text could not be set.
bool announceName(HWND window, const wchar_t *name);
