// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixCsvFile.h"

#include "SaveJournal.h"
#include "WindowTexts.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Attempts at a name for the new file beside the old one.
constexpr unsigned SideNameAttempts = 100;
// The number of the next new file of this process, so that two saves
// beside the same file try different names first.
std::atomic<unsigned> nextSideNumber{0};
}

PosixCsvFile::~PosixCsvFile()
{
    discard();
}

bool PosixCsvFile::open(const std::string &path, std::string &error)
{
    discard();
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        error = WindowTexts::NotRegularFile;
        return false;
    }
    m_target = exists ? PosixFiles::realPath(path) : path;
    const std::string folder = PosixFiles::folderOf(m_target);
    const std::string name = PosixFiles::nameOf(m_target);
    int failure = EEXIST;
    for (unsigned attempt = 0; !m_file.valid() && failure == EEXIST && attempt < SideNameAttempts; ++attempt) {
        const std::string side = folder + "/" + SaveJournal::sideName(name, uint64_t(::getpid()), nextSideNumber++);
        m_file = PosixFiles::Descriptor(PosixFiles::openRetrying(side, O_WRONLY | O_CREAT | O_EXCL, 0666));
        failure = errno;
        if (m_file.valid())
            m_newPath = side;
    }
    if (!m_file.valid()) {
        error = PosixFiles::errorMessage(failure);
        return false;
    }
    // The old file's permissions; a new one takes those of a new file.
    if (exists && ::fchmod(m_file.get(), status.st_mode & 07777) != 0) {
        error = PosixFiles::errorMessage(errno);
        discard();
        return false;
    }
    m_size = 0;
    return true;
}

bool PosixCsvFile::append(const char *data, size_t size, std::string &error)
{
    if (!PosixFiles::writeAll(m_file.get(), data, size, m_size)) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    m_size += off_t(size);
    return true;
}

bool PosixCsvFile::commit(std::string &error)
{
    // Some file systems find out only at the sync that they had no room.
    if (::fsync(m_file.get()) != 0 || !m_file.reset() || ::rename(m_newPath.c_str(), m_target.c_str()) != 0) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    m_newPath.clear();
    if (!PosixFiles::folderSynced(PosixFiles::folderOf(m_target))) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    return true;
}

void PosixCsvFile::discard()
{
    m_file.reset();
    if (!m_newPath.empty())
        ::unlink(m_newPath.c_str()); // what it gives back changes nothing: the file at the path stays as it was
    m_newPath.clear();
}
