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
class Win32CsvFile : public CsvFile
{
public:
    // Removes the new file unless it took the chosen one's place.
    ~Win32CsvFile() override { discard(); }

    // Makes the new file beside path (UTF-8); false, with error saying why,
    // when its folder takes none.
    bool create(const std::string &path, std::string &error);

    bool append(const char *data, size_t size, std::string &error) override;
    bool commit(std::string &error) override;
    void discard() override;

private:
    std::wstring m_path;
    std::wstring m_newPath;
    KernelHandle m_file;
};
