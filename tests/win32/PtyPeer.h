// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <winsock2.h>

// The far end of the test's serial port: a pseudo-terminal that
// tests/win32/pty_peer.py serves on the Linux side and that Wine maps as the
// port named in DVOJSTOPA_TEST_PORT. See pty_peer.py for its commands.
class PtyPeer
{
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    // True when the peer answered; a test without one is run outside
    // pty_peer.py.
    bool connected() const { return m_socket != INVALID_SOCKET; }
    // The peer's answer to one command line: "ok ..." or "error ...".
    std::string ask(const std::string &command);
    bool tell(const std::string &command) { return ask(command).rfind("ok", 0) == 0; }

    // The port name under which Wine opens the pseudo-terminal.
    static std::string portName();
    // Bytes from..from + count - 1 of the pattern that the peer writes.
    static std::vector<uint8_t> pattern(size_t from, size_t count);

private:
    SOCKET m_socket = INVALID_SOCKET;
    bool m_started = false;
    std::string m_received;
};
