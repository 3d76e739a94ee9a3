// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListedPort.h"

#include <vector>

// The serial ports of this system.
namespace PortList {
// Every serial port the system knows now, by the name the serial device
// opens, with what the system knows of it: description, manufacturer,
// serial number, USB vendor and product ids.
std::vector<ListedPort> list();
}
