// SPDX-License-Identifier: GPL-3.0-or-later
// Any file read as the times of a recording: it is taken or refused with a
// reason; what is taken has marks that never go back, or a rate within its
// bounds and no marks; what is taken, written out again as a writer writes
// it, reads back the same; and a recording of the file's own bytes opened
// with those times, into a history of 64 samples a channel, in chunks of 7
// bytes (so that samples and whole chunks are passed over), gives the kept
// samples of each channel times that never go back.
#include "RecordingCheck.h"
#include "RecordingLoader.h"
#include "TimesFile.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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
    const std::vector<uint8_t> bytes(data, data + size);
    MemoryRecordingSource source(bytes);
    SampleHistory history(6);
    RecordingLoader loader(history, source, int64_t(bytes.size()), 7);
    if (loader.setTimes(contents, error)) {
        if (!loader.loadAll())
            std::abort();
        for (int channel = 1; channel <= 2; ++channel) {
            std::optional<int64_t> previous;
            for (int64_t index = history.ring(channel).oldest(); index < history.ring(channel).count(); ++index) {
                const std::optional<int64_t> time = history.times().timeOf(channel, index);
                if (time && previous && *time < *previous)
                    std::abort();
                if (time)
                    previous = time;
            }
        }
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
