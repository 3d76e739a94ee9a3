// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "FileStore.h"

#include <string>

// The port name and speed, kept from one run to the next in the settings
// file: section "Serial", keys "Com" and "BaudRate". Where the file lives is
// the front-end's to say.
struct LinkSettings
{
    static constexpr const char *FileName = "Dvojstopa.ini";
    // The folder of the file under the user's configuration folder (Linux)
    // or roaming application data (Windows), for a program that cannot keep
    // it beside itself; the journal of an in-place save lives there too.
    static constexpr const char *ConfigFolder = "Dvojstopa";
    static constexpr const char *DefaultPort = "COM1";
    static constexpr BaudRate DefaultBaudRate = BaudRate::Baud19200;

    std::string port = DefaultPort; // UTF-8
    BaudRate baudRate = DefaultBaudRate;

    // The settings in the file at path. A missing file or key gives the
    // default, a speed text that names no speed 9600. Never fails.
    static LinkSettings read(FileStore &store, const std::string &path);

    // Writes the port and then the speed into the file at path, keeping
    // everything else it holds. On failure the file is as it was, and
    // errorString, when given, says "Unable to write to <path>".
    bool write(FileStore &store, const std::string &path, std::string *errorString = nullptr) const;
};
