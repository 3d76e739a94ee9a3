// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkSettings.h"

#include "IniFile.h"

namespace {
// Carries the settings between a LinkSettings and the INI file through an IniFile built for each
// call, so a read takes the file as it is then and a write gathers its edits in memory for one
// save.
constexpr const char *Section = "Serial";
constexpr const char *PortKey = "Com";
constexpr const char *BaudRateKey = "BaudRate";
constexpr const char *ReconnectKey = "Reconnect";
constexpr const char *On = "1";
constexpr const char *Off = "0";
}

LinkSettings LinkSettings::read(FileStore &store, const std::string &path)
{
    const IniFile ini(store, path);
    LinkSettings settings;
    settings.port = ini.value(Section, PortKey, settings.port);
    settings.baudRate = baudRateFromText(ini.value(Section, BaudRateKey, baudRateToText(settings.baudRate)));
    // A missing key and an empty value are told apart by two defaults.
    const std::string reconnect = ini.value(Section, ReconnectKey, On);
    // With no key the two reads give "1" and "0", and reconnect stays unset. An empty value gives
    // "" and a stored "0" gives "0" at the first read, so both set it to false.
    if (reconnect != On || ini.value(Section, ReconnectKey, Off) != Off)
        settings.reconnect = reconnect == On;
    return settings;
}

bool LinkSettings::write(FileStore &store, const std::string &path, std::string *errorString) const
{
    IniFile ini(store, path);
    ini.setValue(Section, PortKey, port);
    ini.setValue(Section, BaudRateKey, baudRateToText(baudRate));
    if (reconnect)
        ini.setValue(Section, ReconnectKey, *reconnect ? On : Off);
    if (ini.save())
        return true;
    if (errorString)
        *errorString = ini.errorString();
    return false;
}
