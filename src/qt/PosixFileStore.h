// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStore.h"

// Files on a POSIX disk. Only a regular file (or a symbolic link to one) is
// read or written; anything else at the path (a folder, a FIFO, a device)
// is unusable and never touched.
//
// A write is complete or does not happen: a new file beside the old one,
// every write checked and synced to the disk, is renamed over it. Where the
// folder takes no new file but the file itself may be written, the file is
// written in place, with room for all of it taken on the disk first, and cut
// to its new length only once all of it stands. The folder is made when
// missing.
class PosixFileStore : public FileStore
{
public:
    ReadResult read(const std::string &path, std::string &bytes) override;
    bool write(const std::string &path, const std::string &bytes) override;
};
