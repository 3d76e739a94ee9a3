// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Recorder.h"
#include "SystemHandles.h"

#include <string>

// The file of a recording on a Windows disk: created, or emptied when it is
// there, on the window's thread when the recording starts (create), then
// written and finished on the writer thread. Every failure says why in the
// system's own words.
class Win32RecordingFile : public RecordingFile
{
public:
    // Creates the file at path (UTF-8), or empties the one there, for
    // writing; false, with error saying why, when that fails.
    bool create(const std::string &path, std::string &error);

    bool append(const uint8_t *data, size_t size, std::string &error) override;
    // Flushes the file to the disk and closes it.
    bool finish(std::string &error) override;

private:
    KernelHandle m_file;
};
