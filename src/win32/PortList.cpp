// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortList.h"

#include "ErrorText.h"
#include "SystemHandles.h"
#include "WideText.h"
#include "WindowTexts.h"

#include <algorithm>
#include <devguid.h>
#include <memory>
#include <setupapi.h>
#include <type_traits>

namespace {
// The text of a REG_SZ or REG_EXPAND_SZ value's data, which need not end
// in a NUL.
std::wstring textOf(const std::vector<wchar_t> &data, DWORD bytes)
{
    std::wstring text(data.data(), bytes / sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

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
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &bytes) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return textOf(data, bytes);
}

// The friendly names ("USB Serial Port (COM3)") of the ports that the
// device manager knows, by port name. Whatever it does not know is simply
// not there.
std::vector<std::pair<std::wstring, std::wstring>> friendlyNames()
{
    std::vector<std::pair<std::wstring, std::wstring>> names;
    const HDEVINFO found = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (found == INVALID_HANDLE_VALUE)
        return names;
    const DeviceInfoSet devices(found);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices.get(), index, &device); ++index) {
        const HKEY opened = SetupDiOpenDevRegKey(devices.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (opened == INVALID_HANDLE_VALUE)
            continue;
        const RegistryKey key(opened);
        const std::wstring port = stringValue(key.get(), L"PortName");
        DWORD type = 0;
        DWORD bytes = 0;
        SetupDiGetDeviceRegistryPropertyW(devices.get(), &device, SPDRP_FRIENDLYNAME, &type, nullptr, 0, &bytes);
        if (port.empty() || bytes == 0)
            continue;
        std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
        if (!SetupDiGetDeviceRegistryPropertyW(devices.get(), &device, SPDRP_FRIENDLYNAME, &type,
                                               reinterpret_cast<BYTE *>(data.data()), bytes, nullptr)
            || type != REG_SZ)
            continue;
        names.emplace_back(port, textOf(data, bytes));
    }
    return names;
}
}

bool PortList::sortsBefore(const std::wstring &a, const std::wstring &b)
{
    return CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), int(a.size()), b.c_str(),
                           int(b.size()), nullptr, nullptr, 0)
        == CSTR_LESS_THAN;
}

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

    const auto friendly = friendlyNames();
    for (const std::wstring &port : names) {
        std::wstring description;
        for (const auto &entry : friendly)
            if (sameName(entry.first, port))
                description = entry.second;
        m_ports.emplace_back(toUtf8(port), toUtf8(description));
    }
    return true;
}
