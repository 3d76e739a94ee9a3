// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortList.h"

#include "ErrorText.h"
#include "SystemHandles.h"
#include "WideText.h"
#include "WindowTexts.h"

#include <algorithm>
#include <cfgmgr32.h>
#include <devguid.h>
#include <memory>
#include <setupapi.h>
#include <type_traits>

namespace {
// The text of a REG_SZ or REG_EXPAND_SZ value's data, which need not end
// in a NUL.
std::wstring textOf(const std::vector<wchar_t> &data, DWORD bytes)
{
    // The size is in bytes, so it is halved into characters and an odd last byte is dropped. For
    // "COM3" stored with its NUL, 10 bytes give 5 characters, and the cut below leaves 4.
    std::wstring text(data.data(), bytes / sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

// Ordinal comparison that ignores case, so "com3" matches "COM3" whatever the user's locale.
// Sorting uses the locale instead, in sortsBefore().
bool sameName(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

struct DeviceInfoRelease
{
    void operator()(HDEVINFO set) const { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceInfoRelease>;

// A string value of an open key; empty when it has none.
std::wstring stringValue(HKEY key, const wchar_t *name)
{
    DWORD type = 0;
    DWORD bytes = 0;
    // With no buffer the call reports only the type and the size in bytes. Any type but REG_SZ
    // counts as no value.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // The extra element makes room for an odd last byte and keeps the buffer non-null when the
    // value is empty.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
    // Here bytes goes in as the room available and comes back as the size read. A value that has
    // grown since the first call fails and gives an empty string.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &bytes) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return textOf(data, bytes);
}

// A device of the ports class that the device manager knows: its port's
// name, its friendly name ("USB Serial Port (COM3)") and its device instance
// id ("FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"), which stays the device's
// wherever it is plugged in when it has a serial number, and names its place
// otherwise. Whatever the device manager does not know is empty.
struct PortDevice
{
    std::wstring port;
    std::wstring friendlyName;
    std::wstring instanceId;
};

std::wstring friendlyName(HDEVINFO devices, SP_DEVINFO_DATA &device)
{
    DWORD type = 0;
    DWORD bytes = 0;
    if (SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, &type, nullptr, 0, &bytes)
        || GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0)
        return {};
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, &type,
                                           reinterpret_cast<BYTE *>(data.data()), bytes, nullptr)
        || type != REG_SZ)
        return {};
    return textOf(data, bytes);
}

std::wstring instanceId(HDEVINFO devices, SP_DEVINFO_DATA &device)
{
    std::vector<wchar_t> id(MAX_DEVICE_ID_LEN + 1);
    DWORD needed = 0;
    if (!SetupDiGetDeviceInstanceIdW(devices, &device, id.data(), DWORD(id.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
            return {};
        id.resize(needed + 1);
        if (!SetupDiGetDeviceInstanceIdW(devices, &device, id.data(), DWORD(id.size()), nullptr))
            return {};
    }
    id.back() = L'\0';
    return id.data();
}

std::vector<PortDevice> portDevices()
{
    std::vector<PortDevice> found;
    const HDEVINFO present = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (present == INVALID_HANDLE_VALUE)
        return found;
    const DeviceInfoSet devices(present);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // The enumeration ends with ERROR_NO_MORE_ITEMS, or with a failure that
    // leaves the devices found so far.
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices.get(), index, &device); ++index) {
        const HKEY opened = SetupDiOpenDevRegKey(devices.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (opened == INVALID_HANDLE_VALUE)
            continue;
        const RegistryKey key(opened);
        std::wstring port = stringValue(key.get(), L"PortName");
        if (port.empty())
            continue;
        found.push_back({std::move(port), friendlyName(devices.get(), device), instanceId(devices.get(), device)});
    }
    return found;
}
}

bool PortList::sortsBefore(const std::wstring &a, const std::wstring &b)
{
    return CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), int(a.size()), b.c_str(),
                           int(b.size()), nullptr, nullptr, 0)
        == CSTR_LESS_THAN;
}

// Drops any ports gathered so far, so a failed read leaves an empty list with its error. Returns
// false so that read() can pass it straight on.
bool PortList::fail(LONG code)
{
    m_ports.clear();
    m_errorString = errorWithCode(WindowTexts::RegistryFailed, code);
    return false;
}

bool PortList::read(HKEY root, const wchar_t *subKey)
{
    m_ports.clear();
    m_errorString.clear();

    HKEY opened = nullptr;
    const LONG openResult = RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &opened);
    if (openResult == ERROR_FILE_NOT_FOUND)
        return true; // no serial port at all
    if (openResult != ERROR_SUCCESS)
        return fail(openResult);
    const RegistryKey key(opened);

    DWORD nameLength = 0;
    DWORD dataBytes = 0;
    const LONG infoResult = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, &nameLength, &dataBytes, nullptr, nullptr);
    if (infoResult != ERROR_SUCCESS)
        return fail(infoResult);
    std::vector<wchar_t> name(nameLength + 1);
    std::vector<wchar_t> data(dataBytes / sizeof(wchar_t) + 1);

    std::vector<std::wstring> names;
    for (DWORD index = 0;;) {
        DWORD nameSize = DWORD(name.size());
        DWORD type = 0;
        DWORD bytes = DWORD(data.size() * sizeof(wchar_t));
        const LONG result = RegEnumValueW(key.get(), index, name.data(), &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE *>(data.data()), &bytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_MORE_DATA) {
            // A driver added a longer value since the sizes were taken.
            name.resize(name.size() * 2 + 64);
            data.resize(data.size() * 2 + 64);
            continue;
        }
        if (result != ERROR_SUCCESS)
            return fail(result);
        // A value that holds no text names no port.
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            names.push_back(textOf(data, bytes));
        ++index;
    }
    std::stable_sort(names.begin(), names.end(), &PortList::sortsBefore);

    const std::vector<PortDevice> devices = portDevices();
    for (const std::wstring &port : names) {
        ListedPort &listed = m_ports.emplace_back(toUtf8(port));
        for (const PortDevice &device : devices) {
            if (sameName(device.port, port)) {
                listed.description = toUtf8(device.friendlyName);
                listed.location = toUtf8(device.instanceId);
            }
        }
    }
    return true;
}
