// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PosixFiles.h"
#include "RecordingLoader.h"

#include <cstdint>
#include <string>

// A recording file on a POSIX disk, read for the loader. Only a regular
// file (or a symbolic link to one) is read: a folder, a FIFO or a device is
// refused when opened. No Qt.
class PosixRecordingSource : public RecordingSource
{
public:
    // Opens the file at path for reading; false, error saying why, when it
    // is missing, cannot be read, or is no regular file.
    bool open(const std::string &path, std::string &error);
    // The file's length when it was opened.
    int64_t size() const { return m_size; }
    // After an open that failed: nothing was at the path.
    bool missing() const { return m_missing; }

    bool read(int64_t offset, uint8_t *out, size_t size, std::string &error) override;

private:
    PosixFiles::Descriptor m_file;
    int64_t m_size = 0;
    bool m_missing = false;
};
