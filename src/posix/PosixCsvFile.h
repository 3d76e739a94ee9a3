// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CsvSaving.h"
#include "PosixFiles.h"

#include <string>
#include <sys/types.h>

// A CSV file on a POSIX disk, written as the settings file is: a new file
// beside the target ("<file>.new-<process>-<n>"), every write checked,
// synced, and renamed over the target only when whole, keeping the old
// file's permissions; the folder is synced after. Anything but a regular
// file at the path (a folder, a FIFO, a device) is refused. A symbolic link
// stays: the file it leads to is replaced. No Qt.
//
// Opened on the window's thread, so that a folder that takes no file is told
// at once; appended to and committed or discarded on the writer thread.
class PosixCsvFile : public CsvFile
{
public:
    PosixCsvFile() = default;
    // Discards the new file unless it was committed.
    ~PosixCsvFile() override;
    PosixCsvFile(const PosixCsvFile &) = delete;
    PosixCsvFile &operator=(const PosixCsvFile &) = delete;

    // Makes the new file beside the one at path; false, error saying why.
    bool open(const std::string &path, std::string &error);

    bool append(const char *data, size_t size, std::string &error) override;
    bool commit(std::string &error) override;
    void discard() override;

    // The new file while it is written; empty once committed or discarded.
    const std::string &newPath() const { return m_newPath; }

private:
    PosixFiles::Descriptor m_file;
    std::string m_target;
    std::string m_newPath;
    off_t m_size = 0;
};
