// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a file store needs to write a file over itself so that a kill at any
// moment leaves either the old content or the new one, and to name the new
// files it writes beside the old one so that it can find them again.
//
// Writing in place: only the bytes from the first that changes are written.
// Before the file is touched, a journal is put on the disk in another
// folder: the file's path, that offset, a check of the bytes before it, the
// new size and the new bytes from the offset. The journal is removed once
// the file holds all of it. A store that finds a journal when it reads the
// file completes the write from it, or discards it when it is incomplete
// (the kill came before the file was touched) or belongs to another
// version of the file.
namespace SaveJournal {

// The journal for writing newBytes over oldBytes, the content of the file
// at path; offset is where the first changed byte stands.
std::string make(std::string_view path, std::string_view oldBytes, std::string_view newBytes, size_t &offset);

enum class Verdict {
    Complete, // the file is to be completed: its bytes from offset are tail, and it has size bytes
    Discard,  // the journal tells nothing about the file as it is
    Other     // a complete journal of another file
};
struct Completion
{
    size_t offset = 0;
    size_t size = 0;
    std::string_view tail; // within the journal
};
// What journal says of file, the content of the file at path.
Verdict judge(std::string_view journal, std::string_view path, std::string_view file, Completion &completion);

// The name of the journal for the file at path, in the journal folder.
std::string journalName(std::string_view path);

// The name of a new file written beside fileName by process pid, attempt n.
std::string sideName(std::string_view fileName, uint64_t pid, unsigned n);
// True when name is such a name beside fileName; pid is its process.
bool isSideName(std::string_view name, std::string_view fileName, uint64_t &pid);
}
