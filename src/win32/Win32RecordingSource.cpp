// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32RecordingSource.h"

#include "DiskFiles.h"
#include "WideText.h"
#include "WindowTexts.h"

#include <algorithm>

// Opens a recording and reads byte ranges of it. open() must succeed before read(): it turns away
// missing paths, folders and whatever is not on a disk, then keeps the handle and the length found
// at that moment. read() does not check against that length.
bool Win32RecordingSource::open(const std::string &path, std::string &error)
{
    const std::wstring widePath = toWide(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    m_missing = false;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        m_missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error = systemMessage(code);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = WindowTexts::NotRegularFile;
        return false;
    }
    // Without FILE_SHARE_WRITE this would fail with a sharing violation while a writer still has
    // the file open.
    m_file = KernelHandle(CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!m_file.valid()) {
        error = systemMessage(GetLastError());
        return false;
    }
    DWORD code = 0;
    if (!DiskFiles::onDisk(m_file.get(), code)) {
        m_file.reset();
        error = WindowTexts::NotRegularFile;
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file.get(), &size)) {
        // The code is fetched before reset(), since closing the handle may change it.
        error = systemMessage(GetLastError());
        m_file.reset();
        return false;
    }
    m_size = size.QuadPart;
    return true;
}

// Fills all of size or returns false, when out may already hold the first chunks; a size of 0
// succeeds without a read.
bool Win32RecordingSource::read(int64_t offset, uint8_t *out, size_t size, std::string &error)
{
    while (size > 0) {
        // At the offset given, whatever the handle's position.
        OVERLAPPED at{};
        // Offset 4294967301 (2^32 + 5) splits into Offset 5 and OffsetHigh 1.
        at.Offset = DWORD(uint64_t(offset));
        at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
        const DWORD chunk = DWORD(std::min<size_t>(size, DiskFiles::ChunkBytes));
        DWORD got = 0;
        if (!ReadFile(m_file.get(), out, chunk, &got, &at)) {
            error = systemMessage(GetLastError());
            return false;
        }
        if (got == 0) {
            // The file is shorter than it was.
            error = systemMessage(ERROR_HANDLE_EOF);
            return false;
        }
        out += got;
        offset += got;
        size -= got;
    }
    return true;
}
