// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PosixFiles.h"
#include "Recorder.h"

#include <string>

// The file of a recording on a POSIX disk. Opened (created, or emptied) on
// the window's thread when the recording starts, so that a file that cannot
// be written is told at once; then appended to and finished on the writer
// thread. Only a regular file (or a symbolic link to one) is recorded
// into: a folder, a FIFO or a device is refused. No Qt.
class PosixRecordingFile : public RecordingFile
{
public:
    // Creates or empties the file at path; false, error saying why (the
    // system's message), when it cannot be written or is no regular file.
    bool open(const std::string &path, std::string &error);

    bool append(const uint8_t *data, size_t size, std::string &error) override;
    // Syncs the file to the disk and closes it, each step checked: some
    // file systems find out only here that they had no room.
    bool finish(std::string &error) override;

private:
    PosixFiles::Descriptor m_file;
    off_t m_size = 0;
};
