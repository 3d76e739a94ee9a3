// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtSerialDevice.h"

#include <QFile>
#include <QFileInfo>
#include <asm/termbits.h> // termios2: any speed in bits per second, not only the B constants
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Large enough that a wakeup at the fastest speed takes in everything the
// system holds in one read.
constexpr size_t ReadBufferBytes = 64 * 1024;

// Where programs look for each other's lock files, in the order they look.
const char *const LockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"};
}

QString QtSerialDevice::lockFilePath(const std::string &port)
{
    QString name = QString::fromStdString(port);
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : LockFolders) {
        const QFileInfo info{QString::fromLatin1(folder)};
        if (info.isDir() && info.isReadable() && info.isWritable())
            return QLatin1String(folder) + QLatin1String("/LCK..") + name;
    }
    return QString();
}

QtSerialDevice::QtSerialDevice(QObject *parent)
    : QObject(parent)
    , m_buffer(ReadBufferBytes)
{
    m_readNotifier.setEnabled(false);
    connect(&m_readNotifier, &QSocketNotifier::activated, this, &QtSerialDevice::readAndPace);
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(PauseMs);
    connect(&m_resumeTimer, &QTimer::timeout, this, &QtSerialDevice::readAndPace);
}

QtSerialDevice::~QtSerialDevice()
{
    close();
}

bool QtSerialDevice::failWithErrno()
{
    return fail(errno);
}

bool QtSerialDevice::open(const std::string &port)
{
    close();
    ++m_opening;
    m_failureSaid = false;
    const QByteArray path = QFile::encodeName(QString::fromStdString(port));
    m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return failWithErrno();
    if (!prepareOpened(port)) {
        m_lockFile.reset();
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_readNotifier.setSocket(m_fd);
    m_readNotifier.setEnabled(true);
    return true;
}

bool QtSerialDevice::prepareOpened(const std::string &port)
{
    // The terminal refuses other openers but lets the superuser in; the
    // lock keeps out every opener that locks too, this program's other
    // links among them.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(m_fd, TIOCEXCL) != 0)
        return failWithErrno(); // no terminal at all: an ordinary file says ENOTTY here
    const QString lockPath = lockFilePath(port);
    if (!lockPath.isEmpty()) {
        m_lockFile = std::make_unique<QLockFile>(lockPath);
        m_lockFile->setStaleLockTime(0); // stale only when its owner is gone, however long it held the port
        if (!m_lockFile->tryLock(0)) {
            // Held by another program; a folder that takes no file stops no
            // one, the locks above hold all the same. A port whose lock file
            // cannot even be named is refused for that reason: no program
            // could tell that this one holds it.
            const bool held = m_lockFile->error() == QLockFile::LockFailedError;
            m_lockFile.reset();
            if (held)
                return fail(EACCES);
            if (::access(QFile::encodeName(lockPath).constData(), F_OK) != 0 && errno == ENAMETOOLONG)
                return failWithErrno();
        }
    }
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
    return ::ioctl(m_fd, TCFLSH, TCIFLUSH) == 0 || failWithErrno();
}

bool QtSerialDevice::setLine(int32_t bitsPerSecond)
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

bool QtSerialDevice::setModemLine(int line, bool on)
{
    // A terminal without modem lines (a pseudo-terminal) answers that the
    // request does not apply to it: there is nothing to set.
    return ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0 || errno == ENOTTY || failWithErrno();
}

bool QtSerialDevice::setDtr(bool on)
{
    return setModemLine(TIOCM_DTR, on);
}

bool QtSerialDevice::setRts(bool on)
{
    return setModemLine(TIOCM_RTS, on);
}

bool QtSerialDevice::purge()
{
    return ::ioctl(m_fd, TCFLSH, TCIOFLUSH) == 0 || failWithErrno();
}

void QtSerialDevice::close()
{
    ++m_opening;
    m_resumeTimer.stop();
    if (m_fd < 0)
        return;
    m_readNotifier.setEnabled(false);
    m_readNotifier.setSocket(-1);
    ::ioctl(m_fd, TIOCNXCL); // the terminal is free for others again
    ::close(m_fd); // and the lock goes with the descriptor
    m_fd = -1;
    m_lockFile.reset();
}

void QtSerialDevice::receivePending()
{
    if (m_fd >= 0 && !m_failureSaid)
        readWaiting();
}

// Reads everything the system holds and hands it to the listener; the
// number of bytes read.
size_t QtSerialDevice::readWaiting()
{
    const quint64 opening = m_opening;
    size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n > 0) {
            total += size_t(n);
            if (listener())
                listener()->bytesReceived(m_buffer.data(), size_t(n));
            if (opening != m_opening || size_t(n) < m_buffer.size())
                return total; // all of it, or the listener closed the device
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A raw terminal answers 0 when nothing waits; a line that hung
            // up (an adapter pulled out) answers 0 too, but says so to poll.
            if (n < 0 && errno != EAGAIN)
                failLater(errno);
            else if (total == 0 && isHungUp())
                failLater(EIO);
            return total;
        }
    }
}

bool QtSerialDevice::isHungUp() const
{
    pollfd line{m_fd, POLLIN, 0};
    return ::poll(&line, 1, 0) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Reads what waits. After a small batch the line is not watched for
// PauseMs; then whatever came meanwhile is read at once, in the same
// wakeup, and a small batch pauses again.
void QtSerialDevice::readAndPace()
{
    if (m_fd < 0)
        return;
    const quint64 opening = m_opening;
    const size_t batch = readWaiting();
    if (opening != m_opening || m_failureSaid)
        return;
    const bool pause = batch > 0 && batch < PauseBelowBytes;
    m_readNotifier.setEnabled(!pause);
    if (pause)
        m_resumeTimer.start();
}

void QtSerialDevice::failLater(int code)
{
    // Said once per opening, and from the event loop, so that the listener
    // may close the device; nothing more is read until then.
    if (m_failureSaid)
        return;
    m_failureSaid = true;
    m_readNotifier.setEnabled(false);
    m_resumeTimer.stop();
    QMetaObject::invokeMethod(
        this,
        [this, code, opening = m_opening] {
            if (opening == m_opening && listener())
                listener()->deviceFailed(code);
        },
        Qt::QueuedConnection);
}
