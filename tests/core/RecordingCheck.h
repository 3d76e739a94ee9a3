// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Recorder.h"
#include "RecordingLoader.h"
#include "SampleHistory.h"

#include <cstring>
#include <string>
#include <vector>

// A file in memory that fails its failAt-th append (counting from 1; 0:
// never) or its finish, as a full disk or a pulled stick would.
struct MemoryRecordingFile : RecordingFile
{
    std::vector<std::vector<uint8_t>> batches;
    int failAt = 0;
    bool failFinish = false;
    int finishes = 0;

    bool append(const uint8_t *data, size_t size, std::string &error) override
    {
        if (int(batches.size()) + 1 == failAt) {
            error = "disk full";
            return false;
        }
        batches.emplace_back(data, data + size);
        return true;
    }
    bool finish(std::string &error) override
    {
        ++finishes;
        if (failFinish)
            error = "stick pulled";
        return !failFinish;
    }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> all;
        for (const auto &batch : batches)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }
};

// A recording file in memory, for the loader. It can fail a read at an
// offset, and count what was read.
struct MemoryRecordingSource : RecordingSource
{
    std::vector<uint8_t> bytes;
    // A read that reaches this offset fails; -1: none does.
    int64_t failFrom = -1;
    int64_t bytesRead = 0;

    explicit MemoryRecordingSource(std::vector<uint8_t> content) : bytes(std::move(content)) {}

    bool read(int64_t offset, uint8_t *out, size_t size, std::string &error) override
    {
        if ((failFrom >= 0 && offset + int64_t(size) > failFrom) || offset + int64_t(size) > int64_t(bytes.size())) {
            error = "cannot read";
            return false;
        }
        if (size > 0)
            std::memcpy(out, bytes.data() + offset, size);
        bytesRead += int64_t(size);
        return true;
    }
};

// What two histories show is the same: the entries of each channel, the
// sample number, and each channel's kept samples with the least and
// greatest of runs of them (columns across the kept samples, which the
// summary's levels answer); "" or what differs.
inline std::string historyDifference(const SampleHistory &a, const SampleHistory &b)
{
    if (a.sampleNumber() != b.sampleNumber())
        return "sample number " + std::to_string(a.sampleNumber()) + " against " + std::to_string(b.sampleNumber());
    for (int c = 1; c <= 2; ++c) {
        const std::string channel = "channel " + std::to_string(c) + ": ";
        if (std::memcmp(a.samples(c), b.samples(c), SampleHistory::Length * sizeof(int32_t)) != 0)
            return channel + "entries";
        const SampleRing &ra = a.ring(c);
        const SampleRing &rb = b.ring(c);
        if (ra.count() != rb.count() || ra.oldest() != rb.oldest())
            return channel + "count " + std::to_string(ra.count()) + " against " + std::to_string(rb.count());
        std::vector<uint8_t> ka, kb;
        ra.read(ra.oldest(), ra.count(), ka);
        rb.read(rb.oldest(), rb.count(), kb);
        if (ka != kb)
            return channel + "kept samples";
        for (int columns : {1, 3, 64, 1000}) {
            const size_t n = size_t(columns);
            std::vector<ValueRange> sa(n), sb(n);
            ra.columns(ra.oldest(), ra.count(), sa.data(), columns);
            rb.columns(rb.oldest(), rb.count(), sb.data(), columns);
            if (sa != sb)
                return channel + "spans of " + std::to_string(columns) + " columns";
        }
    }
    return {};
}

// The history that receiving bytes one by one into a new one gives.
inline SampleHistory received(const std::vector<uint8_t> &bytes, int keptBits)
{
    SampleHistory history(keptBits);
    for (uint8_t byte : bytes)
        history.addSample(byte);
    return history;
}
