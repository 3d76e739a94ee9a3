#pragma once

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal: its slave side is a real serial device for the port
// component, its master side is the "device" at the other end of the line.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        char name[256] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) == 0) {
            SlaveName = QString::fromLocal8Bit(name);
            termios raw{};
            tcgetattr(Slave, &raw);
            cfmakeraw(&raw);
            tcsetattr(Slave, TCSANOW, &raw);
            fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PseudoTerminal()
    {
        CloseMaster();
        if (Slave >= 0)
            ::close(Slave);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool IsOpen() const { return !SlaveName.isEmpty(); }
    QString Name() const { return SlaveName; }

    // Sends bytes from the device to the program.
    bool Send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::write(Master, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (n > 0)
                sent += n;
        }
        return true;
    }

    // What the program sent to the device, without waiting.
    QByteArray Received()
    {
        QByteArray all;
        char chunk[256];
        ssize_t n;
        while ((n = ::read(Master, chunk, sizeof chunk)) > 0)
            all.append(chunk, n);
        return all;
    }

    // The device vanishes, as an unplugged adapter does.
    void CloseMaster()
    {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }

private:
    int Master = -1;
    int Slave = -1;
    QString SlaveName;
};
