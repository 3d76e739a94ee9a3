// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortLock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A serial port of Linux: a terminal device on a file descriptor, raw and
// read without waiting. An operation that fails returns false, and
// errorCode() is then the system's code (errno). A device without modem
// lines (a pseudo-terminal) takes DTR and RTS without failing.
//
// Opening takes the port for this process alone, and refuses with EBUSY a
// port that another program holds, leaving that program's port as it was:
// - its lock file (see PortLock) is looked at before the device is even
//   opened, since opening a real UART raises its modem lines, which resets
//   many boards;
// - an advisory lock on the device (flock) keeps out every opener that
//   locks too, this program's other links among them, the superuser too;
// - a terminal that another program took for itself alone (TIOCEXCL) is
//   refused, also to the superuser, whom the system lets in;
// - only then, with the port ours, a real serial device is taken for this
//   process alone (TIOCEXCL), and given back at the close; the system clears
//   the flag at the device's last close, also when the process was killed.
//   A pseudo-terminal is not: its flag lives as long as its master is open,
//   past the process that set it, and a Dvojstopa killed with its link open
//   would shut out every later one until the master's program restarts.
//   Its lock file and flock, which end with the process, keep it ours.
//
// Who reads it watches descriptor() and calls read() when it is readable.
class TerminalPort
{
public:
    // What one read brought.
    struct Chunk
    {
        const uint8_t *data = nullptr; // valid until the next read or close
        size_t size = 0;               // 0: nothing waits
        bool full = false;             // the read filled its buffer: more may wait
        int failure = 0;               // the line failed (hung up, or the read failed), with the system's code
    };

    explicit TerminalPort(std::vector<std::string> lockFolders = PortLock::standardFolders());
    ~TerminalPort();
    TerminalPort(const TerminalPort &) = delete;
    TerminalPort &operator=(const TerminalPort &) = delete;

    // Opens port (a device path, or a link to one), raw, and drops
    // whatever was received before.
    bool open(const std::string &port);
    // Speed, 8 data bits, no parity, 1 stop bit, no flow control.
    bool setLine(int32_t bitsPerSecond);
    bool setDtr(bool on);
    bool setRts(bool on);
    // Drops whatever waits to be read or written.
    bool purge();
    // Gives back the terminal, its lock and its lock file; nothing when closed.
    void close();
    // Reads once, without waiting.
    Chunk read();

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    int errorCode() const { return m_errorCode; }
    // Our lock file while the port is open; empty when no lock folder took one.
    const std::string &lockFilePath() const { return m_lock.path(); }

private:
    bool fail(int code);
    bool failWithErrno();
    bool takeOpened();
    bool setModemLine(int line, bool on);
    bool isHungUp() const;

    PortLock m_lock;
    int m_fd = -1;
    bool m_exclusive = false; // we took the terminal for ourselves
    int m_errorCode = 0;
    std::vector<uint8_t> m_buffer; // reused by every read
};
