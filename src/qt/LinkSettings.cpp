// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkSettings.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QLatin1String Section("Serial");
const QLatin1String PortKey("Com");
const QLatin1String BaudRateKey("BaudRate");
}

// Chooses the per-user configuration folder when the program runs from installedBinDir, and
// otherwise the executable's own folder.
QString LinkSettings::defaultPath(const QString &installedBinDir)
{
    const QString executableDir = QCoreApplication::applicationDirPath();
    // The canonical path is empty for a folder that does not exist, which then counts as not
    // installed; with links resolved on both sides, a symlinked folder still matches.
    const QString installedDir = installedBinDir.isEmpty() ? QString() : QFileInfo(installedBinDir).canonicalFilePath();
    if (!installedDir.isEmpty() && QFileInfo(executableDir).canonicalFilePath() == installedDir) {
        const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        return config.filePath(QLatin1String(ConfigFolder) + QLatin1Char('/') + QLatin1String(FileName));
    }
    return QDir(executableDir).filePath(QLatin1String(FileName));
}

LinkSettings LinkSettings::read(const QString &path)
{
    const IniFile ini(path);
    LinkSettings settings;
    settings.port = ini.value(Section, PortKey, settings.port);
    // The default rate goes in as text, so a missing key and a stored value take the same path
    // through baudRateFromText().
    settings.baudRate = baudRateFromText(ini.value(Section, BaudRateKey, QString::fromStdString(baudRateToText(settings.baudRate))).toStdString());
    return settings;
}

bool LinkSettings::write(const QString &path, QString *errorString) const
{
    // Loads the present file first, so that saving keeps its other keys and comments.
    IniFile ini(path);
    ini.setValue(Section, PortKey, port);
    ini.setValue(Section, BaudRateKey, QString::fromStdString(baudRateToText(baudRate)));
    if (ini.save())
        return true;
    if (errorString)
        *errorString = ini.errorString();
    return false;
}
