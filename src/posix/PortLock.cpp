// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortLock.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char DevicePrefix[] = "/dev/";
constexpr char LockPrefix[] = "LCK..";
// A lock file is written in one go: one that names no process this long
// after its last change was left so by a program that died writing it.
constexpr time_t UnfinishedLockSeconds = 10;
// More than any lock holds before its pid's end: "%10d\n", or a pid and a
// program's and a user's name after it.
constexpr size_t LockReadBytes = 128;
// The old form: the pid as the bytes of an int.
constexpr size_t BinaryPidBytes = 4;
constexpr size_t MaxPidDigits = 10;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}

long PortLock::pidIn(const std::string &text)
{
    // Decimal, after blanks, up to a blank or the end.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long decimal = 0;
    size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]) && digits <= MaxPidDigits; ++i, ++digits)
        decimal = decimal * 10 + (text[i] - '0');
    const bool isDecimal = digits > 0 && digits <= MaxPidDigits && (i == text.size() || isBlank(text[i]))
        && decimal <= std::numeric_limits<pid_t>::max();
    // Four bytes that are no text (no text holds a NUL) are the old form.
    if (text.size() == BinaryPidBytes && (!isDecimal || text.find('\0') != std::string::npos)) {
        int32_t binary = 0;
        std::memcpy(&binary, text.data(), sizeof binary);
        return binary > 0 ? long(binary) : 0;
    }
    return isDecimal ? decimal : 0;
}

std::vector<std::string> PortLock::standardFolders()
{
    // The File System Hierarchy's place first (on most systems a link to
    // /run/lock), then where other systems and older programs keep them.
    return {"/var/lock", "/run/lock", "/var/spool/lock", "/var/spool/locks", "/var/spool/uucp", "/etc/locks", "/tmp"};
}

PortLock::PortLock(std::vector<std::string> folders)
    : m_folders(std::move(folders))
{
}

PortLock::~PortLock()
{
    release();
}

std::string PortLock::fileName(const std::string &realPath)
{
    const size_t prefixLength = sizeof DevicePrefix - 1;
    std::string name = realPath.compare(0, prefixLength, DevicePrefix) == 0 ? realPath.substr(prefixLength)
                                                                             : baseName(realPath);
    for (char &c : name) {
        if (c == '/')
            c = '_';
    }
    return LockPrefix + name;
}

bool PortLock::acquire(const std::string &realPath)
{
    release();
    m_errorCode = 0;
    const std::string ours = fileName(realPath);
    std::vector<std::string> names{ours};
    const std::string bare = LockPrefix + baseName(realPath);
    if (bare != ours)
        names.push_back(bare);

    for (const std::string &folder : m_folders) {
        for (const std::string &name : names) {
            switch (examine(folder + '/' + name)) {
            case Holder::None:
                break;
            case Holder::Alive:
                m_errorCode = EBUSY;
                return false;
            case Holder::Unreadable:
                return false;
            }
        }
    }
    for (const std::string &folder : m_folders) {
        if (write(folder, ours))
            return true;
        if (m_errorCode != 0)
            return false;
    }
    return true;
}

PortLock::Holder PortLock::examine(const std::string &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG)
            return Holder::None; // no such lock, nor could there be one
        // A folder closed to us: no lock of it can be told, by us or by
        // any program of ours. A file there that we may not read is a lock
        // all the same, of someone we cannot tell.
        struct stat status{};
        if (code == EACCES && ::stat(file.c_str(), &status) != 0)
            return Holder::None;
        m_errorCode = code;
        return Holder::Unreadable;
    }
    std::string text(LockReadBytes, '\0');
    size_t size = 0;
    int readError = 0;
    while (size < text.size()) {
        const ssize_t n = ::read(fd, &text[size], text.size() - size);
        if (n > 0)
            size += size_t(n);
        else if (n == 0)
            break;
        else if (errno != EINTR) {
            readError = errno;
            break;
        }
    }
    struct stat status{};
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (readError != 0 || !known) {
        m_errorCode = readError != 0 ? readError : EIO;
        return Holder::Unreadable;
    }
    text.resize(size);

    const long pid = pidIn(text);
    if (pid > 0) {
        // Our own pid is alive too: another link of this program holds it.
        // EPERM: the process lives, under another user.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            return Holder::Alive;
    } else if (std::time(nullptr) - status.st_mtime < UnfinishedLockSeconds) {
        return Holder::Alive; // its program is still writing it
    }
    // Its program is gone. A folder that keeps us from removing the file
    // stops no one: the port is free all the same.
    ::unlink(file.c_str());
    return Holder::None;
}

// Writes our lock file in folder: true when it is there; false with
// m_errorCode 0 when the folder takes no file, or EBUSY when another
// program's lock appeared there meanwhile.
bool PortLock::write(const std::string &folder, const std::string &name)
{
    const std::string file = folder + '/' + name;
    // Another program may take the port between our look and our write: its
    // file is then there, and decides.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno != EEXIST)
                return false;
            const Holder holder = examine(file);
            if (holder == Holder::Alive)
                m_errorCode = EBUSY;
            if (holder != Holder::None)
                return false;
            continue;
        }
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%10ld\n", long(::getpid()));
        // Readable by all whatever the umask, as the programs expect.
        bool written = ::fchmod(fd, 0644) == 0;
        for (int done = 0; written && done < length;) {
            const ssize_t n = ::write(fd, text + done, size_t(length - done));
            if (n > 0)
                done += int(n);
            else if (n == 0 || errno != EINTR)
                written = false;
        }
        written = ::close(fd) == 0 && written;
        if (written) {
            m_path = file;
            return true;
        }
        ::unlink(file.c_str()); // a full disk: no half lock is left behind
        return false;
    }
    return false;
}

void PortLock::release()
{
    if (m_path.empty())
        return;
    ::unlink(m_path.c_str());
    m_path.clear();
}
