// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkSettings.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>

namespace {
const QLatin1String Section("Serial");
const QLatin1String PortKey("Com");
const QLatin1String BaudRateKey("BaudRate");
}

QString LinkSettings::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(FileName));
}

LinkSettings LinkSettings::read(const QString &path)
{
    const IniFile ini(path);
    LinkSettings settings;
    // A freshly built LinkSettings supplies the fallbacks, so a missing key leaves its field at
    // the built-in value.
    settings.port = ini.value(Section, PortKey, settings.port);
    // The fallback speed goes through text and back, because the file holds text only.
    settings.baudRate = baudRateFromText(ini.value(Section, BaudRateKey, baudRateToText(settings.baudRate)));
    return settings;
}

void LinkSettings::write(const QString &path) const
{
    IniFile ini(path);
    ini.setValue(Section, PortKey, port);
    ini.setValue(Section, BaudRateKey, baudRateToText(baudRate));
    // A failed save reaches the caller as SettingsFileError.
    ini.save();
}
