// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// A serial port's lock file, as the serial programs of Unix keep them: a
// file "LCK..<name>" in a lock folder that holds the pid of the program that
// has the port, as ten ASCII digits padded with spaces and a newline
// ("%10d\n"). <name> is the device's real path below /dev with every '/'
// made '_': /dev/ttyUSB0 and a link to it, such as /dev/serial/by-id/usb-...,
// share "LCK..ttyUSB0"; /dev/pts/3 is "LCK..pts_3".
//
// A lock file found in any of the folders, under that name or under the
// device's bare file name (which some programs use), holds the port while
// its process lives. Its pid is read as the programs write it: ASCII
// decimal, padded or not, perhaps followed by more words; or the 4 bytes of
// an int, as old programs wrote it. A lock whose process is gone is removed
// and the port taken. A file that names no process is taken over once it is
// some seconds old; younger, it is a lock still being written.
//
// Ours is written in the first folder that takes a new file. Where none
// does, the port is taken without one: no program could be told.
class PortLock
{
public:
    // The conventional lock folders, in the order they are looked at.
    static std::vector<std::string> standardFolders();

    explicit PortLock(std::vector<std::string> folders = standardFolders());
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // The name of the lock file of the device at realPath, a path that
    // names no link ("LCK..ttyUSB0").
    static std::string fileName(const std::string &realPath);

    // The pid that a lock file's content names; 0 when it names none.
    static long pidIn(const std::string &content);

    // Takes the port at realPath for this process. False with errorCode()
    // EBUSY when a living process holds it, or the system's code when its
    // lock cannot be read.
    bool acquire(const std::string &realPath);
    // Removes our lock file, if any; nothing when none is held.
    void release();

    // Our lock file while one is held; empty otherwise (also when the port
    // is held without one).
    const std::string &path() const { return m_path; }
    int errorCode() const { return m_errorCode; }

private:
    enum class Holder { None, Alive, Unreadable };
    Holder examine(const std::string &file);
    bool write(const std::string &folder, const std::string &name);

    std::vector<std::string> m_folders;
    std::string m_path;
    int m_errorCode = 0;
};
