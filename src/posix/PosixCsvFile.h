// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CsvSaving.h"
#include "PosixFiles.h"

#include <string>
#include <sys/types.h>

// A CSV file on a POSIX disk. The text goes into a new file in the target's
// folder that has no name yet (O_TMPFILE), so that a save killed on the way
// leaves nothing behind; every write is checked, the file synced, then
// given a name beside the target ("<file>.new-<process>-<n>") and renamed
// over it only when whole, keeping the old file's permissions; the folder
// is synced after. Where the file system makes no unnamed files, the new
// file is named from the start; the named ones that killed saves left
// beside the target are removed at the next save there.
//
// A symbolic link stays: the file it leads to is written, and made when it
// is not there yet. Refused at once, with nothing written: anything but a
// regular file at the path (a folder, a FIFO, a device), and a file that
// this user may not write (the system decides, so root may).
//
// Opened on the window's thread, so that a file that cannot be written is
// told at once; appended to and committed or discarded on the writer
// thread.
class PosixCsvFile : public CsvFile
{
public:
    // How the new file starts: without a name where the file system allows
    // it, or named, as where it does not.
    enum class NewFile { Unnamed, Named };

    explicit PosixCsvFile(NewFile newFile = NewFile::Unnamed)
        : m_newFile(newFile)
    {
    }
    // Discards the new file unless it was committed.
    ~PosixCsvFile() override;
    PosixCsvFile(const PosixCsvFile &) = delete;
    PosixCsvFile &operator=(const PosixCsvFile &) = delete;

    // Makes the new file for the one at path; false, error saying why.
    bool open(const std::string &path, std::string &error);

    bool append(const char *data, size_t size, std::string &error) override;
    bool commit(std::string &error) override;
    void discard() override;

private:
    // Gives the unnamed new file its name beside the target.
    bool linkNewFile(std::string &error);

    NewFile m_newFile;
    PosixFiles::Descriptor m_folder;
    PosixFiles::Descriptor m_file;
    std::string m_name;    // the target's, in m_folder
    std::string m_newName; // the new file's, in m_folder, once it has one
    off_t m_size = 0;
};
