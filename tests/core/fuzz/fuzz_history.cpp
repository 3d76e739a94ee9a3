// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as received from the line: the history holds what a plain
// shifting of each channel would hold, and the sample number counts
// channel 1.
#include "SampleHistory.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SampleHistory history;
    std::array<std::array<int32_t, SampleHistory::Length>, 2> expected{};
    int64_t channel1Count = 0;
    for (size_t i = 0; i < size; ++i) {
        history.addSample(data[i]);
        const bool channel1 = data[i] < SampleHistory::Channel2Flag;
        auto &channel = expected[channel1 ? 0 : 1];
        std::memmove(channel.data(), channel.data() + 1, (channel.size() - 1) * sizeof(int32_t));
        channel.back() = channel1 ? data[i] : data[i] - SampleHistory::Channel2Flag;
        channel1Count += channel1;
    }
    for (int c = 0; c < 2; ++c)
        if (std::memcmp(history.samples(c + 1), expected[size_t(c)].data(), sizeof(expected[0])) != 0)
            std::abort();
    if (history.sampleNumber() != channel1Count % SampleHistory::SampleNumberModulus)
        std::abort();
    return 0;
}
