// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixRecordingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Writes a recording in one pass: open() creates or empties the file, append() hands on each block
// with the running m_size, and finish() syncs and closes.
bool PosixRecordingFile::open(const std::string &path, std::string &error)
{
    m_file = PosixFiles::Descriptor(PosixFiles::openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    m_size = 0;
    if (!m_file.valid())
        error = PosixFiles::errorMessage(errno);
    return m_file.valid();
}

bool PosixRecordingFile::append(const uint8_t *data, size_t size, std::string &error)
{
    if (!PosixFiles::writeAll(m_file.get(), reinterpret_cast<const char *>(data), size, m_size)) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    // Counted only after a complete write, so a failed append leaves m_size as it was.
    m_size += off_t(size);
    return true;
}

bool PosixRecordingFile::finish(std::string &error)
{
    const bool synced = ::fsync(m_file.get()) == 0;
    // Kept before reset(), whose close may overwrite errno.
    const int syncError = errno;
    const bool closed = m_file.reset();
    if (!synced || !closed) {
        error = PosixFiles::errorMessage(synced ? errno : syncError);
        return false;
    }
    return true;
}
