// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// The few system calls on files that the program's stores and files share,
// each retried where a signal interrupted it; no Qt.
namespace PosixFiles {

// A file descriptor, closed with the object.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes it; false when the close reported an error (errno says which).
    bool reset();

private:
    int m_fd;
};

// open() with O_CLOEXEC; -1 and errno on failure.
int openRetrying(const std::string &path, int flags, mode_t mode = 0);
// openat() with O_CLOEXEC, path taken in the open folder; -1 and errno on
// failure.
int openInRetrying(int folder, const std::string &path, int flags, mode_t mode = 0);

// Opens path with flags and O_NONBLOCK (a FIFO would wait for its other
// end), and keeps it only when what was opened, not what the path named a
// moment before, is a regular file; status is what fstat said of it. False
// with error: the system's words, or WindowTexts::NotRegularFile.
bool openRegular(const std::string &path, int flags, mode_t mode, Descriptor &file, struct stat &status,
                 std::string &error);

// Writes all size bytes at offset at; false with errno on failure (bytes
// before the failure may stand in the file).
bool writeAll(int fd, const char *bytes, size_t size, off_t at);

// The folder of path ("." for a bare name) and the name in it.
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);

// The path of the file itself, through symbolic links, so that a save
// replaces the file and leaves the link; path itself when it cannot be
// resolved.
std::string realPath(const std::string &path);

// The file that a save to path writes: path itself, or where the symbolic
// links at path lead, also when the last of them leads to a file that is
// not there yet, so that a save replaces or makes that file and the links
// stay. False with error in the system's words for a loop of links.
bool linkTarget(const std::string &path, std::string &target, std::string &error);

// True when the process pid has ended, or never was.
bool processIsGone(uint64_t pid);

// Removes the new files that saves of the file at path left beside it
// ("<file>.new-<process>-<n>") when their process was killed; those of a
// process that runs are its own. Whatever cannot be removed stays.
void removeLeftovers(const std::string &path);

// Syncs the entries of folder, so that a file made or removed there stays
// so; false with errno on failure.
bool folderSynced(const std::string &folder);

// The system's own message for an errno value.
std::string errorMessage(int error);

}
