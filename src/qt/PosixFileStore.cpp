// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixFileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Waits until what was written to the open file is on the disk; true when
// it is. Some file systems find out only now that they have no room.
bool synced(int handle)
{
    return ::fsync(handle) == 0;
}

// Makes the open file take size bytes on the disk, without changing what it
// holds; true when the disk had room for them.
bool reserve(QFile &file, qint64 size)
{
    return ::posix_fallocate(file.handle(), 0, off_t(size)) == 0;
}

bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    const qint64 oldSize = file.size();
    // Room for all of the new content first: a full disk then fails here,
    // before a byte of the old content has been written over.
    if (bytes.size() > oldSize && !reserve(file, bytes.size())) {
        file.resize(oldSize);
        return false;
    }
    // Cut only after the whole new content stands.
    return file.write(bytes) == bytes.size() && (bytes.size() >= oldSize || file.resize(bytes.size()))
        && synced(file.handle());
}
}

FileStore::ReadResult PosixFileStore::read(const std::string &path, std::string &bytes)
{
    const QString fileName = QString::fromStdString(path);
    const QFileInfo info(fileName);
    if (!info.exists())
        return ReadResult::Missing;
    // Only a regular file is opened: reading a FIFO would wait for a writer,
    // and a device may never end.
    if (!info.isFile())
        return ReadResult::Unusable;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unusable;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Unusable;
    bytes = content.toStdString();
    return ReadResult::Read;
}

bool PosixFileStore::write(const std::string &path, const std::string &bytes)
{
    const QString fileName = QString::fromStdString(path);
    const QFileInfo info(fileName);
    if ((info.exists() && !info.isFile()) || !QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray content = QByteArray::fromStdString(bytes);
    // Written beside the old file and renamed over it, so that a failure at
    // any point leaves the old file as it was. Unbuffered, so that every
    // write is checked as it is made: a buffer flushed only at the commit
    // could fail there unseen.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.write(content) == content.size() && synced(file.handle()) && file.commit();
    // The folder takes no new file: the file itself, if it may be written.
    return QFileInfo(fileName).isFile() && writeInPlace(fileName, content);
}
