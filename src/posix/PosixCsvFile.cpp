// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixCsvFile.h"

#include "SaveJournal.h"
#include "WindowTexts.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Attempts at a name for the new file beside the old one.
constexpr unsigned SideNameAttempts = 100;
// The number of the next new file of this process, so that two saves
// beside the same file try different names first.
std::atomic<unsigned> nextSideNumber{0};

std::string nextSideName(const std::string &name)
{
    return SaveJournal::sideName(name, uint64_t(::getpid()), nextSideNumber++);
}

// True when an unnamed file failed for want of the file system's support,
// not for a reason that a named file would meet as well.
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}
}

PosixCsvFile::~PosixCsvFile()
{
    discard();
}

bool PosixCsvFile::open(const std::string &path, std::string &error)
{
    discard();
    std::string target;
    if (!PosixFiles::linkTarget(path, target, error))
        return false;
    m_folder = PosixFiles::Descriptor(PosixFiles::openRetrying(PosixFiles::folderOf(target), O_RDONLY | O_DIRECTORY));
    if (!m_folder.valid()) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    m_name = PosixFiles::nameOf(target);
    struct stat status {};
    const bool exists = ::fstatat(m_folder.get(), m_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        error = PosixFiles::errorMessage(errno);
        discard();
        return false;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        error = WindowTexts::NotRegularFile;
        discard();
        return false;
    }
    // As the system would let this user write the file itself: a file that
    // is not to be written is not replaced either.
    if (exists && ::faccessat(m_folder.get(), m_name.c_str(), W_OK, AT_EACCESS) != 0) {
        error = PosixFiles::errorMessage(errno);
        discard();
        return false;
    }
    PosixFiles::removeLeftovers(target);

    if (m_newFile == NewFile::Unnamed) {
        m_file = PosixFiles::Descriptor(PosixFiles::openInRetrying(m_folder.get(), ".", O_TMPFILE | O_WRONLY, 0666));
        if (!m_file.valid() && !noUnnamedFiles(errno)) {
            error = PosixFiles::errorMessage(errno);
            discard();
            return false;
        }
    }
    int failure = EEXIST;
    for (unsigned attempt = 0; !m_file.valid() && failure == EEXIST && attempt < SideNameAttempts; ++attempt) {
        const std::string side = nextSideName(m_name);
        m_file = PosixFiles::Descriptor(
            PosixFiles::openInRetrying(m_folder.get(), side, O_WRONLY | O_CREAT | O_EXCL, 0666));
        failure = errno;
        if (m_file.valid())
            m_newName = side;
    }
    if (!m_file.valid()) {
        error = PosixFiles::errorMessage(failure);
        discard();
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

bool PosixCsvFile::linkNewFile(std::string &error)
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_file.get());
    for (unsigned attempt = 0; attempt < SideNameAttempts; ++attempt) {
        const std::string side = nextSideName(m_name);
        int linked = ::linkat(AT_FDCWD, self.c_str(), m_folder.get(), side.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, by the descriptor itself, where the system allows.
        if (linked != 0 && errno == ENOENT)
            linked = ::linkat(m_file.get(), "", m_folder.get(), side.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            m_newName = side;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = PosixFiles::errorMessage(errno);
    return false;
}

bool PosixCsvFile::commit(std::string &error)
{
    // Some file systems find out only at the sync that they had no room.
    if (::fsync(m_file.get()) != 0) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    if (m_newName.empty() && !linkNewFile(error))
        return false;
    if (!m_file.reset() || ::renameat(m_folder.get(), m_newName.c_str(), m_folder.get(), m_name.c_str()) != 0) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    m_newName.clear();
    if (::fsync(m_folder.get()) != 0) {
        error = PosixFiles::errorMessage(errno);
        return false;
    }
    return true;
}

void PosixCsvFile::discard()
{
    m_file.reset(); // an unnamed file goes with it
    if (!m_newName.empty())
        ::unlinkat(m_folder.get(), m_newName.c_str(), 0); // what it gives back changes nothing: the file at the path stays as it was
    m_newName.clear();
    m_folder.reset();
}
