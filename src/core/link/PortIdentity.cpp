// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortIdentity.h"

#include <cstdio>

namespace {
// Gives a listed port the most specific identity its details allow, and looks a port up in a
// listing by its name.
char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowered(a[i]) != lowered(b[i]))
            return false;
    }
    return true;
}
}

PortIdentity PortIdentity::of(const ListedPort &port)
{
    if (port.usbId && !port.serialNumber.empty()) {
        // sizeof counts the literal's closing NUL, so both ids and their colons fit: vendor 0x0403
        // and product 0x6001 give "0403:6001:".
        char ids[sizeof "ffff:ffff:"];
        std::snprintf(ids, sizeof ids, "%04x:%04x:", unsigned(port.usbId->vendor), unsigned(port.usbId->product));
        return {Kind::Usb, ids + port.serialNumber};
    }
    if (!port.location.empty())
        return {Kind::Location, port.location};
    return ofName(port.name);
}

PortIdentity PortIdentity::ofName(const std::string &name)
{
    return {Kind::Name, name};
}

const ListedPort *findListedPort(const std::vector<ListedPort> &ports, const std::string &port)
{
    for (const ListedPort &listed : ports) {
        if (listed.name == port)
            return &listed;
    }
    // A second pass, so that an exact match later in the list wins over an earlier entry that
    // differs in case.
    for (const ListedPort &listed : ports) {
        if (equalIgnoringCase(listed.name, port))
            return &listed;
    }
    return nullptr;
}
