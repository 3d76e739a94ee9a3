// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskFiles.h"

#include "ErrorText.h"
#include "SaveJournal.h"
#include "WideText.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <type_traits>

namespace DiskFiles {
namespace {
struct FindRelease
{
    // A search handle is closed with FindClose, not CloseHandle, so it needs a deleter of its own.
    void operator()(HANDLE search) const { FindClose(search); }
};
using FindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindRelease>;
}

bool writeAll(HANDLE file, const void *bytes, size_t size)
{
    const auto *next = static_cast<const char *>(bytes);
    while (size > 0) {
        // The minimum is taken in size_t before the cast, so a size past 32 bits isn't cut; 2.5
        // MiB goes out as 1, 1 and 0.5 MiB.
        const DWORD chunk = DWORD(std::min<size_t>(size, ChunkBytes));
        DWORD written = 0;
        if (!WriteFile(file, next, chunk, &written, nullptr))
            return false;
        // A write that succeeds but moves nothing would loop forever, and it sets no error, so a
        // code is supplied for the caller.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        next += written;
        size -= written;
    }
    return true;
}

bool append(const KernelHandle &file, const void *bytes, size_t size, std::string &error)
{
    // The last error belongs to the thread that opened the file, so a fixed code is used here.
    if (!file.valid()) {
        error = systemMessage(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!writeAll(file.get(), bytes, size)) {
        error = systemMessage(GetLastError());
        return false;
    }
    return true;
}

bool onDisk(HANDLE file, DWORD &code)
{
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_DISK)
        return true;
    // FILE_TYPE_UNKNOWN can be a failed call or a type that is really unknown; only the last error
    // tells them apart.
    code = type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR ? GetLastError() : ERROR_BAD_FILE_TYPE;
    return false;
}

KernelHandle createBeside(const std::wstring &path, std::wstring &newPath, DWORD access)
{
    const size_t nameStart = path.find_last_of(L"\\/") + 1;
    const std::string name = toUtf8(path.substr(nameStart));
    // CREATE_NEW makes sure that the name is new; one taken is tried again
    // with the next number.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        newPath = path.substr(0, nameStart) + toWide(SaveJournal::sideName(name, GetCurrentProcessId(), attempt));
        KernelHandle file(CreateFileW(newPath.c_str(), GENERIC_WRITE | access, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid() || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return KernelHandle();
}

bool processIsGone(uint64_t pid)
{
    // Rejected before the cast to DWORD, which would turn 4294967300 into process 4. False makes
    // removeLeftovers keep the file.
    if (pid == 0 || pid > MAXDWORD)
        return false;
    const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
    // ERROR_INVALID_PARAMETER means no process has this id; other failures, such as denied access,
    // don't prove it ended.
    if (!process.valid())
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so its exit code
    // decides.
    return GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE;
}

void removeLeftovers(const std::wstring &path)
{
    const size_t nameStart = path.find_last_of(L"\\/") + 1;
    const std::wstring folder = path.substr(0, nameStart); // with its separator
    const std::wstring name = path.substr(nameStart);
    const std::string utf8Name = toUtf8(name);
    WIN32_FIND_DATAW found;
    const HANDLE first = FindFirstFileW((folder + name + L".new-*").c_str(), &found);
    // Tested before FindHandle takes it: INVALID_HANDLE_VALUE isn't null, so the deleter would run
    // on it.
    if (first == INVALID_HANDLE_VALUE)
        return; // nothing there, or nothing that can be listed
    const FindHandle search(first);
    do {
        uint64_t pid = 0;
        // The pattern also matches other endings; isSideName decides, and must run first because
        // it fills in pid.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            && SaveJournal::isSideName(toUtf8(found.cFileName), utf8Name, pid) && processIsGone(pid))
            DeleteFileW((folder + found.cFileName).c_str()); // one that stays is tried again the next time
    } while (FindNextFileW(search.get(), &found));
}

}

std::string systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    // Inserts are ignored because no arguments are passed for placeholders such as %1.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // FormatMessageW allocated the buffer, so it is owned before the string copy, which can throw.
    const LocalMemory owned(buffer);
    std::wstring text(buffer && length ? buffer : L"", buffer && length ? length : 0);
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    if (text.empty())
        return errorWithCode("", code).substr(1);
    return toUtf8(text);
}
