// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStore.h"

#include <map>
#include <set>
#include <string>

// Files held in memory, for what the settings file does with their bytes.
// A path in unusable stands for something that is no regular file; while
// writable is false, every write fails and changes nothing. New text files
// end their lines in lineEnd.
class MemoryFileStore : public FileStore
{
public:
    std::map<std::string, std::string> files;
    std::set<std::string> unusable;
    bool writable = true;
    int writes = 0; // writes that were tried
    const char *lineEnd = "\n";

    const char *newLineEnd() const override { return lineEnd; }

    ReadResult read(const std::string &path, std::string &bytes) override
    {
        if (unusable.count(path) != 0)
            return ReadResult::Unusable;
        const auto found = files.find(path);
        if (found == files.end())
            return ReadResult::Missing;
        bytes = found->second;
        return ReadResult::Read;
    }

    bool write(const std::string &path, const std::string &bytes) override
    {
        ++writes;
        if (!writable || unusable.count(path) != 0)
            return false;
        files[path] = bytes;
        return true;
    }
};
