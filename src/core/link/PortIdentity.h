// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListedPort.h"

#include <string>
#include <vector>

// What tells one serial device from another when a port comes back after
// it went away: the same adapter, not only the same name. A USB device with
// a serial number is known by its vendor, product and serial number,
// wherever it is plugged in; failing those, a device by where it sits
// (ListedPort::location: its place on the bus, or on Windows its device
// instance); failing that, by the port's name alone.
struct PortIdentity
{
    enum class Kind { Name, Location, Usb };

    Kind kind = Kind::Name;
    std::string value;

    // The identity of a port as the system lists it.
    static PortIdentity of(const ListedPort &port);
    // The identity of a port the system does not list: its name.
    static PortIdentity ofName(const std::string &name);

    bool operator==(const PortIdentity &other) const { return kind == other.kind && value == other.value; }
    bool operator!=(const PortIdentity &other) const { return !(*this == other); }
};

// The entry of ports that names port: the one of the same name, or failing
// that the first whose name differs from it only in the letter case of
// ASCII letters (as the port selector matches); null when none.
const ListedPort *findListedPort(const std::vector<ListedPort> &ports, const std::string &port);
