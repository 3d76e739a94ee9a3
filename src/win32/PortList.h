// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListedPort.h"

#include <string>
#include <vector>
#include <windows.h>

// The serial ports that Windows knows: the data of the values under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, one port name each
// (the value names are the drivers' and not shown), sorted as the user's
// locale sorts text without regard to letter case, so that COM1, COM2 and
// COM10 read COM1, COM10, COM2; equal names stay separate entries. A
// machine without serial ports has no such key: its list is empty, and that
// is no error. Each port's description is the device's friendly name, or
// empty, its location (ListedPort::location) the device instance id, or
// empty when the device manager knows no device of the port. Texts are UTF-8.
class PortList
{
public:
    static constexpr const wchar_t *PortsKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

    // Reads the list anew from the values under root\subKey and looks up
    // the ports' friendly names. False when the registry failed, with
    // errorString() (errorWithCode, the registry's step) and an empty list.
    bool read(HKEY root = HKEY_LOCAL_MACHINE, const wchar_t *subKey = PortsKey);

    const std::vector<ListedPort> &ports() const { return m_ports; }
    const std::string &errorString() const { return m_errorString; }

    // True when a sorts before b in the list.
    static bool sortsBefore(const std::wstring &a, const std::wstring &b);

private:
    bool fail(LONG code);

    std::vector<ListedPort> m_ports;
    std::string m_errorString;
};
