// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"

#include <QString>

// The port name and speed, kept from one run to the next in the settings
// file: section "Serial", keys "Com" and "BaudRate".
struct LinkSettings
{
    static constexpr const char *FileName = "Dvojstopa.ini";
    // The folder of the file, under the user's configuration folder, for an
    // installed program.
    static constexpr const char *ConfigFolder = "Dvojstopa";
    static constexpr const char *DefaultPort = "COM1";
    static constexpr BaudRate DefaultBaudRate = BaudRate::Baud19200;

    QString port = QLatin1String(DefaultPort);
    BaudRate baudRate = DefaultBaudRate;

    // The settings file: beside the executable, or, for the executable that
    // runs from installedBinDir (the folder it was installed to, where it
    // could not write), in the user's configuration folder.
    static QString defaultPath(const QString &installedBinDir = QString());

    // The settings in the file at path. A missing file or key gives the
    // default, a speed text that names no speed 9600. Never fails.
    static LinkSettings read(const QString &path);

    // Writes the port and then the speed into the file at path, keeping
    // everything else it holds. On failure the file is as it was, and
    // errorString, when given, says "Unable to write to <file>".
    bool write(const QString &path, QString *errorString = nullptr) const;
};
