// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "FileStore.h"

#include <optional>
#include <string>
#include <utility>

// The port name and speed, kept from one run to the next in the settings
// file: section "Serial", keys "Com" and "BaudRate"; and whether a lost port
// is waited for (key "Reconnect", "1" or "0"), which is written only once
// the user turned it on, so that a file never touched by it stays as it
// was. Where the file lives is the front-end's to say.
struct LinkSettings
{
    static constexpr const char *FileName = "Dvojstopa.ini";
    // The folder of the file under the user's configuration folder (Linux)
    // or roaming application data (Windows), for a program that cannot keep
    // it beside itself; the journal of an in-place save lives there too.
    static constexpr const char *ConfigFolder = "Dvojstopa";
    static constexpr const char *DefaultPort = "COM1";
    static constexpr BaudRate DefaultBaudRate = BaudRate::Baud19200;

    LinkSettings() = default;
    LinkSettings(std::string portName, BaudRate rate, std::optional<bool> reconnectChoice = std::nullopt)
        : port(std::move(portName))
        , baudRate(rate)
        , reconnect(reconnectChoice)
    {
    }

    std::string port = DefaultPort; // UTF-8
    BaudRate baudRate = DefaultBaudRate;
    // None while the file has no such key and the user never chose it.
    std::optional<bool> reconnect;

    // The settings in the file at path. A missing file or key gives the
    // default, a speed text that names no speed 9600, a reconnect other
    // than "1" off. Never fails.
    static LinkSettings read(FileStore &store, const std::string &path);

    // Writes the port and then the speed, then the reconnect when it has a
    // value, into the file at path, keeping
    // everything else it holds. On failure the file is as it was, and
    // errorString, when given, says "Unable to write to <path>".
    bool write(FileStore &store, const std::string &path, std::string *errorString = nullptr) const;
};
