// SPDX-License-Identifier: GPL-3.0-or-later
#include "PtyPeer.h"

#include <cstdlib>
#include <ws2tcpip.h>

namespace {
constexpr size_t PatternModulus = 251; // as pty_peer.py writes it
}

// Every failure leaves m_socket at INVALID_SOCKET, so connected() is the one test of the outcome.
// The variable holds only a port number; the peer is sought on this machine's loopback address.
PtyPeer::PtyPeer()
{
    const char *port = std::getenv("DVOJSTOPA_PTY_PEER");
    WSADATA data;
    if (!port || WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    m_started = true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket != INVALID_SOCKET
        && connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
}

PtyPeer::~PtyPeer()
{
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
    // WSACleanup pairs with a WSAStartup that worked, even if the connection then failed, and
    // comes after the socket is closed.
    if (m_started)
        WSACleanup();
}

// Blocks until a whole answer line has come. One command gets one answer, so the command must hold
// no line end of its own.
std::string PtyPeer::ask(const std::string &command)
{
    if (!connected())
        return "error no peer";
    const std::string line = command + "\n";
    if (send(m_socket, line.data(), int(line.size()), 0) != int(line.size()))
        return "error send";
    size_t end;
    while ((end = m_received.find('\n')) == std::string::npos) {
        char buffer[256];
        const int got = recv(m_socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return "error receive";
        m_received.append(buffer, size_t(got));
    }
    std::string answer = m_received.substr(0, end);
    // Bytes after the line end stay for the next call.
    m_received.erase(0, end + 1);
    return answer;
}

std::string PtyPeer::portName()
{
    const char *name = std::getenv("DVOJSTOPA_TEST_PORT");
    return name ? name : "";
}

std::vector<uint8_t> PtyPeer::pattern(size_t from, size_t count)
{
    std::vector<uint8_t> bytes(count);
    // Counts on through the modulus: pattern(250, 3) is 250, 0, 1.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t((from + i) % PatternModulus);
    return bytes;
}
