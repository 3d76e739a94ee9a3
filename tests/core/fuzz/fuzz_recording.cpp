// SPDX-License-Identifier: GPL-3.0-or-later
// Any file opened as a recording: the history it leaves is the one that
// receiving its bytes one by one gives, for a ring of 64 to 512 samples a
// channel (the first byte says) and chunks of 1 to 64 bytes (the second),
// so that small inputs pass over samples and whole chunks; the progress
// only grows, and ends at 1.
#include "RecordingCheck.h"
#include "RecordingLoader.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int keptBits = 6 + data[0] % 4;
    const size_t chunkBytes = 1 + data[1] % 64;
    const std::vector<uint8_t> bytes(data + 2, data + size);
    MemoryRecordingSource source(bytes);
    SampleHistory history(keptBits);
    history.addSample(data[0]);
    RecordingLoader loader(history, source, int64_t(bytes.size()), chunkBytes);
    double progress = loader.progress();
    while (loader.step()) {
        if (loader.progress() < progress)
            std::abort();
        progress = loader.progress();
    }
    if (!loader.isDone() || loader.progress() != 1.0)
        std::abort();
    if (!historyDifference(history, received(bytes, keptBits)).empty())
        std::abort();
    return 0;
}
