// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32FileStore.h"

#include "DiskFiles.h"
#include "LinkSettings.h"
#include "SaveJournal.h"
#include "SettingsLocation.h"
#include "SystemHandles.h"
#include "WideText.h"

#include <algorithm>
#include <windows.h>

namespace {
using DiskFiles::ChunkBytes;
using DiskFiles::onDisk;
using DiskFiles::writeAll;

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

// Reads from the handle's position to the end as it is now, whatever the
// size said.
bool readAll(HANDLE file, std::string &bytes)
{
    std::string content;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && ULONGLONG(size.QuadPart) < content.max_size())
        content.reserve(size_t(size.QuadPart));
    std::string chunk(ChunkBytes, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk.data(), ChunkBytes, &got, nullptr))
            return false;
        if (got == 0)
            break;
        content.append(chunk.data(), got);
    }
    bytes = std::move(content);
    return true;
}

// Writes bytes at offset and makes the file end after size bytes, then
// flushes it to the disk.
bool writeTail(HANDLE file, ULONGLONG offset, const char *bytes, size_t count, ULONGLONG size)
{
    return seek(file, offset) && writeAll(file, bytes, count) && seek(file, size) && SetEndOfFile(file)
        && FlushFileBuffers(file);
}

std::wstring joinedPath(const std::wstring &folder, const std::wstring &name)
{
    return folder.empty() || isSeparator(folder.back()) ? folder + name : folder + L"\\" + name;
}

}

Win32FileStore::Win32FileStore()
{
    const std::string appData = SettingsLocation::roamingAppData();
    if (!appData.empty())
        m_journalFolder = toWide(appData) + L"\\" + toWide(LinkSettings::ConfigFolder);
}

Win32FileStore::Win32FileStore(const std::string &journalFolder)
    : m_journalFolder(toWide(journalFolder))
{
}

std::wstring Win32FileStore::journalPath(const std::string &path) const
{
    return m_journalFolder.empty() ? std::wstring() : joinedPath(m_journalFolder, toWide(SaveJournal::journalName(path)));
}

bool Win32FileStore::recover(const std::string &path, void *file, std::string &bytes)
{
    const std::wstring journalFile = journalPath(path);
    if (journalFile.empty())
        return false;
    KernelHandle journalHandle(CreateFileW(journalFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string journal;
    // Closed before it is deleted: an open file is deleted only when closed,
    // and a new journal could not be made under its name until then.
    if (!journalHandle.valid() || !readAll(journalHandle.get(), journal) || !journalHandle.reset())
        return false;
    SaveJournal::Completion completion;
    switch (SaveJournal::judge(journal, path, bytes, completion)) {
    case SaveJournal::Verdict::Other:
        return false;
    case SaveJournal::Verdict::Discard:
        DeleteFileW(journalFile.c_str()); // one that stays is judged again at the next read
        return true;
    case SaveJournal::Verdict::Complete:
        break;
    }
    bytes.resize(completion.offset);
    bytes.append(completion.tail);
    // Completed as the killed save would have: the journal goes only once
    // the file holds it all; until then every read completes it again.
    if (writeTail(file, completion.offset, completion.tail.data(), completion.tail.size(), completion.size))
        DeleteFileW(journalFile.c_str());
    return true;
}

// Writes the existing file at path in place, from its first changed byte,
// with a journal on the disk before a byte changes: room for all of bytes
// is taken first, by writing zeros past the old end (a larger end of file
// alone may be sparse and reserve nothing), so that a full disk fails
// before a byte of the old content changes; the file is cut to the new
// length only after the whole new content stands.
bool Win32FileStore::writeInPlace(const std::string &path, const std::string &bytes, unsigned long &code)
{
    const std::wstring widePath = toWide(path);
    KernelHandle file(CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        code = GetLastError();
        return false;
    }
    DWORD typeCode = 0;
    if (!onDisk(file.get(), typeCode)) {
        code = typeCode;
        return false;
    }
    std::string old;
    if (!readAll(file.get(), old)) {
        code = GetLastError();
        return false;
    }
    recover(path, file.get(), old);
    if (old == bytes)
        return true;
    size_t offset = 0;
    const std::string journal = SaveJournal::make(path, old, bytes, offset);

    // The journal, on the disk before a byte of the file changes; without a
    // folder that takes it, the file is written as before there was one.
    std::wstring journalFile = journalPath(path);
    if (!journalFile.empty()) {
        KernelHandle journalHandle;
        if (makeFolder(m_journalFolder))
            journalHandle = KernelHandle(CreateFileW(journalFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!journalHandle.valid() || !writeAll(journalHandle.get(), journal.data(), journal.size())
            || !FlushFileBuffers(journalHandle.get()) || !journalHandle.reset()) {
            journalHandle.reset();
            DeleteFileW(journalFile.c_str()); // a journal cut short is discarded at the next read all the same
            journalFile.clear();
        }
    }
    const auto dropJournal = [&journalFile] {
        if (!journalFile.empty())
            DeleteFileW(journalFile.c_str()); // one that stays tells the next read what the file holds
    };

    const ULONGLONG oldBytes = old.size();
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
            dropJournal();
            return false;
        }
    }
    // A failure from here on leaves the journal, which completes the file
    // at the next read.
    if (!writeTail(file.get(), offset, bytes.data() + offset, bytes.size() - offset, newBytes) || !file.reset()) {
        code = GetLastError();
        return false;
    }
    dropJournal();
    return true;
}

bool Win32FileStore::fail(unsigned long code)
{
    m_errorCode = int(code);
    return false;
}

FileStore::ReadResult Win32FileStore::read(const std::string &path, std::string &bytes)
{
    const std::wstring widePath = toWide(path);
    DiskFiles::removeLeftovers(widePath);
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
    // Opened for writing too where it may be, to complete a killed save.
    KernelHandle file(CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        file = KernelHandle(CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
    if (!readAll(file.get(), content)) {
        fail(GetLastError());
        return ReadResult::Unusable;
    }
    recover(path, file.get(), content);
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
    KernelHandle file = DiskFiles::createBeside(widePath, newPath);
    if (!file.valid()) {
        const DWORD createCode = GetLastError();
        // The folder takes no new file: the file itself, if it may be written.
        if (found != Found::File)
            return fail(createCode);
        return writeInPlace(path, bytes, code) || fail(code);
    }
    if (!writeAll(file.get(), bytes.data(), bytes.size())
        || !FlushFileBuffers(file.get()) || !file.reset()
        || !MoveFileExW(newPath.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = GetLastError();
        file.reset();
        DeleteFileW(newPath.c_str()); // what it gives back changes nothing: the failure is code
        return fail(code);
    }
    // A journal that an earlier read could not complete tells nothing of
    // the new file.
    const std::wstring journalFile = journalPath(path);
    if (!journalFile.empty())
        DeleteFileW(journalFile.c_str()); // mostly there is none
    return true;
}
