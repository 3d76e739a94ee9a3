// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal port's locks on a real terminal, the slave side of a
// pseudo-terminal: other programs' lock files, ours, the advisory lock and
// the terminal's exclusive flag, as the serial programs of Unix keep them.
// A pseudo-terminal is not taken with the flag, which would outlive a
// killed holder; a real serial device, which none is here, is.
#include "PseudoTerminal.h"
#include "TerminalPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <csignal>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <utime.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The lock file as the serial programs write it: "%10d\n".
QByteArray standardLock(pid_t pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

// The terminal's exclusive flag, as the system tells it on fd; -1 unknown.
int exclusiveFlag(int fd)
{
    int exclusive = -1;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 ? exclusive : -1;
}

// A process that lives until this object ends: another program.
class LiveProcess
{
public:
    LiveProcess()
        : m_pid(::fork())
    {
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~LiveProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LiveProcess(const LiveProcess &) = delete;
    LiveProcess &operator=(const LiveProcess &) = delete;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// The pid of a process that has ended.
pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Whether anyone opened a file since this object began to watch it.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;
    bool watching() const { return m_watching; }
    bool opened()
    {
        char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
    bool m_watching = false;
};

// A pseudo-terminal and lock folders of the test's own.
struct Fixture
{
    PseudoTerminal pty;
    QTemporaryDir folder;
    QString locks = folder.filePath("lock");

    Fixture() { QDir().mkpath(locks); }
    std::vector<std::string> folders() const { return {locks.toStdString()}; }
    std::string port() const { return pty.name().toStdString(); }
    // "LCK..pts_N", the lock's name for the pseudo-terminal /dev/pts/N.
    QString lockName() const { return "LCK.." + pty.name().mid(5).replace('/', '_'); }
    QString lockPath() const { return locks + '/' + lockName(); }
};
}

class TestTerminalPort : public QObject
{
    Q_OBJECT

private slots:
    // Another program's lock file, in every form the programs write: a
    // living holder refuses the port ("device busy") before the device is
    // even opened, and its file and its terminal are left as they were; a
    // holder that is gone leaves the port to us.
    void otherProgramsLockFileDecides_data()
    {
        QTest::addColumn<QString>("holder"); // "live", "ours", "dead", "none"
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("bareName"); // "LCK..N" rather than "LCK..pts_N"
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("busy");
        QTest::newRow("live, padded") << "live" << "%10d\n" << false << 0 << true;
        QTest::newRow("live, plain") << "live" << "%d\n" << false << 0 << true;
        QTest::newRow("live, plain without a newline") << "live" << "%d" << false << 0 << true;
        QTest::newRow("live, with program and user") << "live" << "%10d picocom root\n" << false << 0 << true;
        QTest::newRow("live, binary") << "live" << "binary" << false << 0 << true;
        QTest::newRow("live, under the bare name") << "live" << "%10d\n" << true << 0 << true;
        QTest::newRow("another link of this program") << "ours" << "%10d\n" << false << 0 << true;
        QTest::newRow("being written") << "none" << "" << false << 0 << true;
        QTest::newRow("dead, padded") << "dead" << "%10d\n" << false << 0 << false;
        QTest::newRow("dead, plain") << "dead" << "%d\n" << false << 0 << false;
        QTest::newRow("dead, binary") << "dead" << "binary" << false << 0 << false;
        QTest::newRow("dead, under the bare name") << "dead" << "%10d\n" << true << 0 << false;
        QTest::newRow("left empty long ago") << "none" << "" << false << 60 << false;
        QTest::newRow("left garbled long ago") << "none" << "x1\n" << false << 60 << false;
    }

    void otherProgramsLockFileDecides()
    {
        QFETCH(QString, holder);
        QFETCH(QString, form);
        QFETCH(bool, bareName);
        QFETCH(int, ageSeconds);
        QFETCH(bool, busy);
        Fixture f;
        LiveProcess live;
        const pid_t pid = holder == "live" ? live.pid() : holder == "ours" ? ::getpid() : holder == "dead" ? deadPid() : 0;
        QByteArray content;
        if (form == "binary") {
            const int32_t binary = pid;
            content = QByteArray(reinterpret_cast<const char *>(&binary), sizeof binary);
        } else {
            content = QString::asprintf(form.toLatin1().constData(), int(pid)).toLatin1();
        }
        const QString other = bareName ? f.locks + "/LCK.." + QFileInfo(f.pty.name()).fileName() : f.lockPath();
        QVERIFY(writeAll(other, content));
        if (ageSeconds > 0) {
            const time_t then = ::time(nullptr) - ageSeconds;
            const utimbuf times{then, then};
            QCOMPARE(::utime(QFile::encodeName(other).constData(), &times), 0);
        }
        OpenWatch watch(f.pty.name());
        QVERIFY(watch.watching());

        TerminalPort port(f.folders());
        QCOMPARE(port.open(f.port()), !busy);
        if (busy) {
            QCOMPARE(port.errorCode(), EBUSY);
            QCOMPARE(readAll(other), content);
            QVERIFY(!QFile::exists(f.lockPath()) || other == f.lockPath());
            QVERIFY2(!watch.opened(), "the device was opened before its lock was looked at");
            QCOMPARE(exclusiveFlag(f.pty.slaveDescriptor()), 0);
        } else {
            QCOMPARE(QString::fromStdString(port.lockFilePath()), f.lockPath());
            QCOMPARE(readAll(f.lockPath()), standardLock(::getpid()));
            QVERIFY(!QFile::exists(other) || other == f.lockPath());
            QCOMPARE(::flock(f.pty.slaveDescriptor(), LOCK_EX | LOCK_NB), -1); // the port is ours
        }
    }

    // The lock is the device's: a port opened through a link (as
    // /dev/serial/by-id names are) is held by a lock on the device's name,
    // and ours carries that name too, however long the link's.
    void portThroughALinkUsesTheDevicesLock()
    {
        Fixture f;
        const QString link = f.folder.filePath(QString(NAME_MAX, QLatin1Char('t')));
        QVERIFY(QFile::link(f.pty.name(), link));
        LiveProcess live;
        QVERIFY(writeAll(f.lockPath(), standardLock(live.pid())));
        TerminalPort port(f.folders());
        QVERIFY(!port.open(link.toStdString()));
        QCOMPARE(port.errorCode(), EBUSY);
        QCOMPARE(readAll(f.lockPath()), standardLock(live.pid()));

        QVERIFY(QFile::remove(f.lockPath()));
        QVERIFY2(port.open(link.toStdString()), qPrintable(QString::number(port.errorCode())));
        QCOMPARE(QString::fromStdString(port.lockFilePath()), f.lockPath());
        QCOMPARE(QDir(f.locks).entryList(QDir::Files), QStringList{f.lockName()});
    }

    // Ours: "%10d\n" with our pid, readable by all, and gone however the
    // port is let go, also when the opening is refused after the lock was
    // taken; and a refusal leaves the terminal's exclusive flag as it was.
    void ourLockIsStandardAndGoesWithThePort_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("code"); // of the refused opening, 0: it opens
        QTest::newRow("closed") << "close" << 0;
        QTest::newRow("destroyed") << "destroy" << 0;
        QTest::newRow("opened again elsewhere") << "reopen" << 0;
        QTest::newRow("refused: another program locked the device") << "flock" << EBUSY;
        QTest::newRow("refused: another program took the terminal alone") << "exclusive" << EBUSY;
    }

    void ourLockIsStandardAndGoesWithThePort()
    {
        QFETCH(QString, end);
        QFETCH(int, code);
        Fixture f;
        PseudoTerminal elsewhere;
        const int slave = f.pty.slaveDescriptor();
        if (end == "flock")
            QCOMPARE(::flock(slave, LOCK_EX | LOCK_NB), 0);
        if (end == "exclusive")
            QCOMPARE(::ioctl(slave, TIOCEXCL), 0);
        const int exclusiveBefore = exclusiveFlag(slave);

        auto port = std::make_unique<TerminalPort>(f.folders());
        if (code != 0) {
            QVERIFY(!port->open(f.port()));
            QCOMPARE(port->errorCode(), code);
            QCOMPARE(exclusiveFlag(slave), exclusiveBefore);
            QVERIFY(QDir(f.locks).isEmpty());
            ::ioctl(slave, TIOCNXCL);
            return;
        }
        QVERIFY(port->open(f.port()));
        QCOMPARE(QString::fromStdString(port->lockFilePath()), f.lockPath());
        QCOMPARE(readAll(f.lockPath()), standardLock(::getpid()));
        struct stat status{};
        QCOMPARE(::stat(QFile::encodeName(f.lockPath()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0644));
        QCOMPARE(exclusiveFlag(slave), 0); // a pseudo-terminal is not taken alone: see the next test
        QCOMPARE(::flock(slave, LOCK_EX | LOCK_NB), -1);
        if (end == "close")
            port->close();
        else if (end == "destroy")
            port.reset();
        else
            QVERIFY(port->open(elsewhere.name().toStdString()));
        QVERIFY(!QFile::exists(f.lockPath()));
        QCOMPARE(::flock(slave, LOCK_EX | LOCK_NB), 0);
    }

    // A Dvojstopa killed while its link is open leaves the pseudo-terminal
    // free for the next one, also for an ordinary user (in a child: the
    // tests run as root, whom the system lets past a terminal's exclusive
    // flag), since a pseudo-terminal's flag would outlive the process; one
    // that lives still holds it, through its lock file and flock.
    void killedHolderLeavesThePseudoTerminalFree_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<int>("code"); // of the new opening, 0: it opens
        QTest::newRow("root, after the holder was killed") << false << true << 0;
        QTest::newRow("an ordinary user, after the holder was killed") << true << true << 0;
        QTest::newRow("root, while the holder lives") << false << false << EBUSY;
        QTest::newRow("an ordinary user, while the holder lives") << true << false << EBUSY;
    }

    void killedHolderLeavesThePseudoTerminalFree()
    {
        QFETCH(bool, asNobody);
        QFETCH(bool, killed);
        QFETCH(int, code);
        const passwd *nobody = ::getpwnam("nobody");
        if (asNobody && (::geteuid() != 0 || !nobody))
            QSKIP("needs root, to become nobody in a child");
        Fixture f;
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(f.folder.path(), open));
        QVERIFY(QFile::setPermissions(f.locks, open));
        QCOMPARE(::chmod(QFile::encodeName(f.pty.name()).constData(), 0666), 0);

        // The holder: another Dvojstopa's link, open until it is killed.
        int said[2];
        QCOMPARE(::pipe(said), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::close(said[0]);
            TerminalPort port(f.folders());
            const char opened = port.open(f.port()) ? 1 : 0;
            if (::write(said[1], &opened, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(said[1]);
        char opened = 0;
        const bool heard = ::read(said[0], &opened, 1) == 1;
        ::close(said[0]);
        const auto endHolder = [&] {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        };
        if (!heard || opened != 1) {
            endHolder();
            QFAIL("the holder could not open the port");
        }
        if (killed)
            endHolder();

        int result = -1;
        if (asNobody) {
            const pid_t child = ::fork();
            if (child == 0) {
                if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                    ::_exit(255);
                TerminalPort port(f.folders());
                ::_exit(port.open(f.port()) ? 0 : port.errorCode());
            }
            int status = 0;
            if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
                result = WEXITSTATUS(status);
        } else {
            TerminalPort port(f.folders());
            result = port.open(f.port()) ? 0 : port.errorCode();
        }
        if (!killed)
            endHolder();
        QCOMPARE(result, code);
    }

    // Locks are looked for in every folder, ours goes in the first that
    // takes a file; where none does, the port is taken all the same.
    void everyFolderIsLookedAtAndOursGoesInTheFirstThatTakesIt()
    {
        Fixture f;
        const QString missing = f.folder.filePath("missing");
        const QString later = f.folder.filePath("later");
        QVERIFY(QDir().mkpath(later));
        const std::vector<std::string> folders{missing.toStdString(), f.locks.toStdString(), later.toStdString()};
        LiveProcess live;
        QVERIFY(writeAll(later + '/' + f.lockName(), standardLock(live.pid())));
        TerminalPort port(folders);
        QVERIFY(!port.open(f.port()));
        QCOMPARE(port.errorCode(), EBUSY);

        QVERIFY(QFile::remove(later + '/' + f.lockName()));
        QVERIFY(port.open(f.port()));
        QCOMPARE(QString::fromStdString(port.lockFilePath()), f.lockPath());
        port.close();

        TerminalPort nowhere({missing.toStdString()});
        QVERIFY(nowhere.open(f.port()));
        QVERIFY(nowhere.lockFilePath().empty());
    }

    // An ordinary user, in a child (the tests run as root, to whom every
    // process answers and every file opens): kill(pid, 0) answers EPERM
    // for another user's living process, whose lock holds; a lock folder
    // closed to him hides no lock from him; a lock file he may not read
    // refuses the port with that code.
    void ordinaryUserSeesLocksAsTheSystemLetsHim_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("code"); // of the opening, 0: it opens
        QTest::newRow("another user's living process") << "live" << EBUSY;
        QTest::newRow("a folder closed to him") << "closed folder" << 0;
        QTest::newRow("a lock file he may not read") << "unreadable" << EACCES;
    }

    void ordinaryUserSeesLocksAsTheSystemLetsHim()
    {
        QFETCH(QString, setting);
        QFETCH(int, code);
        const passwd *nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("needs root, to become nobody in a child");
        Fixture f;
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(f.folder.path(), open));
        QVERIFY(QFile::setPermissions(f.locks, open));
        QCOMPARE(::chmod(QFile::encodeName(f.pty.name()).constData(), 0666), 0);
        const QString closed = f.folder.filePath("closed");
        QVERIFY(QDir().mkpath(closed));
        QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        LiveProcess live; // root's
        const QByteArray held = standardLock(live.pid());
        const QString lock = setting == "closed folder" ? closed + '/' + f.lockName() : f.lockPath();
        QVERIFY(writeAll(lock, held));
        if (setting == "unreadable")
            QVERIFY(QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const std::vector<std::string> folders{closed.toStdString(), f.locks.toStdString()};
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(255);
            TerminalPort port(folders);
            ::_exit(port.open(f.port()) ? 0 : port.errorCode());
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), code);
        QCOMPARE(readAll(lock), held);
    }

    // The system's own lock folder, where this system has one: ours is
    // there while the port is open, and another program's there holds.
    void systemLockFolderIsUsed()
    {
        const std::vector<std::string> standard = PortLock::standardFolders();
        QCOMPARE(standard.front(), std::string("/var/lock"));
        if (!QFileInfo(QStringLiteral("/var/lock")).isDir() || ::access("/var/lock", W_OK) != 0)
            QSKIP("no writable /var/lock here");
        PseudoTerminal pty;
        const QString lock = "/var/lock/LCK.." + pty.name().mid(5).replace('/', '_');
        {
            TerminalPort port;
            QVERIFY(port.open(pty.name().toStdString()));
            QCOMPARE(QString::fromStdString(port.lockFilePath()), lock);
            QCOMPARE(readAll(lock), standardLock(::getpid()));
        }
        QVERIFY(!QFile::exists(lock));
        LiveProcess live;
        QVERIFY(writeAll(lock, standardLock(live.pid())));
        TerminalPort port;
        QVERIFY(!port.open(pty.name().toStdString()));
        QCOMPARE(port.errorCode(), EBUSY);
        QVERIFY(QFile::remove(lock));
    }
};

QTEST_GUILESS_MAIN(TestTerminalPort)
#include "tst_terminalport.moc"
