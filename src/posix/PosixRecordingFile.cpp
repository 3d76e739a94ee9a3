// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixRecordingFile.h"

#include "WindowTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PosixRecordingFile::open(const std::string &path, std::string &error)
{
    m_size = 0;
    // Without waiting: opening a FIFO for writing would wait for a reader.
    // What was opened is then looked at, not what the path named a moment
    // before; anything but a regular file is left as it was.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = WindowTexts::NotRegularFile;
        return false;
    }
    if (!PosixFiles::openRegular(path, O_WRONLY | O_CREAT, 0666, m_file, status, error))
        return false;
    // Emptied only now that it is known to be a file; written as a plain one.
    if (::ftruncate(m_file.get(), 0) != 0 || ::fcntl(m_file.get(), F_SETFL, 0) != 0) {
        error = PosixFiles::errorMessage(errno);
        m_file.reset();
        return false;
    }
    return true;
}

bool PosixRecordingFile::append(const uint8_t *data, size_t size, std::string &error)
{
    if (!PosixFiles::writeAll(m_file.get(), reinterpret_cast<const char *>(data), size, m_size)) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    m_size += off_t(size);
    return true;
}

bool PosixRecordingFile::finish(std::string &error)
{
    const bool synced = ::fsync(m_file.get()) == 0;
    const int syncError = errno;
    const bool closed = m_file.reset();
    if (!synced || !closed) {
        error = PosixFiles::errorMessage(synced ? errno : syncError);
        return false;
    }
    return true;
}
