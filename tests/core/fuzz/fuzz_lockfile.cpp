// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as another program's lock file of a serial port: the pid read is
// 0 (none) or a pid the system could have; and a pid taken from the bytes,
// written in each form the programs use, reads back as itself, also with
// the bytes after it as more words.
#include "PortLock.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string formatted(const char *format, long pid)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, format, pid);
    return std::string(text, size_t(length));
}

void expect(const std::string &content, long pid)
{
    if (PortLock::pidIn(content) != pid)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);
    const long read = PortLock::pidIn(content);
    if (read < 0 || read > INT_MAX)
        std::abort();

    uint32_t seed = 0;
    if (size > 0) // an empty input may come as a null pointer, which memcpy must not get even for no bytes
        std::memcpy(&seed, data, size < sizeof seed ? size : sizeof seed);
    const long pid = long(seed % uint32_t(INT_MAX)) + 1;
    expect(formatted("%10ld\n", pid), pid);
    expect(formatted("%ld\n", pid), pid);
    expect(formatted("%ld", pid), pid);
    expect(formatted("%10ld ", pid) + content, pid);
    expect(formatted("%10ld\n", pid) + content, pid);
    if (pid < (1L << 24)) { // its high byte 0: no text of digits
        const int32_t binary = int32_t(pid);
        expect(std::string(reinterpret_cast<const char *>(&binary), sizeof binary), pid);
    }
    return 0;
}
