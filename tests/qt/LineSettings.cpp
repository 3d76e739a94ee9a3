// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineSettings.h"

#include <asm/termbits.h> // termios2: the speeds as numbers; apart from <termios.h>
#include <sys/ioctl.h>

// Asks the kernel for the terminal's settings with TCGETS2 and decodes the flag words; if the call
// fails, the defaults return with known still false.
LineSettings LineSettings::of(int fd)
{
    termios2 t{};
    LineSettings settings;
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return settings;
    settings.known = true;
    settings.inputSpeed = t.c_ispeed;
    settings.outputSpeed = t.c_ospeed;
    // CSIZE masks a two-bit field, compared whole because CS7 shares a bit with CS8.
    settings.eightDataBits = (t.c_cflag & CSIZE) == CS8;
    settings.parity = t.c_cflag & PARENB;
    settings.twoStopBits = t.c_cflag & CSTOPB;
    settings.hardwareFlowControl = t.c_cflag & CRTSCTS;
    settings.softwareFlowControl = t.c_iflag & (IXON | IXOFF);
    // VMIN and VTIME both 0 let a read return at once, even with no bytes.
    settings.raw = !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP))
        && !(t.c_oflag & OPOST) && (t.c_cflag & CREAD) && (t.c_cflag & CLOCAL) && t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 0;
    return settings;
}
