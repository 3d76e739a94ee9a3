// SPDX-License-Identifier: GPL-3.0-or-later
#include "BaudRate.h"
#include "IniFile.h"
#include "LinkSettings.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A failed QVERIFY here marks the test as failed but returns just from this helper; the calling
// test carries on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so this does not tell a missing file from an empty
// one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// Checks how LinkSettings is read from and written to an ini file, and the baud rate texts it
// stores. Each test starts without a settings file, writes the content it needs, and then looks at
// the result either through a freshly loaded IniFile or as raw bytes when layout or untouched
// content matters. The temporary directory is shared by all tests, so one that leaves something
// other than a file at path has to clear it away itself.
class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private slots:
    // Runs before each test function and each data row. Removing the file keeps one row's saved
    // values from becoming the next row's input.
    void init()
    {
        QVERIFY(dir.isValid());
        path = dir.filePath(QLatin1String(LinkSettings::FileName));
        QFile::remove(path);
    }

    void baudRateTextsRoundTrip()
    {
        for (int rate = 0; rate < BaudRateCount; ++rate)
            QCOMPARE(baudRateFromText(baudRateToText(BaudRate(rate))), BaudRate(rate));
        QCOMPARE(baudRateToText(brCustom), QStringLiteral("Custom"));
        QCOMPARE(baudRateToText(br110), QStringLiteral("110"));
        QCOMPARE(baudRateToText(br256000), QStringLiteral("256000"));
        // The second argument is the fallback for a rate without a number of its own: 14400
        // ignores it, while Custom takes it and gives 9600.
        QCOMPARE(baudRateBits(br14400, 9600), 14400);
        QCOMPARE(baudRateBits(brCustom, 9600), 9600);
    }

    void noFileGivesTheDefaultsAndCreatesNothing()
    {
        const LinkSettings settings = LinkSettings::read(path);
        QCOMPARE(settings.port, QStringLiteral("COM1"));
        QCOMPARE(settings.baudRate, br19200);
        // Reading must not leave a file behind; that is left to write().
        QVERIFY(!QFile::exists(path));
    }

    void storedValuesAreTakenAsTheyStand_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("rate");
        // What a save writes after the read, which can differ from the input: "custom" comes back
        // as "Custom", and junk as 9600.
        QTest::addColumn<QByteArray>("savedRate");
        QTest::newRow("115200") << QByteArray("[Serial]\nCom=COM4\nBaudRate=115200\n") << "COM4" << int(br115200) << QByteArray("115200");
        QTest::newRow("custom in small letters") << QByteArray("[Serial]\nCom=COM1\nBaudRate=custom\n") << "COM1" << int(brCustom) << QByteArray("Custom");
        // There are two different fallbacks. A speed that is present but not recognised, even an
        // empty one, becomes 9600; a speed that is missing altogether becomes the default 19200,
        // as in the rows without a BaudRate key.
        QTest::newRow("junk") << QByteArray("[Serial]\nBaudRate=fast\n") << "COM1" << int(br9600) << QByteArray("9600");
        QTest::newRow("number not in the table") << QByteArray("[Serial]\nBaudRate=12345\n") << "COM1" << int(br9600) << QByteArray("9600");
        QTest::newRow("empty speed") << QByteArray("[Serial]\nBaudRate=\n") << "COM1" << int(br9600) << QByteArray("9600");
        // An empty port counts as a stored value and does not fall back to COM1, unlike a missing
        // Com key.
        QTest::newRow("empty port stays empty") << QByteArray("[Serial]\nCom=\n") << "" << int(br19200) << QByteArray("19200");
        QTest::newRow("small letters kept") << QByteArray("[Serial]\nCom=com3\n") << "com3" << int(br19200) << QByteArray("19200");
        QTest::newRow("names in any case") << QByteArray("[SERIAL]\ncom=/dev/ttyUSB0\nbaudrate=57600\n") << "/dev/ttyUSB0" << int(br57600) << QByteArray("57600");
        QTest::newRow("no section") << QByteArray("[Other]\nCom=COM9\n") << "COM1" << int(br19200) << QByteArray("19200");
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

        settings.write(path);
        // Loaded anew from the disk, so the comparison sees what was written. The default "none"
        // matches no row, so a missing key cannot pass.
        const IniFile saved(path);
        QCOMPARE(saved.value("Serial", "BaudRate", "none").toUtf8(), savedRate);
        QCOMPARE(saved.value("Serial", "Com", "none"), port);
    }

    void newFileHoldsTheSectionThenPortThenSpeed()
    {
        LinkSettings{QStringLiteral("/dev/ttyACM0"), br256000}.write(path);

        QStringList lines;
        // Blank lines and spaces are dropped, so "Com = x" and "Com=x" both pass: the order of the
        // lines is fixed, their spacing is not.
        for (const QByteArray &line : readFile(path).split('\n'))
            if (!line.trimmed().isEmpty())
                lines << QString::fromUtf8(line.trimmed()).remove(QLatin1Char(' '));
        QCOMPARE(lines, (QStringList{"[Serial]", "Com=/dev/ttyACM0", "BaudRate=256000"}));
    }

    void saveKeepsEverythingElse()
    {
        // This file has no BaudRate, so the save has to add the default 19200 next to the changed
        // port, while the comments, the other section and the unknown key survive.
        writeFile(path, "; written by hand\n[Window]\nWidth=800\n\n; the link\n[Serial]\nCom=COM2\nExtra=yes\n");
        LinkSettings settings = LinkSettings::read(path);
        settings.port = QStringLiteral("COM5");
        settings.write(path);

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
        // Reading a directory as settings is no error: it gives the defaults, just as a missing
        // file does. The failure comes with the write.
        const LinkSettings settings = LinkSettings::read(path);
        QCOMPARE(settings.port, QStringLiteral("COM1"));
        QCOMPARE(messageOf([&] { settings.write(path); }),
                 QStringLiteral("Unable to write to ") + QDir(dir.path()).absoluteFilePath(QLatin1String(LinkSettings::FileName)));
        QVERIFY(QFileInfo(path).isDir());
        // init() removes files but not directories, so the directory must go here or it would
        // block the tests that follow.
        QVERIFY(QDir().rmdir(path));
    }

    void fileThatIsNotTextIsNeitherReadNorOverwritten()
    {
        // The length is passed because the content holds a zero byte. Without it the array would
        // end there, after 18 bytes, and be an ordinary text file.
        const QByteArray binary("[Serial]\nCom=COM7\n\0\x01\x02[Keep]\nThis=1\n", 36);
        writeFile(path, binary);
        const LinkSettings settings = LinkSettings::read(path);
        // COM7 stands in the readable part before the zero byte, yet the default comes back: the
        // file is refused as a whole, not read up to the bad byte.
        QCOMPARE(settings.port, QStringLiteral("COM1"));
        QVERIFY(messageOf([&] { settings.write(path); }).startsWith("Unable to write to "));
        QCOMPARE(readFile(path), binary);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
