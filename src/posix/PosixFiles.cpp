// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixFiles.h"

#include "SaveJournal.h"
#include "WindowTexts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace PosixFiles {
namespace {
// The most one write is asked to move.
constexpr size_t WriteChunkBytes = 1 << 20;
// The most symbolic links followed from one path, as the system's own
// limit.
constexpr int LinkHops = 40;

struct DirectoryCloser
{
    void operator()(DIR *directory) const { ::closedir(directory); }
};
}

bool Descriptor::reset()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
}

int openRetrying(const std::string &path, int flags, mode_t mode)
{
    return openInRetrying(AT_FDCWD, path, flags, mode);
}

int openInRetrying(int folder, const std::string &path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::openat(folder, path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const char *bytes, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, std::min(size, WriteChunkBytes), at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC; // a write that moves nothing and says nothing: no room
            return false;
        }
        bytes += written;
        size -= size_t(written);
        at += written;
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string realPath(const std::string &path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

bool linkTarget(const std::string &path, std::string &target, std::string &error)
{
    std::string current = path;
    for (int hop = 0; hop <= LinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            // Nothing there (a new file), or whatever is there: what opens
            // it says what it is.
            target = current;
            return true;
        }
        if (hop == LinkHops)
            break;
        std::string text(256, '\0');
        for (;;) {
            const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
            if (length < 0) {
                target = current; // no longer a link: gone or replaced since
                return true;
            }
            if (size_t(length) < text.size()) {
                text.resize(size_t(length));
                break;
            }
            text.resize(text.size() * 2);
        }
        // A relative link leads from the folder it stands in.
        current = !text.empty() && text.front() == '/' ? text : folderOf(current) + "/" + text;
    }
    error = errorMessage(ELOOP);
    return false;
}

bool processIsGone(uint64_t pid)
{
    return pid > 0 && pid <= uint64_t(INT_MAX) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void removeLeftovers(const std::string &path)
{
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
    if (!directory)
        return; // nothing to do where nothing can be listed
    while (const dirent *entry = ::readdir(directory.get())) {
        uint64_t pid = 0;
        struct stat status {};
        const std::string leftover = folder + "/" + entry->d_name;
        if (SaveJournal::isSideName(entry->d_name, name, pid) && processIsGone(pid)
            && ::lstat(leftover.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(leftover.c_str()); // one that stays is tried again the next time
    }
}

bool folderSynced(const std::string &folder)
{
    const Descriptor directory(openRetrying(folder, O_RDONLY | O_DIRECTORY));
    return directory.valid() && ::fsync(directory.get()) == 0;
}

std::string errorMessage(int error)
{
    char buffer[256] = {};
    // The GNU strerror_r: its message, in buffer or its own.
    return ::strerror_r(error, buffer, sizeof buffer);
}

bool openRegular(const std::string &path, int flags, mode_t mode, Descriptor &file, struct stat &status,
                 std::string &error)
{
    file = Descriptor(openRetrying(path, flags | O_NONBLOCK, mode));
    if (!file.valid() || ::fstat(file.get(), &status) != 0) {
        error = errorMessage(errno);
        file.reset();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = WindowTexts::NotRegularFile;
        file.reset();
        return false;
    }
    return true;
}

}
