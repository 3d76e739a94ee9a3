// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32RecordingFile.h"

#include "DiskFiles.h"
#include "WideText.h"

bool Win32RecordingFile::create(const std::string &path, std::string &error)
{
    // Others may read it while it grows: a recording under way can be
    // opened.
    m_file = KernelHandle(CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file.valid()) {
        error = systemMessage(GetLastError());
        return false;
    }
    return true;
}

bool Win32RecordingFile::append(const uint8_t *data, size_t size, std::string &error)
{
    return DiskFiles::append(m_file, data, size, error);
}

bool Win32RecordingFile::finish(std::string &error)
{
    if (!m_file.valid()) {
        error = systemMessage(ERROR_INVALID_HANDLE);
        return false;
    }
    // Closed whether the flush worked or not; the first failure is the one
    // told.
    const bool flushed = FlushFileBuffers(m_file.get()) != 0;
    const DWORD flushCode = flushed ? 0 : GetLastError();
    const bool closed = m_file.reset();
    if (!flushed || !closed) {
        error = systemMessage(flushed ? GetLastError() : flushCode);
        return false;
    }
    return true;
}
