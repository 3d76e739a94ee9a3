// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingLoader.h"
#include "SystemHandles.h"

#include <cstdint>
#include <string>

// A recording file on a Windows disk, read for opening it. A file being
// written (a recording under way, here or by another program) opens too.
class Win32RecordingSource : public RecordingSource
{
public:
    // Opens the file at path (UTF-8) and learns its size; false, with error
    // saying why, when it is missing or cannot be read, or is no regular
    // file (a folder, a device such as NUL or COM1).
    bool open(const std::string &path, std::string &error);
    // The file's length when it was opened.
    int64_t size() const { return m_size; }
    // After an open that failed: nothing was at the path.
    bool missing() const { return m_missing; }

    bool read(int64_t offset, uint8_t *out, size_t size, std::string &error) override;

private:
    KernelHandle m_file;
    int64_t m_size = 0;
    bool m_missing = false;
};
