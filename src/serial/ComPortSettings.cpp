/*
 * Carries the port name and speed between a TComPort and an INI file; loading and saving share the
 * section and key names, so each finds what the other wrote.
 */
#include "ComPortSettings.h"

#include "BaudRate.h"
#include "TComPort.h"
#include "TIniFile.h"

#include <QCoreApplication>
#include <QDir>

namespace ComPortSettings {

QString DefaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(FileName));
}

void Load(TComPort &comPort, const QString &path)
{
    const TIniFile ini(path);
    const QString section = QLatin1String(Section);
    comPort.SetPort(ini.ReadString(section, QLatin1String(PortKey), QLatin1String(DefaultPort)));
    // A missing key is read as "19200", so the fallback to 9600 is left for texts that are present
    // but unknown.
    comPort.SetBaudRate(BaudRateFromText(ini.ReadString(section, QLatin1String(BaudRateKey), QLatin1String(DefaultBaudRate))));
}

void Save(const TComPort &comPort, const QString &path)
{
    TIniFile ini(path);
    const QString section = QLatin1String(Section);
    ini.WriteString(section, QLatin1String(PortKey), comPort.Port());
    // Saved as text, not as the enum's number, so reordering the enum leaves existing files valid.
    ini.WriteString(section, QLatin1String(BaudRateKey), BaudRateToText(comPort.BaudRate()));
    ini.UpdateFile();
}

}
