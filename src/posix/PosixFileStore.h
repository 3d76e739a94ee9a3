// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStore.h"

#include <string>

// Files on a POSIX disk, by the system's own calls. Only a regular file (or
// a symbolic link to one) is read or written; anything else at the path (a
// folder, a FIFO, a device) is unusable and never touched.
//
// A write is complete or does not happen: a new file beside the old one
// (named "<file>.new-<process>-<n>"), every write checked and synced to the
// disk, is renamed over it, keeping the old file's permissions. The folder
// is made when missing.
//
// Where the folder takes no new file but the file itself may be written,
// the file is written in place from its first changed byte, with room for
// all of it taken on the disk first, and cut to its new length only once
// all of it stands. A journal in the journal folder, written and synced
// before the file is touched, lets the next read complete a write that was
// killed (see SaveJournal.h); without a journal folder that takes the
// journal, the file is written in place unguarded.
//
// A read first completes or discards the journal of the file, and removes
// the new files that saves of processes that are gone left beside it.
class PosixFileStore : public FileStore
{
public:
    // With the journal folder of the program's settings: "Dvojstopa" in
    // $XDG_CONFIG_HOME, or in ~/.config.
    PosixFileStore();
    explicit PosixFileStore(std::string journalFolder);

    ReadResult read(const std::string &path, std::string &bytes) override;
    bool write(const std::string &path, const std::string &bytes) override;

    const std::string &journalFolder() const { return m_journalFolder; }

private:
    bool writeInPlace(const std::string &path, const std::string &bytes);
    // Completes or discards the journal of the file at path; bytes is then
    // what the file holds (or is to hold, when it could not be completed).
    // False when there is no journal of the file.
    bool recover(const std::string &path, int file, std::string &bytes);

    std::string m_journalFolder;
};
