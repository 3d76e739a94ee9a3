// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsLocation.h"

#include "LinkSettings.h"
#include "SystemHandles.h"
#include "WideText.h"

#include <shlobj.h>
#include <windows.h>

namespace {
// Joins a folder and a name with one separator between them.
std::string joined(std::string folder, const std::string &name)
{
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder.push_back('\\');
    return folder + name;
}
}

std::string SettingsLocation::programFolder()
{
    // The path may be longer than MAX_PATH; a full buffer means it was cut.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return {};
    path.resize(separator);
    return toUtf8(path);
}

std::string SettingsLocation::roamingAppData()
{
    PWSTR found = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &found);
    const TaskMemory<wchar_t> path(found); // released even when the call failed
    if (FAILED(result) || !path)
        return {};
    return toUtf8(path.get());
}

bool SettingsLocation::folderTakesNewFiles(const std::string &folder)
{
    // A file that goes when its handle is closed, under a name that nothing
    // else uses: made, so the folder takes new files, and deleted with it.
    const std::wstring probe = toWide(joined(folder, ".Dvojstopa-") + std::to_string(GetCurrentProcessId())
                                      + "-" + std::to_string(GetTickCount64()) + ".probe");
    const KernelHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr));
    return file.valid();
}

std::string SettingsLocation::filePathFor(const std::string &programFolder, const std::string &fileName)
{
    if (!programFolder.empty()) {
        // A file that is there is used, and saved in place where the folder
        // takes no new file.
        const std::string beside = joined(programFolder, fileName);
        const DWORD attributes = GetFileAttributesW(toWide(beside).c_str());
        const bool isFile = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (isFile || folderTakesNewFiles(programFolder))
            return beside;
    }
    const std::string appData = roamingAppData();
    if (appData.empty())
        return programFolder.empty() ? std::string() : joined(programFolder, fileName);
    return joined(joined(appData, LinkSettings::ConfigFolder), fileName);
}

std::string SettingsLocation::filePath(const std::string &fileName)
{
    return filePathFor(programFolder(), fileName);
}
