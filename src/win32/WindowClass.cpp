// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowClass.h"

// Looks the class up by instance and name before registering; losing a race to another thread
// still counts as success.
bool registerWindowClass(const WNDCLASSEXW &windowClass)
{
    WNDCLASSEXW registered{};
    registered.cbSize = sizeof registered;
    if (GetClassInfoExW(windowClass.hInstance, windowClass.lpszClassName, &registered))
        return true;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
