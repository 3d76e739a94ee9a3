// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LinkSettings.h"
#include "PosixFileStore.h"

#include <QString>

// The settings file on the disk as the tests stage and check it, through the
// program's own store, with the port as Qt holds it.
namespace SettingsFile {
struct Saved
{
    QString port;
    BaudRate baudRate;
};

inline Saved read(const QString &path)
{
    PosixFileStore store;
    const LinkSettings settings = LinkSettings::read(store, path.toStdString());
    return {QString::fromStdString(settings.port), settings.baudRate};
}

inline bool write(const QString &path, const QString &port, BaudRate rate)
{
    PosixFileStore store;
    return LinkSettings{port.toStdString(), rate}.write(store, path.toStdString());
}
}
