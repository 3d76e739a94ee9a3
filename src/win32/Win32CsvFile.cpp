// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32CsvFile.h"

#include "DiskFiles.h"
#include "WideText.h"
#include "WindowTexts.h"

namespace {
// The longest path that the system gives, in characters.
constexpr DWORD LongestPath = 32768;

// The file that a save to path writes: path itself when nothing is there,
// else the file that it leads to through symbolic links, as the system
// names the file opened there. False, with error saying why, for what is
// not to be written over.
bool targetOf(const std::wstring &path, std::wstring &target, std::string &error)
{
    const KernelHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            error = systemMessage(code);
            return false;
        }
        // Nothing to open: a new file, unless a link that leads nowhere
        // stands there.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            error = WindowTexts::NotRegularFile;
            return false;
        }
        target = path;
        return true;
    }
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!DiskFiles::onDisk(file.get(), code)) {
        error = WindowTexts::NotRegularFile;
        return false;
    }
    if (!GetFileInformationByHandle(file.get(), &information)) {
        error = systemMessage(GetLastError());
        return false;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = WindowTexts::NotRegularFile;
        return false;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        error = WindowTexts::ReadOnlyFile;
        return false;
    }
    std::wstring final(LongestPath, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), final.data(), LongestPath, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= LongestPath) {
        target = path; // where the system cannot name it: the path as chosen
        return true;
    }
    final.resize(length);
    target = final;
    return true;
}

// Marks the open file to go when its last handle closes, or takes the
// mark back; false, with the system's code in GetLastError(), when the file
// system refused.
bool setDeletedWithHandle(HANDLE file, bool deleted)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}
}

bool Win32CsvFile::create(const std::string &path, std::string &error)
{
    discard();
    if (!targetOf(toWide(path), m_path, error))
        return false;
    DiskFiles::removeLeftovers(m_path);
    m_file = DiskFiles::createBeside(m_path, m_newPath, DELETE);
    if (!m_file.valid()) {
        error = systemMessage(GetLastError());
        m_newPath.clear();
        return false;
    }
    // Without the mark a killed save leaves the file, which the next save
    // removes.
    m_deletePending = setDeletedWithHandle(m_file.get(), true);
    return true;
}

bool Win32CsvFile::append(const char *data, size_t size, std::string &error)
{
    return DiskFiles::append(m_file, data, size, error);
}

bool Win32CsvFile::commit(std::string &error)
{
    if (!m_file.valid()) {
        error = systemMessage(ERROR_INVALID_HANDLE);
        return false;
    }
    if (m_deletePending) {
        if (!setDeletedWithHandle(m_file.get(), false)) {
            error = systemMessage(GetLastError());
            return false;
        }
        m_deletePending = false;
    }
    if (!FlushFileBuffers(m_file.get()) || !m_file.reset()
        || !MoveFileExW(m_newPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = systemMessage(GetLastError());
        return false;
    }
    m_newPath.clear(); // it is the chosen file now
    return true;
}

void Win32CsvFile::discard()
{
    m_file.reset(); // what it gives back changes nothing: the file goes
    m_deletePending = false;
    if (!m_newPath.empty()) {
        DeleteFileW(m_newPath.c_str()); // one that stays is a new file that no one reads; gone already when it was marked
        m_newPath.clear();
    }
}
