// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SystemHandles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <windows.h>

// Steps on files of a disk that the settings file, the recording and the
// CSV file share.
namespace DiskFiles {

// The most one WriteFile or ReadFile is asked to move.
constexpr DWORD ChunkBytes = 1 << 20;

// Writes all of size bytes at the handle's position, every write checked;
// false with the system's code in GetLastError().
bool writeAll(HANDLE file, const void *bytes, size_t size);

// writeAll on a file that may not have opened, for the files that append
// on a writer thread: false with error in the system's words.
bool append(const KernelHandle &file, const void *bytes, size_t size, std::string &error);

// True when the open handle is a file on a disk, not a device (NUL, COM1)
// or a pipe; otherwise code says why.
bool onDisk(HANDLE file, DWORD &code);

// A new file beside path, named "<file>.new-<process>-<n>" with the first n
// that nothing uses yet, open for writing (and access) and for no one else;
// newPath is its name. No handle on failure, with the system's code in
// GetLastError().
KernelHandle createBeside(const std::wstring &path, std::wstring &newPath, DWORD access = 0);

// True when the process pid has ended, or never was.
bool processIsGone(uint64_t pid);

// Removes the new files that saves of the file at path left beside it
// ("<file>.new-<process>-<n>") when their process ended before it finished
// them; those of a process that runs are its own. Whatever cannot be
// removed stays.
void removeLeftovers(const std::wstring &path);

}

// The system's own words for an error code (FormatMessageW), without the
// line end they come with; "(win error code: N)" when it has none.
std::string systemMessage(DWORD code);
