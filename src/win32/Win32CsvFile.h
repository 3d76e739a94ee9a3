// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CsvSaving.h"
#include "SystemHandles.h"

#include <string>

// A CSV file on a Windows disk, written as the settings file is: a new file
// beside the one chosen ("<file>.new-<process>-<n>"), made on the window's
// thread (create), written and flushed on the writer thread, then moved over
// the chosen one (MoveFileExW, replacing it, through to the disk). A failure
// or a cancel removes the new file and leaves the old one as it was.
//
// The new file is marked to go when its handle closes, until the commit
// takes the mark back: a save killed on its way leaves nothing beside the
// file. The new files that saves left there all the same (a file system
// without the mark, a power cut) are removed at the next save there, once
// their process has ended.
//
// A symbolic link stays: the file it leads to is written. Refused at once,
// with nothing written: a folder or a device at the path, a link that leads
// nowhere, and a file marked read-only.
class Win32CsvFile : public CsvFile
{
public:
    // Removes the new file unless it took the chosen one's place.
    ~Win32CsvFile() override { discard(); }

    // Makes the new file beside path (UTF-8); false, with error saying why,
    // when the file is not to be written or its folder takes none.
    bool create(const std::string &path, std::string &error);

    bool append(const char *data, size_t size, std::string &error) override;
    bool commit(std::string &error) override;
    void discard() override;

private:
    std::wstring m_path; // of the file written over or made, through links
    std::wstring m_newPath;
    KernelHandle m_file;
    bool m_deletePending = false; // the new file goes with its handle
};
