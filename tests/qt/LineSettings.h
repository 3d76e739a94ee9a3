// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The line settings of a terminal as the system holds them, whoever set them.
struct LineSettings
{
    bool known = false; // false when fd is no terminal
    uint32_t inputSpeed = 0;
    uint32_t outputSpeed = 0;
    bool eightDataBits = false;
    bool parity = false;
    bool twoStopBits = false;
    bool hardwareFlowControl = false;
    bool softwareFlowControl = false;
    // No echo, no line editing, no translation, and reads that never wait.
    bool raw = false;

    static LineSettings of(int fd);
};
