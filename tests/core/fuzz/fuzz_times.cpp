// SPDX-License-Identifier: GPL-3.0-or-later
// Any file read as the times of a recording: it is taken or refused with a
// reason; what is taken has marks that never go back, or a rate within its
// bounds and no marks; and what is taken, written out again as a writer
// writes it, reads back the same.
#include "TimesFile.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TimesFile::Contents contents;
    std::string error;
    if (!TimesFile::parse(text, contents, error)) {
        if (error.empty() || !contents.marks.empty() || contents.rate != 0)
            std::abort();
        return 0;
    }
    if (contents.rate != 0
        && (!contents.marks.empty() || contents.rate < TimesFile::SlowestRate || contents.rate > TimesFile::FastestRate))
        std::abort();
    for (size_t i = 1; i < contents.marks.size(); ++i) {
        if (contents.marks[i].offset < contents.marks[i - 1].offset
            || contents.marks[i].micros < contents.marks[i - 1].micros)
            std::abort();
    }
    if (contents.rate == 0) {
        std::string written;
        TimesFile::appendFirstLine(written, "\n");
        for (const TimesFile::Mark &mark : contents.marks)
            TimesFile::appendMark(written, mark, "\n");
        TimesFile::Contents again;
        if (!TimesFile::parse(written, again, error) || again.marks != contents.marks || again.rate != 0)
            std::abort();
    }
    return 0;
}
