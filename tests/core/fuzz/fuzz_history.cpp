// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as received from the line: the history holds what a plain
// shifting of each channel would hold, and the sample number counts
// channel 1; and the same bytes handed over by a device in batches of any
// size, through the link and the session, make the same history.
#include "FakeDevice.h"
#include "MemoryFileStore.h"
#include "SampleHistory.h"
#include "Session.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct Quiet : SessionObserver
{
    void linkStateChanged(bool) override {}
    void redrawDue() override {}
    void linkFailed(const std::string &) override {}
    void deadlineChanged() override {}
};

// The session's history after the device delivered data, each batch as long
// as its first byte says (1 to 64).
SampleHistory throughSession(const uint8_t *data, size_t size)
{
    FakeDevice device;
    MemoryFileStore store;
    Quiet quiet;
    Session session({device, store, "Dvojstopa.ini", {}, [] { return int64_t(0); }}, quiet);
    if (!session.toggleLink())
        std::abort();
    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(size - at, data[at] % 64 + 1);
        device.deliver(std::vector<uint8_t>(data + at, data + at + length));
        at += length;
    }
    return session.history();
}
}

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

    const SampleHistory delivered = throughSession(data, size);
    for (int c = 1; c <= 2; ++c)
        if (std::memcmp(delivered.samples(c), history.samples(c), SampleHistory::Length * sizeof(int32_t)) != 0)
            std::abort();
    if (delivered.sampleNumber() != history.sampleNumber())
        std::abort();
    return 0;
}
