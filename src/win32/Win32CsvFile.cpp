// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32CsvFile.h"

#include "DiskFiles.h"
#include "WideText.h"

bool Win32CsvFile::create(const std::string &path, std::string &error)
{
    discard();
    m_path = toWide(path);
    m_file = DiskFiles::createBeside(m_path, m_newPath);
    if (!m_file.valid()) {
        error = systemMessage(GetLastError());
        m_newPath.clear();
        return false;
    }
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
    if (!m_newPath.empty()) {
        DeleteFileW(m_newPath.c_str()); // one that stays is a new file that no one reads
        m_newPath.clear();
    }
}
