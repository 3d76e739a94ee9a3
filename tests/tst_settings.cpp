#include "BaudRate.h"
#include "ComPortSettings.h"
#include "TComPort.h"
#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EIniFileException &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
}

class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir Dir;
    QString Path;

private slots:
    void init()
    {
        QVERIFY(Dir.isValid());
        Path = Dir.filePath(QLatin1String(ComPortSettings::FileName));
        QFile::remove(Path);
    }

    void baudRateTextsRoundTrip()
    {
        for (int rate = 0; rate < BaudRateCount; ++rate)
            QCOMPARE(BaudRateFromText(BaudRateToText(TBaudRate(rate))), TBaudRate(rate));
        QCOMPARE(BaudRateToText(brCustom), QStringLiteral("Custom"));
        QCOMPARE(BaudRateToText(br110), QStringLiteral("110"));
        QCOMPARE(BaudRateToText(br256000), QStringLiteral("256000"));
        QCOMPARE(BaudRateBits(br14400, 9600), 14400);
    }

    void noFileGivesTheDefaultsAndCreatesNothing()
    {
        TComPort port(nullptr);
        ComPortSettings::Load(port, Path);
        QCOMPARE(port.Port(), QStringLiteral("COM1"));
        QCOMPARE(port.BaudRate(), br19200);
        QVERIFY(!QFile::exists(Path));
    }

    void storedValuesAreTakenAsTheyStand_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("savedRate");
        QTest::newRow("115200") << QByteArray("[Serial]\nCom=COM4\nBaudRate=115200\n") << "COM4" << int(br115200) << QByteArray("115200");
        QTest::newRow("custom in small letters") << QByteArray("[Serial]\nCom=COM1\nBaudRate=custom\n") << "COM1" << int(brCustom) << QByteArray("Custom");
        QTest::newRow("junk") << QByteArray("[Serial]\nBaudRate=fast\n") << "COM1" << int(br9600) << QByteArray("9600");
        QTest::newRow("number not in the table") << QByteArray("[Serial]\nBaudRate=12345\n") << "COM1" << int(br9600) << QByteArray("9600");
        QTest::newRow("empty speed") << QByteArray("[Serial]\nBaudRate=\n") << "COM1" << int(br9600) << QByteArray("9600");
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
        WriteFile(Path, content);

        TComPort comPort(nullptr);
        ComPortSettings::Load(comPort, Path);
        QCOMPARE(comPort.Port(), port);
        QCOMPARE(int(comPort.BaudRate()), rate);

        ComPortSettings::Save(comPort, Path);
        const TIniFile saved(Path);
        QCOMPARE(saved.ReadString("Serial", "BaudRate", "none").toUtf8(), savedRate);
        QCOMPARE(saved.ReadString("Serial", "Com", "none"), port);
    }

    void newFileHoldsTheSectionThenPortThenSpeed()
    {
        TComPort port(nullptr);
        port.SetPort(QStringLiteral("/dev/ttyACM0"));
        port.SetBaudRate(br256000);
        ComPortSettings::Save(port, Path);

        QStringList lines;
        for (const QByteArray &line : ReadFile(Path).split('\n'))
            if (!line.trimmed().isEmpty())
                lines << QString::fromUtf8(line.trimmed()).remove(QLatin1Char(' '));
        QCOMPARE(lines, (QStringList{"[Serial]", "Com=/dev/ttyACM0", "BaudRate=256000"}));
    }

    void saveKeepsEverythingElse()
    {
        WriteFile(Path, "; written by hand\n[Window]\nWidth=800\n\n; the link\n[Serial]\nCom=COM2\nExtra=yes\n");
        TComPort port(nullptr);
        ComPortSettings::Load(port, Path);
        port.SetPort(QStringLiteral("COM5"));
        ComPortSettings::Save(port, Path);

        const QByteArray text = ReadFile(Path);
        QVERIFY(text.contains("; written by hand"));
        QVERIFY(text.contains("; the link"));
        const TIniFile saved(Path);
        QCOMPARE(saved.ReadString("Window", "Width", ""), QStringLiteral("800"));
        QCOMPARE(saved.ReadString("Serial", "Extra", ""), QStringLiteral("yes"));
        QCOMPARE(saved.ReadString("Serial", "Com", ""), QStringLiteral("COM5"));
        QCOMPARE(saved.ReadString("Serial", "BaudRate", ""), QStringLiteral("19200"));
    }

    void failedSaveSaysWhereAndChangesNothing()
    {
        QVERIFY(QDir().mkpath(Path)); // a directory stands where the file should be
        TComPort port(nullptr);
        ComPortSettings::Load(port, Path);
        QCOMPARE(port.Port(), QStringLiteral("COM1"));
        QCOMPARE(MessageOf([&] { ComPortSettings::Save(port, Path); }),
                 QStringLiteral("Unable to write to ") + QDir(Dir.path()).absoluteFilePath(QLatin1String(ComPortSettings::FileName)));
        QVERIFY(QFileInfo(Path).isDir());
        QVERIFY(QDir().rmdir(Path));
    }

    void fileThatIsNotTextIsNeitherReadNorOverwritten()
    {
        const QByteArray binary("[Serial]\nCom=COM7\n\0\x01\x02[Keep]\nThis=1\n", 36);
        WriteFile(Path, binary);
        TComPort port(nullptr);
        ComPortSettings::Load(port, Path);
        QCOMPARE(port.Port(), QStringLiteral("COM1"));
        QVERIFY(MessageOf([&] { ComPortSettings::Save(port, Path); }).startsWith("Unable to write to "));
        QCOMPARE(ReadFile(Path), binary);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
