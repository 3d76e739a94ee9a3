// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStore.h"

#include <string>

// Files on a Windows disk, by UTF-8 paths turned into wide ones, so that any
// name the file system takes works ("C:\Měření\Dvojstopa.ini"). Only a
// regular file is read or written; anything else at the path (a folder, a
// device such as NUL or COM1) is unusable and never touched.
//
// A write is complete or does not happen: a new file beside the old one
// (named "<file>.new-<process>-<n>"), every write checked and flushed to
// the disk, is moved over it. The folder is made when missing. No new file
// is left behind by a failure.
//
// Where the folder takes no new file but the file itself may be written,
// the file is written in place from its first changed byte, with room for
// all of it taken on the disk first, and cut to its new length only once
// all of it stands. A journal in the journal folder, written and flushed
// before the file is touched, lets the next read complete a write that was
// killed (see SaveJournal.h); without a journal folder that takes the
// journal, the file is written in place unguarded.
//
// A read first completes or discards the journal of the file, and removes
// the new files that saves of processes that are gone left beside it. New
// text files end their lines in CR LF.
class Win32FileStore : public FileStore
{
public:
    // With the journal folder of the program's settings, "%APPDATA%\Dvojstopa".
    Win32FileStore();
    explicit Win32FileStore(const std::string &journalFolder);

    const char *newLineEnd() const override { return "\r\n"; }
    ReadResult read(const std::string &path, std::string &bytes) override;
    bool write(const std::string &path, const std::string &bytes) override;

    // The system's code (GetLastError()) of the last read that found the
    // file unusable or the last write that failed.
    int errorCode() const { return m_errorCode; }

private:
    bool fail(unsigned long code);
    std::wstring journalPath(const std::string &path) const;
    bool writeInPlace(const std::string &path, const std::string &bytes, unsigned long &code);
    // Completes or discards the journal of the file at path, open as file;
    // bytes is then what the file holds (or is to hold, when it could not be
    // completed). False when there is no journal of the file.
    bool recover(const std::string &path, void *file, std::string &bytes);

    int m_errorCode = 0;
    std::wstring m_journalFolder;
};
