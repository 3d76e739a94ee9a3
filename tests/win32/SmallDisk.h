// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdlib>
#include <doctest/doctest.h>
#include <string>

// The small disk that with-small-disk.sh mounts (a tmpfs of 256 KiB), as
// Windows sees it through Wine's drive Z:, the Linux root; empty when there
// is none.
inline std::string smallDisk()
{
    const char *unixPath = std::getenv("DVOJSTOPA_SMALL_DISK");
    if (!unixPath || !*unixPath)
        return {};
    std::string path = std::string("Z:") + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The small disk, or empty after saying that the test is skipped without
// one.
inline std::string smallDiskOrSkip()
{
    std::string disk = smallDisk();
    if (disk.empty())
        MESSAGE("skipped: no small disk (DVOJSTOPA_SMALL_DISK, mounted by with-small-disk.sh as root)");
    return disk;
}
