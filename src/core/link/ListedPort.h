// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A serial port as the system lists it for the user to pick.
struct ListedPort
{
    // The name by which the serial link opens the port (UTF-8).
    std::string name;
    // What else the system knows of the port, for a tooltip: lines of text
    // joined by '\n', or empty.
    std::string description;
};
