// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixFileStore.h"

#include "LinkSettings.h"
#include "PosixFiles.h"
#include "SaveJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PosixFiles;

namespace {
// The most one read is asked to move.
constexpr size_t ChunkBytes = 1 << 20;
// Attempts at a name for the new file beside the old one.
constexpr unsigned SideNameAttempts = 100;

bool readAll(int fd, std::string &bytes)
{
    std::string content;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0)
        content.reserve(size_t(status.st_size));
    // To the end as it is now, whatever the size said.
    std::string chunk(ChunkBytes, '\0');
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        content.append(chunk.data(), size_t(got));
        at += got;
    }
    bytes = std::move(content);
    return true;
}

// Waits until what was written to the open file is on the disk; true when
// it is. Some file systems find out only now that they have no room.
bool synced(int fd)
{
    return ::fsync(fd) == 0;
}

// Makes the open file take size bytes on the disk, without changing what it
// holds; true when the disk had room for them.
bool reserve(int fd, off_t size)
{
    return ::posix_fallocate(fd, 0, size) == 0;
}

// Makes folder and every missing folder above it; true when it is there.
bool makeFolder(const std::string &folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolder(parent))
        return false;
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

// Cuts the open file to size bytes; true when it has that length now.
bool cutTo(int fd, off_t size)
{
    return ::ftruncate(fd, size) == 0;
}

std::string userConfigFolder()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char *home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.config" : std::string();
}
}

PosixFileStore::PosixFileStore()
    : m_journalFolder(userConfigFolder().empty() ? std::string() : userConfigFolder() + "/" + LinkSettings::ConfigFolder)
{
}

PosixFileStore::PosixFileStore(std::string journalFolder)
    : m_journalFolder(std::move(journalFolder))
{
}

bool PosixFileStore::recover(const std::string &path, int file, std::string &bytes)
{
    if (m_journalFolder.empty())
        return false;
    const std::string journalPath = m_journalFolder + "/" + SaveJournal::journalName(realPath(path));
    const Descriptor journalFile(openRetrying(journalPath, O_RDONLY | O_NONBLOCK));
    std::string journal;
    if (!journalFile.valid() || !readAll(journalFile.get(), journal))
        return false;
    SaveJournal::Completion completion;
    switch (SaveJournal::judge(journal, realPath(path), bytes, completion)) {
    case SaveJournal::Verdict::Other:
        return false;
    case SaveJournal::Verdict::Discard:
        ::unlink(journalPath.c_str()); // one that stays is judged again at the next read
        return true;
    case SaveJournal::Verdict::Complete:
        break;
    }
    bytes.resize(completion.offset);
    bytes.append(completion.tail);
    // Completed as the killed save would have: the journal goes only once
    // the file holds it all; until then every read completes it again.
    if (writeAll(file, completion.tail.data(), completion.tail.size(), off_t(completion.offset))
        && cutTo(file, off_t(completion.size)) && synced(file))
        ::unlink(journalPath.c_str());
    return true;
}

FileStore::ReadResult PosixFileStore::read(const std::string &path, std::string &bytes)
{
    removeLeftovers(realPath(path));
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unusable;
    // Only a regular file is opened, and without waiting: opening a FIFO
    // would wait for a writer, and a device may never end.
    if (!S_ISREG(status.st_mode))
        return ReadResult::Unusable;
    // Opened for writing too where it may be, to complete a killed save.
    Descriptor file(openRetrying(path, O_RDWR | O_NONBLOCK));
    if (!file.valid())
        file = Descriptor(openRetrying(path, O_RDONLY | O_NONBLOCK));
    if (!file.valid())
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unusable;
    struct stat opened {};
    std::string content;
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !readAll(file.get(), content))
        return ReadResult::Unusable;
    recover(path, file.get(), content);
    bytes = std::move(content);
    return ReadResult::Read;
}

bool PosixFileStore::write(const std::string &path, const std::string &bytes)
{
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        return false; // never written over
    const std::string target = exists ? realPath(path) : path;
    const std::string folder = folderOf(target);
    if (!makeFolder(folder))
        return false;

    // Written beside the old file and renamed over it, so that a failure at
    // any point leaves the old file as it was.
    std::string sidePath;
    Descriptor file;
    for (unsigned attempt = 0; !file.valid() && attempt < SideNameAttempts; ++attempt) {
        sidePath = folder + "/" + SaveJournal::sideName(nameOf(target), uint64_t(::getpid()), attempt);
        file = Descriptor(openRetrying(sidePath, O_WRONLY | O_CREAT | O_EXCL, 0666));
        if (!file.valid() && errno != EEXIST)
            break;
    }
    if (!file.valid()) {
        // The folder takes no new file: the file itself, if it may be written.
        return exists && writeInPlace(target, bytes);
    }
    const bool written = (!exists || ::fchmod(file.get(), status.st_mode & 07777) == 0)
        && writeAll(file.get(), bytes.data(), bytes.size(), 0) && synced(file.get()) && file.reset()
        && ::rename(sidePath.c_str(), target.c_str()) == 0;
    if (!written) {
        file.reset();
        ::unlink(sidePath.c_str()); // what it gives back changes nothing: the save failed
        return false;
    }
    // A journal that an earlier read could not complete tells nothing of
    // the new file.
    if (!m_journalFolder.empty())
        ::unlink((m_journalFolder + "/" + SaveJournal::journalName(target)).c_str()); // mostly there is none
    return folderSynced(folder);
}

bool PosixFileStore::writeInPlace(const std::string &path, const std::string &bytes)
{
    const Descriptor file(openRetrying(path, O_RDWR));
    struct stat status {};
    std::string old;
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (!readAll(file.get(), old))
        return false;
    recover(path, file.get(), old);
    if (old == bytes)
        return true;
    size_t offset = 0;
    const std::string journal = SaveJournal::make(path, old, bytes, offset);

    // The journal, on the disk before a byte of the file changes.
    std::string journalPath;
    if (!m_journalFolder.empty() && makeFolder(m_journalFolder)) {
        journalPath = m_journalFolder + "/" + SaveJournal::journalName(path);
        Descriptor journalFile(openRetrying(journalPath, O_WRONLY | O_CREAT | O_TRUNC, 0600));
        if (!journalFile.valid() || !writeAll(journalFile.get(), journal.data(), journal.size(), 0)
            || !synced(journalFile.get()) || !journalFile.reset() || !folderSynced(m_journalFolder)) {
            ::unlink(journalPath.c_str());
            journalPath.clear(); // without: as before there was one
        }
    }
    const auto dropJournal = [&journalPath] {
        if (!journalPath.empty())
            ::unlink(journalPath.c_str());
    };

    const off_t oldSize = off_t(old.size());
    const off_t newSize = off_t(bytes.size());
    // Room for all of the new content first: a full disk then fails here,
    // before a byte of the old content has been written over.
    if (newSize > oldSize && !reserve(file.get(), newSize)) {
        // Back to the old length; where even that fails, the old content
        // stands, with zeros after it.
        cutTo(file.get(), oldSize);
        dropJournal();
        return false;
    }
    // Cut only after the whole new content stands. A failure from here on
    // leaves the journal, which completes the file at the next read.
    if (!writeAll(file.get(), bytes.data() + offset, bytes.size() - offset, off_t(offset))
        || (newSize < oldSize && !cutTo(file.get(), newSize)) || !synced(file.get()))
        return false;
    dropJournal();
    return true;
}
