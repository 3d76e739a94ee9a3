// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortList.h"
#include "PtyPeer.h"

#include <algorithm>
#include <cwchar>
#include <doctest/doctest.h>
#include <string>
#include <vector>

namespace {
// Checks how PortList reads, sorts and reports serial ports, against the real registry. One test
// reads the system's list and looks for the port that PtyPeer uses; others fill a key of the
// current user through PortsKey and read that instead. The failure and the order of two names are
// tested without the fixture.
constexpr const wchar_t *TestKey = L"Software\\Dvojstopa tests";
// Must stay below TestKey, because PortsKey cleans up by deleting that key with its whole tree.
constexpr const wchar_t *TestPortsKey = L"Software\\Dvojstopa tests\\SERIALCOMM";

// Keeps the order and the duplicates of the list, as the tests check both.
std::vector<std::string> namesOf(const PortList &list)
{
    std::vector<std::string> names;
    for (const ListedPort &port : list.ports())
        names.push_back(port.name);
    return names;
}

// A key of the current user's that lists ports as the system's key does,
// gone after the test.
struct PortsKey
{
    HKEY key = nullptr;

    PortsKey()
    {
        // Clears what an interrupted run may have left; usually there is nothing, so the result is
        // ignored.
        RegDeleteTreeW(HKEY_CURRENT_USER, TestKey);
        REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, TestPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr)
                == ERROR_SUCCESS);
    }
    ~PortsKey()
    {
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, TestKey);
    }

    void add(const std::wstring &name, const std::wstring &port)
    {
        // The size is in bytes and includes the closing zero: "COM2" gives (4 + 1) * 2 = 10.
        REQUIRE(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(port.c_str()),
                               DWORD((port.size() + 1) * sizeof(wchar_t)))
                == ERROR_SUCCESS);
    }
};
}

TEST_SUITE("port list")
{
    TEST_CASE("the port that Wine maps is listed")
    {
        PortList list;
        REQUIRE(list.read());
        CHECK(list.errorString().empty());
        const std::vector<std::string> names = namesOf(list);
        for (const ListedPort &port : list.ports())
            MESSAGE("port ", port.name, " (", port.description, ") at ", port.location);
        // Asked first, so that an unset name ends the test with a clear cause and not with a wrong
        // count.
        REQUIRE_FALSE(PtyPeer::portName().empty());
        CHECK(std::count(names.begin(), names.end(), PtyPeer::portName()) == 1);
    }

    TEST_CASE_FIXTURE(PortsKey, "the values' data, sorted as the locale sorts without letter case, equal names kept")
    {
        add(L"\\Device\\Serial1", L"COM2");
        add(L"\\Device\\VCP0", L"COM10");
        add(L"\\Device\\Serial0", L"COM1");
        add(L"\\Device\\Other", L"com3");
        add(L"\\Device\\Again", L"COM2");
        add(L"\\Device\\Serial3", L"COM4");
        const DWORD number = 5;
        // A value that is not a string must be passed over, neither listed nor taken as an error.
        REQUIRE(RegSetValueExW(key, L"NotAPort", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number)
                == ERROR_SUCCESS);
        PortList list;
        REQUIRE(list.read(HKEY_CURRENT_USER, TestPortsKey));
        // Compared character by character, not by number: "COM10" stands before "COM2" because 1
        // comes before 2.
        CHECK(namesOf(list) == std::vector<std::string>{"COM1", "COM10", "COM2", "COM2", "com3", "COM4"});
    }

    TEST_CASE_FIXTURE(PortsKey, "a key without values is an empty list")
    {
        PortList list;
        CHECK(list.read(HKEY_CURRENT_USER, TestPortsKey));
        CHECK(list.ports().empty());
    }

    TEST_CASE("a machine without the key has no ports and no error; another failure is a registry error")
    {
        PortList list;
        CHECK(list.read(HKEY_CURRENT_USER, L"Software\\Dvojstopa tests\\none"));
        CHECK(list.ports().empty());
        CHECK(list.errorString().empty());

        // A made-up handle stands for a failure other than a missing key; the system answers with
        // code 6, invalid handle.
        CHECK_FALSE(list.read(reinterpret_cast<HKEY>(uintptr_t(0x1234)), PortList::PortsKey));
        CHECK(list.errorString() == "Nelze precist seznam seriovych portu z registru (win error code: 6)");
        CHECK(list.ports().empty());
    }

    TEST_CASE("order of two names")
    {
        struct Case
        {
            const wchar_t *a;
            const wchar_t *b;
            bool before;
        };
        // Names that differ only in case give false both ways, the strict order that std::sort
        // needs.
        const Case cases[] = {
            {L"COM1", L"COM10", true}, {L"COM10", L"COM2", true}, {L"COM2", L"COM10", false},
            {L"com1", L"COM1", false}, {L"COM1", L"com1", false}, {L"COM9", L"com10", false},
        };
        for (const Case &c : cases) {
            CAPTURE(std::string(c.a, c.a + wcslen(c.a)));
            CAPTURE(std::string(c.b, c.b + wcslen(c.b)));
            CHECK(PortList::sortsBefore(c.a, c.b) == c.before);
        }
    }
}
