// SPDX-License-Identifier: GPL-3.0-or-later
#include "BaudRate.h"
#include "IniFile.h"
#include "LinkSettings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

// 4096 printable characters and line ends, as a stray file might hold.
QByteArray randomText()
{
    QRandomGenerator random(4096);
    QByteArray text(4096, Qt::Uninitialized);
    for (char &c : text) {
        const int pick = int(random.bounded(96));
        c = pick == 95 ? '\n' : char(' ' + pick);
    }
    return text;
}

// Why settings could not be written to path, or an empty text when they were.
QString writeError(const LinkSettings &settings, const QString &path)
{
    QString error;
    if (!settings.write(path, &error) && error.isEmpty())
        return QStringLiteral("failed without a message");
    return error;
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
    }

    void noFileGivesTheDefaultsAndCreatesNothing()
    {
        const LinkSettings settings = LinkSettings::read(path);
        QCOMPARE(settings.port, QStringLiteral("COM1"));
        QCOMPARE(settings.baudRate, BaudRate::Baud19200);
        QVERIFY(!QFile::exists(path));
    }

    void storedValuesAreTakenAsTheyStand_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("savedRate");
        QTest::newRow("115200") << QByteArray("[Serial]\nCom=COM4\nBaudRate=115200\n") << "COM4" << int(BaudRate::Baud115200) << QByteArray("115200");
        QTest::newRow("custom in small letters") << QByteArray("[Serial]\nCom=COM1\nBaudRate=custom\n") << "COM1" << int(BaudRate::Custom) << QByteArray("Custom");
        QTest::newRow("junk") << QByteArray("[Serial]\nBaudRate=fast\n") << "COM1" << int(BaudRate::Baud9600) << QByteArray("9600");
        QTest::newRow("number not in the table") << QByteArray("[Serial]\nBaudRate=12345\n") << "COM1" << int(BaudRate::Baud9600) << QByteArray("9600");
        QTest::newRow("empty speed") << QByteArray("[Serial]\nBaudRate=\n") << "COM1" << int(BaudRate::Baud9600) << QByteArray("9600");
        QTest::newRow("empty port stays empty") << QByteArray("[Serial]\nCom=\n") << "" << int(BaudRate::Baud19200) << QByteArray("19200");
        QTest::newRow("small letters kept") << QByteArray("[Serial]\nCom=com3\n") << "com3" << int(BaudRate::Baud19200) << QByteArray("19200");
        QTest::newRow("names in any case") << QByteArray("[SERIAL]\ncom=/dev/ttyUSB0\nbaudrate=57600\n") << "/dev/ttyUSB0" << int(BaudRate::Baud57600) << QByteArray("57600");
        QTest::newRow("no section") << QByteArray("[Other]\nCom=COM9\n") << "COM1" << int(BaudRate::Baud19200) << QByteArray("19200");
    }

    void storedValuesAreTakenAsTheyStand()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, port);
        QFETCH(int, rate);
        QFETCH(QByteArray, savedRate);
        writeFile(path, content);

        const LinkSettings settings = LinkSettings::read(path);
        QCOMPARE(settings.port, port);
        QCOMPARE(int(settings.baudRate), rate);

        QVERIFY(settings.write(path));
        const IniFile saved(path);
        QCOMPARE(saved.value("Serial", "BaudRate", "none").toUtf8(), savedRate);
        QCOMPARE(saved.value("Serial", "Com", "none"), port);
    }

    void newFileHoldsTheSectionThenPortThenSpeed()
    {
        QVERIFY((LinkSettings{QStringLiteral("/dev/ttyACM0"), BaudRate::Baud256000}.write(path)));
        QCOMPARE(readFile(path), QByteArray("[Serial]\nCom=/dev/ttyACM0\nBaudRate=256000\n"));
    }

    void saveChangesOnlyTheTwoValues_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("readPort");
        QTest::addColumn<int>("readRate");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("comments before, between and after")
            << QByteArray("; mine\n[Serial]\n; port\nCom=COM2\n# speed\nBaudRate=9600\n; last\n") << "COM2" << int(BaudRate::Baud9600)
            << "COM5" << int(BaudRate::Baud115200) << QByteArray("; mine\n[Serial]\n; port\nCom=COM5\n# speed\nBaudRate=115200\n; last\n");
        QTest::newRow("notes without =, a key added after the last key")
            << QByteArray("[Other]\nverbose\n[Serial]\nthis line is a note\nCom=COM2\nnote\n\n[Tail]\nx=1\n") << "COM2" << int(BaudRate::Baud19200)
            << "COM2" << int(BaudRate::Baud19200) << QByteArray("[Other]\nverbose\n[Serial]\nthis line is a note\nCom=COM2\nBaudRate=19200\nnote\n\n[Tail]\nx=1\n");
        QTest::newRow("duplicates: the first section and the first key")
            << QByteArray("[Serial]\nCom=first\nCom=second\n[Serial]\nCom=third\nBaudRate=300\n") << "first" << int(BaudRate::Baud19200)
            << "COM9" << int(BaudRate::Baud57600) << QByteArray("[Serial]\nCom=COM9\nCom=second\nBaudRate=57600\n[Serial]\nCom=third\nBaudRate=300\n");
        QTest::newRow("odd case and spacing kept")
            << QByteArray("[ sERIAL ]\n  com =  x \nBAUDRATE\t=\t600\n") << "x" << int(BaudRate::Baud600)
            << "/dev/ttyUSB1" << int(BaudRate::Baud600) << QByteArray("[ sERIAL ]\n  com =  /dev/ttyUSB1 \nBAUDRATE\t=\t600\n");
        QTest::newRow("CRLF") << QByteArray("[Serial]\r\nCom=COM1\r\n\r\n[Other]\r\nA=1\r\n") << "COM1" << int(BaudRate::Baud19200)
                              << "COM3" << int(BaudRate::Baud9600) << QByteArray("[Serial]\r\nCom=COM3\r\nBaudRate=9600\r\n\r\n[Other]\r\nA=1\r\n");
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[Serial]\nCom=COM1\n") << "COM1" << int(BaudRate::Baud19200)
                                               << "COM2" << int(BaudRate::Baud110) << QByteArray("\xEF\xBB\xBF[Serial]\nCom=COM2\nBaudRate=110\n");
        QTest::newRow("UTF-16 LE") << utf16("[Serial]\r\nCom=K\u00e4se\r\nBaudRate=300\r\n", true) << QString::fromUtf8("K\u00e4se") << int(BaudRate::Baud300)
                                   << QString::fromUtf8("/dev/\u00fc") << int(BaudRate::Baud600) << utf16(QString::fromUtf8("[Serial]\r\nCom=/dev/\u00fc\r\nBaudRate=600\r\n"), true);
        QTest::newRow("UTF-16 BE") << utf16("; x\n[Serial]\n", false) << "COM1" << int(BaudRate::Baud19200)
                                   << "COM4" << int(BaudRate::Baud4800) << utf16("; x\n[Serial]\nCom=COM4\nBaudRate=4800\n", false);
        QTest::newRow("no final line end") << QByteArray("[Serial]\nCom=COM1") << "COM1" << int(BaudRate::Baud19200)
                                           << "COM2" << int(BaudRate::Baud1200) << QByteArray("[Serial]\nCom=COM2\nBaudRate=1200");
        QTest::newRow("section added after a last line without its end")
            << QByteArray("[Other]\nA=1") << "COM1" << int(BaudRate::Baud19200)
            << "COM1" << int(BaudRate::Baud19200) << QByteArray("[Other]\nA=1\n[Serial]\nCom=COM1\nBaudRate=19200\n");
        QTest::newRow("bytes that are no UTF-8") << QByteArray("; K\xE4se\n[Serial]\nCom=COM1\n") << "COM1" << int(BaudRate::Baud19200)
                                                 << "COM1" << int(BaudRate::Baud19200) << QByteArray("; K\xE4se\n[Serial]\nCom=COM1\nBaudRate=19200\n");
        QTest::newRow("lone CR line ends") << QByteArray("; old Mac\r[Serial]\rCom=COM1\r") << "COM1" << int(BaudRate::Baud19200)
                                           << "COM2" << int(BaudRate::Baud1200) << QByteArray("; old Mac\r[Serial]\rCom=COM2\rBaudRate=1200\r");
        QTest::newRow("value in an 8-bit encoding, unchanged") << QByteArray("[Serial]\nCom=caf\xE9\nBaudRate=300\n") << QString::fromUtf8("caf\u00e9") << int(BaudRate::Baud300)
                                                               << QString::fromUtf8("caf\u00e9") << int(BaudRate::Baud300) << QByteArray("[Serial]\nCom=caf\xE9\nBaudRate=300\n");
        QTest::newRow("value in an 8-bit encoding, changed") << QByteArray("[Serial]\nCom=caf\xE9\nBaudRate=300\n") << QString::fromUtf8("caf\u00e9") << int(BaudRate::Baud300)
                                                             << QString::fromUtf8("/dev/\u00fc") << int(BaudRate::Baud300) << QByteArray("[Serial]\nCom=/dev/\xC3\xBC\nBaudRate=300\n");
        const QByteArray random = randomText();
        QTest::newRow("random printable text") << random << "COM1" << int(BaudRate::Baud19200) << "COM7" << int(BaudRate::Baud38400)
                                               << random + (random.endsWith('\n') ? "" : "\n") + "[Serial]\nCom=COM7\nBaudRate=38400\n";
    }

    void saveChangesOnlyTheTwoValues()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, readPort);
        QFETCH(int, readRate);
        QFETCH(QString, port);
        QFETCH(int, rate);
        QFETCH(QByteArray, after);
        writeFile(path, before);

        const LinkSettings read = LinkSettings::read(path);
        QCOMPARE(read.port, readPort);
        QCOMPARE(int(read.baudRate), readRate);
        QVERIFY((LinkSettings{port, BaudRate(rate)}.write(path)));
        QCOMPARE(readFile(path), after);
        QCOMPARE(LinkSettings::read(path).port, port); // and it reads back
    }

    void installedProgramKeepsItsSettingsInTheUsersConfiguration()
    {
        const QByteArray configHome = dir.filePath("config").toLocal8Bit();
        qputenv("XDG_CONFIG_HOME", configHome);
        const QString here = QCoreApplication::applicationDirPath();
        QCOMPARE(LinkSettings::defaultPath(here), QString::fromLocal8Bit(configHome) + "/Dvojstopa/Dvojstopa.ini");
        // the same folder by another way
        QVERIFY(QFile::link(here, dir.filePath("bin-link")));
        QCOMPARE(LinkSettings::defaultPath(dir.filePath("bin-link")), QString::fromLocal8Bit(configHome) + "/Dvojstopa/Dvojstopa.ini");
        // run from elsewhere, or built without an install folder: beside the executable
        QCOMPARE(LinkSettings::defaultPath(dir.path()), QDir(here).filePath("Dvojstopa.ini"));
        QCOMPARE(LinkSettings::defaultPath(), QDir(here).filePath("Dvojstopa.ini"));
        QFile::remove(dir.filePath("bin-link"));
        qunsetenv("XDG_CONFIG_HOME");

        // the first save makes the folder
        const QString nested = QString::fromLocal8Bit(configHome) + "/Dvojstopa/Dvojstopa.ini";
        QVERIFY(LinkSettings().write(nested));
        QCOMPARE(readFile(nested), QByteArray("[Serial]\nCom=COM1\nBaudRate=19200\n"));
    }

    void modeAndSymlinkTargetAreKept()
    {
        const QString target = dir.filePath("real.ini");
        writeFile(target, "[Serial]\nCom=COM1\n");
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(QFile::link(target, path));
        QVERIFY((LinkSettings{QStringLiteral("COM2"), BaudRate::Baud300}.write(path)));
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(readFile(target), QByteArray("[Serial]\nCom=COM2\nBaudRate=300\n"));
        QCOMPARE(QFile::permissions(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                 | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    }

    void whatIsNoRegularFileIsNeitherReadNorReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("symlink to /dev/zero") << "zero";
    }

    void whatIsNoRegularFileIsNeitherReadNorReplaced()
    {
        QFETCH(QString, kind);
        if (kind == "fifo")
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

        // read as the defaults, and not written over, each at once
        QVERIFY(trueWithinASecond([p = path] {
            const LinkSettings read = LinkSettings::read(p);
            return read.port == QStringLiteral("COM1") && read.baudRate == BaudRate::Baud19200;
        }));
        QVERIFY(trueWithinASecond([p = path] {
            return writeError(LinkSettings(), p) == QStringLiteral("Unable to write to ") + QFileInfo(p).absoluteFilePath();
        }));
        struct stat status {};
        QVERIFY(lstat(QFile::encodeName(path).constData(), &status) == 0);
        QVERIFY(kind == "fifo" ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode));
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
        QVERIFY(asNobody([file] { return writeError(LinkSettings{QStringLiteral("COM3"), BaudRate::Baud600}, file).isEmpty(); }));
        QCOMPARE(readFile(path), QByteArray("; shared\n[Serial]\nCom=COM3\nBaudRate=600\n"));
        // and nobody could not have made a new file there
        QVERIFY(!asNobody([d = dir.path()] { return QFile(d + "/new").open(QIODevice::WriteOnly); }));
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
        QVERIFY(QDir().mkpath(disk));
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("needs root, to mount a small file system that can be filled");
        const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(disk).constData()); });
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
        const LinkSettings settings{QStringLiteral("/dev/ttyUSB0"), BaudRate::Baud115200};
        const auto save = [&] {
            return inPlace ? asNobody([&] { return writeError(settings, file).isEmpty(); }) : writeError(settings, file).isEmpty();
        };
        if (inPlace && !getpwnam("nobody"))
            QSKIP("needs the user nobody, to drop to a user that cannot write the folder");
        QVERIFY(!save());
        QCOMPARE(writeError(LinkSettings{QStringLiteral("/dev/ttyUSB0"), BaudRate::Baud115200}, disk + "/other.ini"),
                 QStringLiteral("Unable to write to ") + disk + "/other.ini");
        QCOMPARE(readFile(file), before);
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file left behind

        QVERIFY(QFile::remove(filler));
        QVERIFY(save());
        QCOMPARE(readFile(file), before.chopped(1) + "/dev/ttyUSB0\nBaudRate=115200\n");
    }

    void saveKeepsEverythingElse()
    {
        writeFile(path, "; written by hand\n[Window]\nWidth=800\n\n; the link\n[Serial]\nCom=COM2\nExtra=yes\n");
        LinkSettings settings = LinkSettings::read(path);
        settings.port = QStringLiteral("COM5");
        QVERIFY(settings.write(path));

        const QByteArray text = readFile(path);
        QVERIFY(text.contains("; written by hand"));
        QVERIFY(text.contains("; the link"));
        const IniFile saved(path);
        QCOMPARE(saved.value("Window", "Width", ""), QStringLiteral("800"));
        QCOMPARE(saved.value("Serial", "Extra", ""), QStringLiteral("yes"));
        QCOMPARE(saved.value("Serial", "Com", ""), QStringLiteral("COM5"));
        QCOMPARE(saved.value("Serial", "BaudRate", ""), QStringLiteral("19200"));
    }

    void failedSaveSaysWhereAndChangesNothing()
    {
        QVERIFY(QDir().mkpath(path)); // a directory stands where the file should be
        const LinkSettings settings = LinkSettings::read(path);
        QCOMPARE(settings.port, QStringLiteral("COM1"));
        QCOMPARE(writeError(settings, path),
                 QStringLiteral("Unable to write to ") + QDir(dir.path()).absoluteFilePath(QLatin1String(LinkSettings::FileName)));
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(QDir().rmdir(path));
    }

    void fileThatIsNotTextIsNeitherReadNorOverwritten()
    {
        const QByteArray binary("[Serial]\nCom=COM7\n\0\x01\x02[Keep]\nThis=1\n", 36);
        writeFile(path, binary);
        const LinkSettings settings = LinkSettings::read(path);
        QCOMPARE(settings.port, QStringLiteral("COM1"));
        QVERIFY(writeError(settings, path).startsWith("Unable to write to "));
        QCOMPARE(readFile(path), binary);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
