// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the settings file lives on this system.
class SettingsLocation
{
public:
    // Beside the executable, or, for the executable that runs from
    // installedBinDir (the folder it was installed to, where it could not
    // write), in the user's configuration folder.
    static QString filePath(const QString &installedBinDir = QString());
};
