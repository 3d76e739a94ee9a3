// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Whole files on the platform's disk, as the settings file needs them. Paths
// are UTF-8; each platform turns them into its own.
class FileStore
{
public:
    enum class ReadResult {
        Read,    // bytes holds the whole file
        Missing, // nothing is at the path
        // Something is there that is no regular file or cannot be read: it
        // is never written over.
        Unusable
    };

    virtual ~FileStore() = default;

    // How the lines of a new text file end on this system.
    virtual const char *newLineEnd() const { return "\n"; }

    // What the file at path holds, a write that was killed on the way
    // completed or undone first: the old content or the new one.
    virtual ReadResult read(const std::string &path, std::string &bytes) = 0;

    // Puts bytes into the file at path, complete or not at all, making its
    // folder when missing; false on failure, with the file as it was.
    virtual bool write(const std::string &path, const std::string &bytes) = 0;
};
