// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32FileStore.h"

#include "SystemHandles.h"
#include "WideText.h"

#include <algorithm>
#include <windows.h>

namespace {
// The most one WriteFile or ReadFile is asked to move.
constexpr DWORD ChunkBytes = 1 << 20;

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The folder part of path, without its last separator; empty for a bare
// file name.
std::wstring folderOf(const std::wstring &path)
{
    const auto last = std::find_if(path.rbegin(), path.rend(), isSeparator);
    if (last == path.rend())
        return {};
    std::wstring folder(path.begin(), last.base() - 1);
    // The root of a drive keeps its separator: "C:\", not "C:".
    if (folder.empty() || (folder.size() == 2 && folder[1] == L':'))
        folder.push_back(L'\\');
    return folder;
}

// Makes folder and every missing folder above it; true when it is there.
bool makeFolder(const std::wstring &folder)
{
    if (folder.empty())
        return true;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    const DWORD missing = GetLastError();
    if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND)
        return false;
    const std::wstring parent = folderOf(folder);
    if (parent != folder && !makeFolder(parent))
        return false;
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Writes all of bytes at the handle's position, every write checked.
bool writeAll(HANDLE file, const char *bytes, size_t size)
{
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<size_t>(size, ChunkBytes));
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool seek(HANDLE file, ULONGLONG position)
{
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(position);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// What is at path; for anything but a file, code says why it is unusable.
enum class Found { Nothing, File, Other };
Found whatIsAt(const std::wstring &path, DWORD &code)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Found::Nothing : Found::Other;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        code = ERROR_DIRECTORY;
        return Found::Other;
    }
    return Found::File;
}

// True when the open handle is a file on a disk, not a device.
bool onDisk(HANDLE file, DWORD &code)
{
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_DISK)
        return true;
    code = type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR ? GetLastError() : ERROR_BAD_FILE_TYPE;
    return false;
}

// True when the file at path is a file on a disk, not a device that a
// name such as NUL or COM1 stands for.
bool isOnDisk(const std::wstring &path, DWORD &code)
{
    const KernelHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        code = GetLastError();
        return false;
    }
    return onDisk(file.get(), code);
}

// Writes the existing file at path in place: room for all of bytes is taken
// first, by writing zeros past the old end (a larger end of file alone may
// be sparse and reserve nothing), so that a full disk fails before a byte
// of the old content changes; the file is cut to the new length only after
// the whole new content stands.
bool writeInPlace(const std::wstring &path, const std::string &bytes, DWORD &code)
{
    KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        code = GetLastError();
        return false;
    }
    if (!onDisk(file.get(), code))
        return false;
    LARGE_INTEGER oldSize;
    if (!GetFileSizeEx(file.get(), &oldSize)) {
        code = GetLastError();
        return false;
    }
    const ULONGLONG oldBytes = ULONGLONG(oldSize.QuadPart);
    const ULONGLONG newBytes = bytes.size();
    if (newBytes > oldBytes) {
        const std::string zeros(size_t(std::min<ULONGLONG>(newBytes - oldBytes, ChunkBytes)), '\0');
        bool reserved = seek(file.get(), oldBytes);
        for (ULONGLONG left = newBytes - oldBytes; reserved && left > 0;) {
            const size_t chunk = size_t(std::min<ULONGLONG>(left, zeros.size()));
            reserved = writeAll(file.get(), zeros.data(), chunk);
            left -= chunk;
        }
        reserved = reserved && FlushFileBuffers(file.get());
        if (!reserved) {
            code = GetLastError();
            // Back to the old length; the old content was not touched.
            if (seek(file.get(), oldBytes))
                SetEndOfFile(file.get());
            return false;
        }
    }
    if (!seek(file.get(), 0) || !writeAll(file.get(), bytes.data(), bytes.size())
        || (newBytes < oldBytes && !SetEndOfFile(file.get())) || !FlushFileBuffers(file.get())
        || !file.reset()) {
        code = GetLastError();
        return false;
    }
    return true;
}

// A name for a new file beside path that nothing uses yet: path
// ".new-<process>-<n>". CREATE_NEW makes sure it is new.
std::wstring sideName(const std::wstring &path, unsigned attempt)
{
    return path + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
}
}

bool Win32FileStore::fail(unsigned long code)
{
    m_errorCode = int(code);
    return false;
}

FileStore::ReadResult Win32FileStore::read(const std::string &path, std::string &bytes)
{
    const std::wstring widePath = toWide(path);
    DWORD code = 0;
    switch (whatIsAt(widePath, code)) {
    case Found::Nothing:
        return ReadResult::Missing;
    case Found::Other:
        fail(code);
        return ReadResult::Unusable;
    case Found::File:
        break;
    }
    const KernelHandle file(CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return ReadResult::Missing; // gone since it was looked at
        fail(code);
        return ReadResult::Unusable;
    }
    // A device name (NUL, COM1) passes for a file until it is open.
    if (!onDisk(file.get(), code)) {
        fail(code);
        return ReadResult::Unusable;
    }
    std::string content;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && ULONGLONG(size.QuadPart) < content.max_size())
        content.reserve(size_t(size.QuadPart));
    // To the end as it is now, whatever the size said.
    std::string chunk(ChunkBytes, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk.data(), ChunkBytes, &got, nullptr)) {
            fail(GetLastError());
            return ReadResult::Unusable;
        }
        if (got == 0)
            break;
        content.append(chunk.data(), got);
    }
    bytes = std::move(content);
    return ReadResult::Read;
}

bool Win32FileStore::write(const std::string &path, const std::string &bytes)
{
    const std::wstring widePath = toWide(path);
    if (widePath.empty())
        return fail(ERROR_INVALID_NAME);
    DWORD code = 0;
    const Found found = whatIsAt(widePath, code);
    if (found == Found::Other || (found == Found::File && !isOnDisk(widePath, code)))
        return fail(code); // never written over
    code = 0;
    if (!makeFolder(folderOf(widePath)))
        return fail(GetLastError());

    // Written beside the old file and moved over it, so that a failure at
    // any point leaves the old file as it was.
    std::wstring newPath;
    KernelHandle file;
    DWORD createCode = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; !file.valid() && createCode == ERROR_FILE_EXISTS && attempt < 100; ++attempt) {
        newPath = sideName(widePath, attempt);
        file = KernelHandle(CreateFileW(newPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        createCode = file.valid() ? 0 : GetLastError();
    }
    if (!file.valid()) {
        // The folder takes no new file: the file itself, if it may be written.
        if (found != Found::File)
            return fail(createCode);
        return writeInPlace(widePath, bytes, code) || fail(code);
    }
    if (!writeAll(file.get(), bytes.data(), bytes.size())
        || !FlushFileBuffers(file.get()) || !file.reset()
        || !MoveFileExW(newPath.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = GetLastError();
        file.reset();
        DeleteFileW(newPath.c_str()); // what it gives back changes nothing: the failure is code
        return fail(code);
    }
    return true;
}
