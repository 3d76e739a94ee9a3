// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV file on a POSIX disk, on real files in a temporary folder: what a
// save does with what stands at the path, a save killed on its way, and a
// small disk that fills up. What the window shows of it is tested with the
// window (tst_recording).
#include "PosixCsvFile.h"
#include "SaveJournal.h"
#include "SmallDisk.h"
#include "WindowTexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The user nobody, whom a child of a test run as root becomes.
constexpr uid_t Nobody = 65534;

const std::string OldContent = "x;Vstup_1;Vstup_2\n0;1;2\n";

std::string newContent()
{
    std::string text = "x;Vstup_1;Vstup_2\n";
    for (int i = -50000; i <= 0; ++i)
        text += std::to_string(i) + ";" + std::to_string(i & 0x7F) + ";\n";
    return text;
}

std::string contentOf(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(unreadable)");
}

void writeFile(const std::string &path, const std::string &content, mode_t mode)
{
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.data(), qint64(content.size())), qint64(content.size()));
    file.close();
    QCOMPARE(::chmod(path.c_str(), mode), 0);
}

mode_t modeOf(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

QStringList namesIn(const std::string &folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A whole save of content to path: empty when it was saved, otherwise the
// step that failed and why.
std::string save(const std::string &path, const std::string &content,
                 PosixCsvFile::NewFile newFile = PosixCsvFile::NewFile::Unnamed)
{
    PosixCsvFile file(newFile);
    std::string error;
    if (!file.open(path, error))
        return "open: " + error;
    // in blocks, as the saving writes them
    for (size_t at = 0; at < content.size(); at += 64 << 10)
        if (!file.append(content.data() + at, std::min<size_t>(64 << 10, content.size() - at), error))
            return "append: " + error;
    if (!file.commit(error))
        return "commit: " + error;
    return {};
}

// save() in a child process that runs as nobody; what it said.
std::string saveAsNobody(const std::string &path, const std::string &content)
{
    int said[2];
    if (::pipe(said) != 0)
        return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        const std::string result = ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0 ? save(path, content) : "(not nobody)";
        _exit(::write(said[1], result.data(), result.size()) == ssize_t(result.size()) ? 0 : 1);
    }
    ::close(said[1]);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = ::read(said[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(got));
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "(the child failed)";
}
}

// Who saves: this user, nobody when this is root (else this user, who is
// not root either), or root.
enum class Saver { Self, NotRoot, Root };
Q_DECLARE_METATYPE(Saver)

class TestCsvFile : public QObject
{
    Q_OBJECT

    // A folder of its own for each case.
    std::unique_ptr<QTemporaryDir> folder;

    std::string at(const QString &name) const { return folder->filePath(name).toStdString(); }
    std::string folderPath() const { return folder->path().toStdString(); }

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    // The file a save writes is data/cil.csv, at the path itself or where a
    // link at vzorky.csv leads; what stood there beforehand, and who saves.
    // A save replaces the file whole, keeping its permissions, or is refused
    // before anything is written; a link stays; nothing is left beside.
    void whatStandsAtThePath_data()
    {
        QTest::addColumn<QString>("link");    // the link's text at vzorky.csv; none when empty
        QTest::addColumn<int>("mode");        // of the file beforehand; -1: there is none
        QTest::addColumn<Saver>("saver");
        QTest::addColumn<QString>("refusal"); // why open refuses it; empty: saved
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("new file") << "" << -1 << Saver::Self << "";
        QTest::newRow("existing file: its mode kept") << "" << 0604 << Saver::Self << "";
        QTest::newRow("read-only file of a user: refused") << "" << 0444 << Saver::NotRoot << denied;
        QTest::newRow("read-only file, by root: written, still read-only") << "" << 0444 << Saver::Root << "";
        QTest::newRow("relative link to nothing: its file made") << "data/cil.csv" << -1 << Saver::Self << "";
        QTest::newRow("absolute link to a file: that file written") << "(absolute)" << 0640 << Saver::Self << "";
    }

    void whatStandsAtThePath()
    {
        QFETCH(QString, link);
        QFETCH(int, mode);
        QFETCH(Saver, saver);
        QFETCH(QString, refusal);
        const bool root = ::geteuid() == 0;
        if (saver == Saver::Root && !root)
            QSKIP("needs root");
        const std::string data = at("data");
        const std::string target = at("data/cil.csv");
        QVERIFY(QDir().mkpath(QString::fromStdString(data)));
        if (mode >= 0)
            writeFile(target, OldContent, mode_t(mode));
        const std::string linkText = link == "(absolute)" ? target : link.toStdString();
        const std::string path = link.isEmpty() ? target : at("vzorky.csv");
        if (!link.isEmpty())
            QCOMPARE(::symlink(linkText.c_str(), path.c_str()), 0);
        const QStringList names = namesIn(folderPath());
        const mode_t mask = ::umask(0);
        ::umask(mask);

        const std::string content = newContent();
        std::string said;
        if (saver == Saver::NotRoot && root) {
            // nobody's own file, in nobody's own folder
            QCOMPARE(::chmod(folderPath().c_str(), 0755), 0);
            QCOMPARE(::chown(data.c_str(), Nobody, Nobody), 0);
            if (mode >= 0)
                QCOMPARE(::chown(target.c_str(), Nobody, Nobody), 0);
            said = saveAsNobody(path, content);
        } else {
            said = save(path, content);
        }

        if (refusal.isEmpty()) {
            QCOMPARE(said, std::string());
            QVERIFY(contentOf(target) == content);
            QCOMPARE(modeOf(target), mode >= 0 ? mode_t(mode) : mode_t(0666 & ~mask));
        } else {
            QCOMPARE(said, "open: " + refusal.toStdString());
            QCOMPARE(contentOf(target), OldContent);
            QCOMPARE(modeOf(target), mode_t(mode));
        }
        QCOMPARE(namesIn(folderPath()), names);
        QCOMPARE(namesIn(data), QStringList{"cil.csv"});
        if (!link.isEmpty()) {
            char text[4096] = {};
            QCOMPARE(::readlink(path.c_str(), text, sizeof text - 1), ssize_t(linkText.size()));
            QCOMPARE(std::string(text), linkText);
        }
    }

    // A save killed after it wrote leaves the old file and nothing beside
    // it; where the new file had a name from the start (a file system
    // without unnamed files), the name stays until the next save there
    // removes it, but not those of a process that runs, nor another file's.
    void killedSaveLeavesNothingBehind_data()
    {
        QTest::addColumn<PosixCsvFile::NewFile>("newFile");
        QTest::addColumn<int>("leftBehind");
        QTest::newRow("unnamed new file") << PosixCsvFile::NewFile::Unnamed << 0;
        QTest::newRow("named new file") << PosixCsvFile::NewFile::Named << 1;
    }

    void killedSaveLeavesNothingBehind()
    {
        QFETCH(PosixCsvFile::NewFile, newFile);
        QFETCH(int, leftBehind);
        const std::string path = at("vzorky.csv");
        writeFile(path, OldContent, 0644);
        const std::string content = newContent();

        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            PosixCsvFile file(newFile);
            std::string error;
            if (file.open(path, error) && file.append(content.data(), content.size(), error)
                && ::write(ready[1], "!", 1) == 1)
                ::raise(SIGKILL);
            _exit(1);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool written = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(written && WIFSIGNALED(status));

        QCOMPARE(contentOf(path), OldContent);
        QStringList names = namesIn(folderPath());
        QCOMPARE(names.size(), 1 + leftBehind);
        uint64_t pid = 0;
        for (const QString &name : names)
            QVERIFY2(name == "vzorky.csv" || (SaveJournal::isSideName(name.toStdString(), "vzorky.csv", pid) && pid == uint64_t(child)),
                     qPrintable(name));

        const QString running = QString::fromStdString(SaveJournal::sideName("vzorky.csv", uint64_t(::getpid()), 999));
        const QString other = QString::fromStdString(SaveJournal::sideName("jine.csv", uint64_t(child), 0));
        writeFile(at(running), "mine", 0644);
        writeFile(at(other), "another file's", 0644);
        QCOMPARE(save(path, content, newFile), std::string());
        QVERIFY(contentOf(path) == content);
        QCOMPARE(namesIn(folderPath()), (QStringList{other, "vzorky.csv", running}));
    }

    // A disk without room: the save fails with the system's reason, the old
    // file stays as it was, and nothing is left beside it.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<PosixCsvFile::NewFile>("newFile");
        QTest::newRow("unnamed new file") << PosixCsvFile::NewFile::Unnamed;
        QTest::newRow("named new file") << PosixCsvFile::NewFile::Named;
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(PosixCsvFile::NewFile, newFile);
        const QString disk = folder->filePath("disk");
        const SmallDisk small(disk);
        if (!small.isMounted())
            QSKIP("needs root, to mount a small file system that can be filled");
        const std::string path = (disk + "/vzorky.csv").toStdString();
        writeFile(path, OldContent, 0644);
        {
            QFile fill(disk + "/filler");
            QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'x');
            while (fill.write(block) == block.size()) {
            }
        }
        const std::string said = save(path, newContent(), newFile);
        const std::string reason = std::strerror(ENOSPC);
        QVERIFY2(said.size() > reason.size() && said.compare(said.size() - reason.size(), reason.size(), reason) == 0,
                 said.c_str());
        QCOMPARE(contentOf(path), OldContent);
        QCOMPARE(namesIn(disk.toStdString()), (QStringList{"filler", "vzorky.csv"}));
    }
};

QTEST_APPLESS_MAIN(TestCsvFile)
#include "tst_csvfile.moc"
