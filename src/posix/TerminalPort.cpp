// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminalPort.h"

#include <asm/termbits.h> // termios2: any speed in bits per second, not only the B constants
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/major.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Large enough that a wakeup at the fastest speed takes in everything the
// system holds in one read.
constexpr size_t ReadBufferBytes = 64 * 1024;

}

namespace {
// Whether path is absolute and plain: no "." or ".." step, no empty one.
bool isPlainPath(const std::string &path)
{
    if (path.empty() || path[0] != '/' || path.back() == '/')
        return false;
    return path.find("//") == std::string::npos && path.find("/./") == std::string::npos
        && path.find("/../") == std::string::npos && path.compare(path.size() - 2, 2, "/.") != 0
        && (path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
}

// Whether fd is the slave side of a pseudo-terminal (/dev/pts/N).
bool isPseudoTerminal(int fd)
{
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned int kind = major(status.st_rdev);
    return kind >= UNIX98_PTY_SLAVE_MAJOR && kind < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

// The real path of port, whose file is status. A plain name of a node that
// is no link is its own (the device folders are no links); the system
// resolves any other, and when that does not reach the same file (a test
// bed's wrapper of realpath), port is taken as it is. The buffer is ours:
// the C library's would be as long as the path it resolved.
std::string devicePath(const std::string &port, const struct stat &status)
{
    struct stat atPort{};
    if (isPlainPath(port) && ::lstat(port.c_str(), &atPort) == 0 && !S_ISLNK(atPort.st_mode))
        return port;
    std::vector<char> resolved(PATH_MAX + 1, '\0');
    struct stat atResolved{};
    if (::realpath(port.c_str(), resolved.data()) && ::stat(resolved.data(), &atResolved) == 0
        && atResolved.st_dev == status.st_dev && atResolved.st_ino == status.st_ino)
        return resolved.data();
    return port;
}
}

TerminalPort::TerminalPort(std::vector<std::string> lockFolders)
    : m_lock(std::move(lockFolders))
    , m_buffer(ReadBufferBytes)
{
}

TerminalPort::~TerminalPort()
{
    close();
}

bool TerminalPort::fail(int code)
{
    m_errorCode = code;
    return false;
}

bool TerminalPort::failWithErrno()
{
    return fail(errno);
}

bool TerminalPort::open(const std::string &port)
{
    close();
    struct stat status{};
    if (::stat(port.c_str(), &status) != 0)
        return failWithErrno();
    // The lock is the device's, by whatever link it is reached.
    const std::string realPath = devicePath(port, status);
    // Only a device can be a serial port; anything else fails below with
    // the system's code for what it is.
    if (S_ISCHR(status.st_mode) && !m_lock.acquire(realPath))
        return fail(m_lock.errorCode());
    m_fd = ::open(realPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const int code = errno;
        m_lock.release();
        return fail(code);
    }
    if (!takeOpened()) {
        close();
        return false;
    }
    return true;
}

bool TerminalPort::takeOpened()
{
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    int exclusive = 0;
    if (::ioctl(m_fd, TIOCGEXCL, &exclusive) != 0)
        return failWithErrno(); // no terminal at all: an ordinary file says ENOTTY here
    if (exclusive)
        return fail(EBUSY);
    termios2 attributes{};
    if (::ioctl(m_fd, TCGETS2, &attributes) != 0)
        return failWithErrno();
    // Raw: every byte as it comes, nothing echoed or translated, and a read
    // returns at once with what is there.
    attributes.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    attributes.c_oflag &= ~tcflag_t(OPOST);
    attributes.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    attributes.c_cflag |= CLOCAL | CREAD;
    attributes.c_cc[VMIN] = 0;
    attributes.c_cc[VTIME] = 0;
    if (::ioctl(m_fd, TCSETS2, &attributes) != 0)
        return failWithErrno();
    // What came before the opening is not the link's.
    if (::ioctl(m_fd, TCFLSH, TCIFLUSH) != 0)
        return failWithErrno();
    // The port is ours: a real device refuses other openers from now on
    // (see the class: a pseudo-terminal keeps its flag past our end).
    if (isPseudoTerminal(m_fd))
        return true;
    if (::ioctl(m_fd, TIOCEXCL) != 0)
        return failWithErrno();
    m_exclusive = true;
    return true;
}

bool TerminalPort::setLine(int32_t bitsPerSecond)
{
    termios2 attributes{};
    if (::ioctl(m_fd, TCGETS2, &attributes) != 0)
        return failWithErrno();
    attributes.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | CSTOPB | CRTSCTS);
    attributes.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CS8;
    attributes.c_ispeed = speed_t(bitsPerSecond);
    attributes.c_ospeed = speed_t(bitsPerSecond);
    attributes.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
    return ::ioctl(m_fd, TCSETS2, &attributes) == 0 || failWithErrno();
}

bool TerminalPort::setModemLine(int line, bool on)
{
    // A terminal without modem lines (a pseudo-terminal) answers that the
    // request does not apply to it: there is nothing to set.
    return ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0 || errno == ENOTTY || failWithErrno();
}

bool TerminalPort::setDtr(bool on)
{
    return setModemLine(TIOCM_DTR, on);
}

bool TerminalPort::setRts(bool on)
{
    return setModemLine(TIOCM_RTS, on);
}

bool TerminalPort::purge()
{
    return ::ioctl(m_fd, TCFLSH, TCIOFLUSH) == 0 || failWithErrno();
}

void TerminalPort::close()
{
    if (m_fd >= 0) {
        if (m_exclusive)
            ::ioctl(m_fd, TIOCNXCL); // the terminal is free for others again
        ::close(m_fd);               // and the flock goes with the descriptor
        m_fd = -1;
    }
    m_exclusive = false;
    m_lock.release();
}

TerminalPort::Chunk TerminalPort::read()
{
    Chunk chunk;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n > 0) {
            chunk.data = m_buffer.data();
            chunk.size = size_t(n);
            chunk.full = chunk.size == m_buffer.size();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno != EAGAIN) {
            chunk.failure = errno;
        } else if (isHungUp()) {
            // A raw terminal answers 0 when nothing waits; a line that hung
            // up (an adapter pulled out) answers 0 too, but says so to poll.
            chunk.failure = EIO;
        }
        return chunk;
    }
}

bool TerminalPort::isHungUp() const
{
    pollfd line{m_fd, POLLIN, 0};
    return ::poll(&line, 1, 0) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL));
}
