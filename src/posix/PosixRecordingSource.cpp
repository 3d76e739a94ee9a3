// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixRecordingSource.h"

#include "WindowTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a recording once and serves reads at given offsets from the descriptor it keeps. The
// length comes from the status of the opened file, and a failed open records whether the path
// named nothing.
bool PosixRecordingSource::open(const std::string &path, std::string &error)
{
    struct stat status {};
    m_missing = false;
    if (!PosixFiles::openRegular(path, O_RDONLY, 0, m_file, status, error)) {
        m_missing = ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
        return false;
    }
    m_size = int64_t(status.st_size);
    return true;
}

bool PosixRecordingSource::read(int64_t offset, uint8_t *out, size_t size, std::string &error)
{
    while (size > 0) {
        // pread may bring less than asked: with 60 of 100 bytes got, the next turn asks for 40, 60
        // further on.
        const ssize_t got = ::pread(m_file.get(), out, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = PosixFiles::errorMessage(errno);
            return false;
        }
        if (got == 0) {
            // The file ends before the length it had when opened.
            error = WindowTexts::RecordingChanged;
            return false;
        }
        out += got;
        size -= size_t(got);
        offset += got;
    }
    return true;
}
