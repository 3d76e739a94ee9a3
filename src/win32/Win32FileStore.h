// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStore.h"

#include <string>

// Files on a Windows disk, by UTF-8 paths turned into wide ones, so that any
// name the file system takes works ("C:\Měření\Dvojstopa.ini"). Only a
// regular file is read or written; anything else at the path (a folder, a
// device such as NUL or COM1) is unusable and never touched.
//
// A write is complete or does not happen: a new file beside the old one,
// every write checked and flushed to the disk, is moved over it. Where the
// folder takes no new file but the file itself may be written, the file is
// written in place, with room for all of it taken on the disk first, and cut
// to its new length only once all of it stands. The folder is made when
// missing. No new file is left behind by a failure.
class Win32FileStore : public FileStore
{
public:
    ReadResult read(const std::string &path, std::string &bytes) override;
    bool write(const std::string &path, const std::string &bytes) override;

    // The system's code (GetLastError()) of the last read that found the
    // file unusable or the last write that failed.
    int errorCode() const { return m_errorCode; }

private:
    bool fail(unsigned long code);

    int m_errorCode = 0;
};
