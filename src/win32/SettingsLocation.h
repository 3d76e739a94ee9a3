// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Where the settings file lives on Windows. Paths are UTF-8.
class SettingsLocation
{
public:
    // fileName beside the executable, whenever a file of that name is there
    // or the folder takes new files; otherwise (a program unpacked into
    // Program Files) in "%APPDATA%\Dvojstopa". Empty when neither folder
    // can be found.
    static std::string filePath(const std::string &fileName);
    // The same for an executable in programFolder.
    static std::string filePathFor(const std::string &programFolder, const std::string &fileName);

    // The folder of the running executable, without a separator at its end.
    static std::string programFolder();
    // The user's roaming application data folder ("%APPDATA%").
    static std::string roamingAppData();
    // True when folder takes a new file: one is made there and deleted.
    static bool folderTakesNewFiles(const std::string &folder);
};
