// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationSignals.h"

#include "WindowTexts.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr std::array<int, 3> Handled{SIGTERM, SIGINT, SIGHUP};
// The two ends of the pipe from the signal handler to the event loop: a
// handler may do no more than write to it.
int sockets[2] = {-1, -1};
// What each signal did before, given back when the instance goes.
std::array<struct sigaction, Handled.size()> previous{};

void handleSignal(int)
{
    // The interrupted code may be about to look at errno.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &byte, sizeof byte);
    errno = savedErrno;
}
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets) != 0) {
        qWarning("%s: %s", WindowTexts::ProgramName, WindowTexts::NoTerminationSignals);
        return;
    }
    m_notifier = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Handled.size(); ++i)
        sigaction(Handled[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < Handled.size(); ++i)
        sigaction(Handled[i], &previous[i], nullptr);
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets[0] = sockets[1] = -1;
}

void TerminationSignals::drain()
{
    char bytes[16];
    while (::read(sockets[1], bytes, sizeof bytes) > 0) {
    }
    emit received();
}
