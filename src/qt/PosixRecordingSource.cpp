// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixRecordingSource.h"

#include "WindowTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PosixRecordingSource::open(const std::string &path, std::string &error)
{
    // Without waiting: opening a FIFO would wait for a writer. What was
    // opened is then looked at, not what the path named a moment before.
    m_file = PosixFiles::Descriptor(PosixFiles::openRetrying(path, O_RDONLY | O_NONBLOCK));
    struct stat status {};
    if (!m_file.valid() || ::fstat(m_file.get(), &status) != 0) {
        error = PosixFiles::errorMessage(errno);
        m_file.reset();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = WindowTexts::NotRegularFile;
        m_file.reset();
        return false;
    }
    m_size = int64_t(status.st_size);
    return true;
}

bool PosixRecordingSource::read(int64_t offset, uint8_t *out, size_t size, std::string &error)
{
    while (size > 0) {
        const ssize_t got = ::pread(m_file.get(), out, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = PosixFiles::errorMessage(errno);
            return false;
        }
        if (got == 0) {
            // The file ends before the length it had when opened.
            error = RecordingLoader::ChangedReason;
            return false;
        }
        // A short read moves all three on: if 100 bytes are wanted at offset 0 and 60 come, the
        // next turn asks for 40 at offset 60.
        out += got;
        size -= size_t(got);
        offset += got;
    }
    return true;
}
