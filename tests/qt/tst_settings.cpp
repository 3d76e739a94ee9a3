// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file on the disk: where it lives, and what only a real file
// system shows of its store. The editing rules are the core's, tested there.
#include "BaudRate.h"
#include "LinkSettings.h"
#include "PosixFileStore.h"
#include "SaveJournal.h"
#include "SettingsLocation.h"
#include "SmallDisk.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <pwd.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A literal's bytes, NULs included.
template <size_t Size>
QByteArray bytes(const char (&literal)[Size])
{
    return QByteArray(literal, Size - 1);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LinkSettings readSettings(const QString &path)
{
    PosixFileStore store;
    return LinkSettings::read(store, path.toStdString());
}

// Why settings could not be written to path, or an empty text when they were.
QString writeError(const LinkSettings &settings, const QString &path)
{
    PosixFileStore store;
    std::string error;
    if (!settings.write(store, path.toStdString(), &error) && error.empty())
        return QStringLiteral("failed without a message");
    return QString::fromStdString(error);
}

// Runs what in a child process as user nobody; true when it returned true
// there. Skips where there is no such user or this is not root.
bool asNobody(const std::function<bool()> &what)
{
    const passwd *nobody = getpwnam("nobody");
    if (!nobody || geteuid() != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(2);
        _exit(what() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs check in a child process that an alarm ends after a second; true
// when check returned true there in time. A hang fails the test instead of
// hanging it, and leaves nothing behind.
bool trueWithinASecond(const std::function<bool()> &check)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(1);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}

Q_DECLARE_METATYPE(BaudRate)

class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        path = dir.filePath(QLatin1String(LinkSettings::FileName));
        QFile::remove(path);
        QFile::remove(dir.filePath("real.ini"));
        // The journals of in-place saves go here, not into the user's folder.
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    }

    // Whatever bytes the file holds, the window shows what can be read of
    // it and closes, saving every other byte as it was.
    void fileThatHoldsAnyBytesIsReadAndTheWindowCloses_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QByteArray>("after");
        const auto utf16 = [](const QString &text) {
            return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        };
        QTest::newRow("NUL in another section")
            << bytes("[Serial]\nCom=COM4\n[Other]\nA=\0\n") << "COM4" << bytes("[Serial]\nCom=COM1\nBaudRate=9600\n[Other]\nA=\0\n");
        QTest::newRow("cut short by a crash, ending in NULs")
            << bytes("[Serial]\nCom=COM4\nBaudRate=9600\n\0\0\0\0") << "COM4" << bytes("[Serial]\nCom=COM1\nBaudRate=9600\n\0\0\0\0");
        QTest::newRow("UTF-16 without a byte order mark")
            << utf16("[Serial]\r\nCom=COM4\r\n") << "COM4" << utf16("[Serial]\r\nCom=COM1\r\nBaudRate=9600\r\n");
    }

    void fileThatHoldsAnyBytesIsReadAndTheWindowCloses()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, port);
        QFETCH(QByteArray, after);
        WindowFixture f;
        writeFile(f.settingsPath(), before);
        f.start();
        QCOMPARE(f.session->port(), port);
        QVERIFY(f.session->choosePort(QStringLiteral("COM1")));
        QVERIFY(f.session->chooseBaudRate(BaudRate::Baud9600));
        QVERIFY(f.window->close());
        QVERIFY(!f.window->isVisible());
        QVERIFY2(f.errors.shown.isEmpty(), qPrintable(f.errors.shown.join('\n')));
        QCOMPARE(readFile(f.settingsPath()), after);
    }

    // A save killed while it writes the file in place (the folder takes no
    // new file): the next read finds the old file or the new one, exactly,
    // at whatever moment the kill came.
    void inPlaceSaveKilledAtAnyMomentLeavesTheOldFileOrTheNew()
    {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody || geteuid() != 0)
            QSKIP("needs root and the user nobody, to drop to a user that cannot write the folder");
        const QString folder = dir.filePath("locked");
        const QString journals = dir.filePath("journals");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(journals));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(journals).constData(), 0777) == 0);
        const std::string file = (folder + "/Dvojstopa.ini").toStdString();
        // 4 MB, of which all but the first line moves by a save.
        QByteArray body(4 << 20, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = (i % 61 == 60) ? '\n' : char('a' + i % 23);
        const std::string oldContent = ("[Serial]\nCom=COM1\n" + body).toStdString();
        const std::string newContent = ("[Serial]\nCom=/dev/ttyUSB0\n" + body).toStdString();
        writeFile(QString::fromStdString(file), QByteArray::fromStdString(oldContent));
        QVERIFY(::chmod(file.c_str(), 0666) == 0);

        // Every write to the file and to the journal is seen here.
        const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(changes >= 0);
        const auto closeChanges = qScopeGuard([changes] { close(changes); });
        QVERIFY(inotify_add_watch(changes, QFile::encodeName(folder).constData(), IN_MODIFY) >= 0);
        QVERIFY(inotify_add_watch(changes, QFile::encodeName(journals).constData(), IN_MODIFY) >= 0);

        // Saves content as nobody in a child, and kills it once the file or
        // the journal has been written to that many times (never, when
        // negative); true when the child started, and finished unless killed.
        const auto save = [&](const std::string &content, int writes) {
            int ready[2];
            if (pipe(ready) != 0)
                return false;
            const pid_t child = fork();
            if (child == 0) {
                close(ready[0]);
                if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                    _exit(2);
                PosixFileStore store(journals.toStdString());
                if (::write(ready[1], "!", 1) != 1)
                    _exit(3);
                _exit(store.write(file, content) ? 0 : 1);
            }
            close(ready[1]);
            char byte = 0;
            const bool started = ::read(ready[0], &byte, 1) == 1;
            // Counts the writes until there are enough, or the child has
            // ended (its end of the pipe closes).
            for (int seen = 0; started && writes >= 0 && seen < writes;) {
                pollfd watched[] = {{changes, POLLIN, 0}, {ready[0], POLLIN, 0}};
                if (poll(watched, 2, -1) < 0 || (watched[1].revents & (POLLHUP | POLLIN)))
                    break;
                alignas(inotify_event) char events[4096];
                for (ssize_t got; (got = ::read(changes, events, sizeof events)) > 0;)
                    for (ssize_t at = 0; at < got; at += ssize_t(sizeof(inotify_event)) + reinterpret_cast<inotify_event *>(events + at)->len)
                        ++seen;
            }
            if (started && writes >= 0)
                kill(child, SIGKILL);
            close(ready[0]);
            int status = 0;
            waitpid(child, &status, 0);
            char events[4096];
            while (::read(changes, events, sizeof events) > 0) {
            }
            return started && (writes >= 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        };
        // The folder takes no new file from nobody, and a whole save works.
        QVERIFY(!asNobody([folder] { return QFile(folder + "/new").open(QIODevice::WriteOnly); }));
        QVERIFY(save(newContent, -1));
        QCOMPARE(readFile(QString::fromStdString(file)).toStdString() == newContent, true);

        std::mt19937 random(20251215);
        std::string expected = newContent;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string &other = expected == oldContent ? newContent : oldContent;
            QVERIFY(save(other, int(random() % 12)));
            std::string read;
            PosixFileStore store(journals.toStdString());
            QCOMPARE(store.read(file, read), FileStore::ReadResult::Read);
            QVERIFY2(read == oldContent || read == newContent,
                     qPrintable(QStringLiteral("attempt %1: %2 bytes, neither file").arg(attempt).arg(read.size())));
            // and the file itself is complete, its journal gone
            QVERIFY(readFile(QString::fromStdString(file)).toStdString() == read);
            QCOMPARE(QDir(journals).entryList(QDir::Files | QDir::Hidden), QStringList());
            expected = read;
        }
    }

    // A journal that could not be completed (the file could not be written
    // then) is gone after a save that replaces the file, and never applied
    // to the new file.
    void journalLeftByAnUnwritableFileIsDroppedByTheNextSave()
    {
        const QString journals = dir.filePath("journals");
        QVERIFY(QDir().mkpath(journals));
        const std::string file = path.toStdString();
        const std::string before = "[Serial]\nCom=COM1\n";
        size_t offset = 0;
        const std::string journal = SaveJournal::make(file, before, "[Serial]\nCom=COM2\n", offset);
        writeFile(journals + "/" + QString::fromStdString(SaveJournal::journalName(file)), QByteArray::fromStdString(journal));
        writeFile(path, QByteArray::fromStdString(before));
        PosixFileStore store(journals.toStdString());
        QVERIFY(store.write(file, "[Serial]\nCom=COM3\n"));
        std::string read;
        QCOMPARE(store.read(file, read), FileStore::ReadResult::Read);
        QCOMPARE(read, std::string("[Serial]\nCom=COM3\n"));
        QCOMPARE(QDir(journals).entryList(QDir::Files), QStringList());
    }

    // The new files of saves that were killed are removed at the next read,
    // but only those of processes that are gone.
    void leftoversOfKilledSavesAreRemoved()
    {
        const pid_t gone = fork();
        if (gone == 0)
            _exit(0);
        QVERIFY(waitpid(gone, nullptr, 0) == gone);
        const std::string name = LinkSettings::FileName;
        const QString deadOne = dir.filePath(QString::fromStdString(SaveJournal::sideName(name, uint64_t(gone), 0)));
        const QStringList kept{
            QString::fromStdString(SaveJournal::sideName(name, uint64_t(getpid()), 3)), // a save that runs
            QString::fromStdString(SaveJournal::sideName("Other.ini", uint64_t(gone), 0)),
            QString::fromStdString(name + ".new-"),
            QString::fromStdString(name + ".new-" + std::to_string(gone) + "-x"),
        };
        writeFile(deadOne, "half a sav");
        for (const QString &keep : kept)
            writeFile(dir.filePath(keep), "mine");
        writeFile(path, "[Serial]\nCom=COM2\n");
        QCOMPARE(readSettings(path).port, std::string("COM2"));
        QVERIFY(!QFile::exists(deadOne));
        for (const QString &keep : kept)
            QVERIFY2(QFile::exists(dir.filePath(keep)), qPrintable(keep));
        for (const QString &keep : kept)
            QFile::remove(dir.filePath(keep));
        // also when the killed save was the first, and there is no file yet
        QFile::remove(path);
        writeFile(deadOne, "");
        QCOMPARE(readSettings(path).port, std::string("COM1"));
        QVERIFY(!QFile::exists(deadOne));
    }

    void fileOnTheDiskRoundTrips()
    {
        const LinkSettings none = readSettings(path);
        QCOMPARE(none.port, std::string("COM1"));
        QCOMPARE(none.baudRate, BaudRate::Baud19200);
        QVERIFY(!QFile::exists(path)); // reading makes no file

        QVERIFY(writeError(LinkSettings{"/dev/ttyACM0", BaudRate::Baud256000}, path).isEmpty());
        QCOMPARE(readFile(path), QByteArray("[Serial]\nCom=/dev/ttyACM0\nBaudRate=256000\n"));
        const LinkSettings read = readSettings(path);
        QCOMPARE(read.port, std::string("/dev/ttyACM0"));
        QCOMPARE(read.baudRate, BaudRate::Baud256000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(LinkSettings::FileName)});
    }

    void installedProgramKeepsItsSettingsInTheUsersConfiguration()
    {
        const QByteArray configHome = dir.filePath("config").toLocal8Bit();
        qputenv("XDG_CONFIG_HOME", configHome);
        const QString here = QCoreApplication::applicationDirPath();
        QCOMPARE(SettingsLocation::filePath(here), QString::fromLocal8Bit(configHome) + "/Dvojstopa/Dvojstopa.ini");
        // the same folder by another way
        QVERIFY(QFile::link(here, dir.filePath("bin-link")));
        QCOMPARE(SettingsLocation::filePath(dir.filePath("bin-link")), QString::fromLocal8Bit(configHome) + "/Dvojstopa/Dvojstopa.ini");
        // run from elsewhere, or built without an install folder: beside the executable
        QCOMPARE(SettingsLocation::filePath(dir.path()), QDir(here).filePath("Dvojstopa.ini"));
        QCOMPARE(SettingsLocation::filePath(), QDir(here).filePath("Dvojstopa.ini"));
        QFile::remove(dir.filePath("bin-link"));
        qunsetenv("XDG_CONFIG_HOME");

        // the first save makes the folder
        const QString nested = QString::fromLocal8Bit(configHome) + "/Dvojstopa/Dvojstopa.ini";
        QVERIFY(writeError(LinkSettings(), nested).isEmpty());
        QCOMPARE(readFile(nested), QByteArray("[Serial]\nCom=COM1\nBaudRate=19200\n"));
    }

    void modeAndSymlinkTargetAreKept()
    {
        const QString target = dir.filePath("real.ini");
        writeFile(target, "[Serial]\nCom=COM1\n");
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(QFile::link(target, path));
        QVERIFY(writeError(LinkSettings{"COM2", BaudRate::Baud300}, path).isEmpty());
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(readFile(target), QByteArray("[Serial]\nCom=COM2\nBaudRate=300\n"));
        QCOMPARE(QFile::permissions(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                 | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    }

    void whatIsNoRegularFileIsNeitherReadNorReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device that never ends") << "zero";
        QTest::newRow("folder") << "folder";
    }

    void whatIsNoRegularFileIsNeitherReadNorReplaced()
    {
        QFETCH(QString, kind);
        if (kind == "fifo")
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == "zero" && geteuid() == 0)
            // A node of its own, so that a store that failed to refuse it
            // would replace the node here and not the system's /dev/zero.
            QVERIFY(mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0);
        else if (kind == "zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir().mkpath(path));
        const auto remove = qScopeGuard([&] {
            if (!QDir().rmdir(path))
                QFile::remove(path);
        });

        // read as the defaults, and not written over, each at once
        QVERIFY(trueWithinASecond([p = path] {
            const LinkSettings read = readSettings(p);
            return read.port == "COM1" && read.baudRate == BaudRate::Baud19200;
        }));
        QVERIFY(trueWithinASecond([p = path] { return writeError(LinkSettings(), p) == QStringLiteral("Unable to write to ") + p; }));
        // nor by the store itself
        QVERIFY(trueWithinASecond([p = path] {
            std::string bytes;
            PosixFileStore store;
            return store.read(p.toStdString(), bytes) == FileStore::ReadResult::Unusable && !store.write(p.toStdString(), "[Serial]\n");
        }));
        struct stat status {};
        QVERIFY(lstat(QFile::encodeName(path).constData(), &status) == 0);
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(status.st_mode));
        else if (kind == "zero")
            QVERIFY(geteuid() == 0 ? S_ISCHR(status.st_mode) : S_ISLNK(status.st_mode));
        else
            QVERIFY(S_ISDIR(status.st_mode));
    }

    void writableFileInAFolderThatTakesNoNewFileIsWrittenInPlace()
    {
        if (!getpwnam("nobody") || geteuid() != 0)
            QSKIP("needs root and the user nobody, to drop to a user that cannot write the folder");
        writeFile(path, "; shared\n[Serial]\nCom=COM1\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString file = path;
        QVERIFY(asNobody([file] { return writeError(LinkSettings{"COM3", BaudRate::Baud600}, file).isEmpty(); }));
        QCOMPARE(readFile(path), QByteArray("; shared\n[Serial]\nCom=COM3\nBaudRate=600\n"));
        // and nobody could not have made a new file there
        QVERIFY(!asNobody([d = dir.path()] { return QFile(d + "/new").open(QIODevice::WriteOnly); }));
        // a shorter content is cut to its length
        QVERIFY(asNobody([file] { return writeError(LinkSettings{"C", BaudRate::Baud600}, file).isEmpty(); }));
        QCOMPARE(readFile(path), QByteArray("; shared\n[Serial]\nCom=C\nBaudRate=600\n"));
    }

    // A save on a full disk fails and leaves the file as it was, byte for
    // byte, whether it goes through a new file or, where the folder takes no
    // new file, in place; with room again, the same save succeeds.
    void fullDiskLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("new file renamed over the old one") << false;
        QTest::newRow("in place") << true;
    }

    void fullDiskLeavesTheFileAsItWas()
    {
        QFETCH(bool, inPlace);
        const QString disk = dir.filePath("disk");
        const SmallDisk small(disk);
        if (!small.isMounted())
            QSKIP("needs root, to mount a small file system that can be filled");
        const QString file = disk + "/Dvojstopa.ini";
        // A whole page of the file system, so that what is added needs another.
        QByteArray before("[Serial]\nCom=\n");
        before.prepend("; my notes " + QByteArray(4096 - before.size() - 12, '.') + '\n');
        writeFile(file, before);
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
        if (inPlace)
            QVERIFY(QFile::setPermissions(disk, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther));
        // The save adds a key and a value: it needs room the disk has not.
        const QString filler = disk + "/filler";
        {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'x');
            while (fill.write(block) == block.size()) {
            }
        }
        const LinkSettings settings{"/dev/ttyUSB0", BaudRate::Baud115200};
        const auto save = [&] {
            return inPlace ? asNobody([&] { return writeError(settings, file).isEmpty(); }) : writeError(settings, file).isEmpty();
        };
        if (inPlace && !getpwnam("nobody"))
            QSKIP("needs the user nobody, to drop to a user that cannot write the folder");
        // The journal of the in-place save goes where nobody may write it.
        const QString journals = dir.filePath("config/Dvojstopa");
        QVERIFY(QDir().mkpath(journals));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("config")).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(journals).constData(), 0777) == 0);
        QVERIFY(!save());
        QCOMPARE(writeError(settings, disk + "/other.ini"), QStringLiteral("Unable to write to ") + disk + "/other.ini");
        QCOMPARE(readFile(file), before);
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file left behind
        QCOMPARE(QDir(journals).entryList({"*.journal"}, QDir::Files | QDir::Hidden), QStringList()); // nor a journal

        QVERIFY(QFile::remove(filler));
        QVERIFY(save());
        QCOMPARE(readFile(file), before.chopped(1) + "/dev/ttyUSB0\nBaudRate=115200\n");
    }

    // On a medium that takes no write, a save that changes nothing succeeds
    // (the window closes); one that changes a value fails.
    void unchangedFileSavesOnAReadOnlyDisk()
    {
        const QString disk = dir.filePath("readonly");
        SmallDisk small(disk);
        if (!small.isMounted())
            QSKIP("needs root, to mount a file system and make it read-only");
        const QString file = disk + "/Dvojstopa.ini";
        const QByteArray before("; kept\r\n[Serial]\r\nCom=/dev/ttyUSB0\r\nBaudRate=Custom\r\n");
        writeFile(file, before);
        QVERIFY(small.makeReadOnly());

        const LinkSettings settings = readSettings(file);
        QCOMPARE(settings.baudRate, BaudRate::Custom);
        QCOMPARE(writeError(settings, file), QString());
        QCOMPARE(writeError(LinkSettings{"/dev/ttyUSB1", BaudRate::Custom}, file), QStringLiteral("Unable to write to ") + file);
        QCOMPARE(readFile(file), before);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
