// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixFiles.h"

#include "WindowTexts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace PosixFiles {
namespace {
// The most one write is asked to move.
constexpr size_t WriteChunkBytes = 1 << 20;
}

bool Descriptor::reset()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
}

int openRetrying(const std::string &path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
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
