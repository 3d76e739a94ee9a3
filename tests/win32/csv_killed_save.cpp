// SPDX-License-Identifier: GPL-3.0-or-later
// A CSV save killed on its way, for the file store's tests: the file at the
// path given is made and written to, then the process ends at once, as one
// that is killed does, with neither the commit nor the discard. Exit code
// KilledExitCode when it came so far.
#include "Win32CsvFile.h"
#include "WideText.h"

#include <string>
#include <windows.h>

namespace {
constexpr UINT KilledExitCode = 9;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    Win32CsvFile file;
    std::string error;
    const std::string text(100000, 'x');
    if (!file.create(toUtf8(argv[1]), error) || !file.append(text.data(), text.size(), error))
        return 1;
    TerminateProcess(GetCurrentProcess(), KilledExitCode);
    return 3; // never: the process is gone
}
