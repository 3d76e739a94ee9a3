// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsLocation.h"

#include "LinkSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Picks the settings path by comparing the running executable's folder with the install folder; it
// builds the path and creates nothing.
QString SettingsLocation::filePath(const QString &installedBinDir)
{
    const QString executableDir = QCoreApplication::applicationDirPath();
    const QString installedDir = installedBinDir.isEmpty() ? QString() : QFileInfo(installedBinDir).canonicalFilePath();
    const QString fileName = QLatin1String(LinkSettings::FileName);
    // Canonical paths let two spellings of one folder, say through a symbolic link, compare equal.
    // A folder that does not exist gives an empty path, which must not count as a match.
    if (!installedDir.isEmpty() && QFileInfo(executableDir).canonicalFilePath() == installedDir) {
        const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        return config.filePath(QLatin1String(LinkSettings::ConfigFolder) + QLatin1Char('/') + fileName);
    }
    return QDir(executableDir).filePath(fileName);
}
