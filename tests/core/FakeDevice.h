// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SerialDevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A serial device in memory: it fails the steps it is told to, with the
// codes it is told, keeps every call in order, and hands over bytes and
// failures when the test says, as the event loop would.
class FakeDevice : public SerialDevice
{
public:
    // Failures to give, 0 for none.
    int openError = 0;
    int lineError = 0;
    int dtrError = 0;
    int rtsError = 0;
    int purgeError = 0;

    // Every call, in order: "open NAME", "line BITS", "dtr 1", "rts 0",
    // "pending", "purge", "close".
    std::vector<std::string> calls;
    bool isOpen = false;
    std::optional<int32_t> lineSpeed;
    int lineCalls = 0;
    std::optional<bool> dtr;
    std::optional<bool> rts;
    // Bytes the system holds for reading: receivePending hands them over.
    std::vector<uint8_t> held;

    // The event loop hands over bytes read from the line.
    void deliver(const std::vector<uint8_t> &bytes)
    {
        if (listener())
            listener()->bytesReceived(bytes.data(), bytes.size());
    }

    // The event loop says that the open device stopped working.
    void breakDown(int code)
    {
        if (listener())
            listener()->deviceFailed(code);
    }

    bool open(const std::string &port) override
    {
        calls.push_back("open " + port);
        if (openError)
            return fail(openError);
        isOpen = true;
        held.clear(); // what came before the opening is dropped
        return true;
    }
    bool setLine(int32_t bitsPerSecond) override
    {
        calls.push_back("line " + std::to_string(bitsPerSecond));
        ++lineCalls;
        lineSpeed = bitsPerSecond;
        return lineError ? fail(lineError) : true;
    }
    bool setDtr(bool on) override
    {
        calls.push_back(on ? "dtr 1" : "dtr 0");
        dtr = on;
        return dtrError ? fail(dtrError) : true;
    }
    bool setRts(bool on) override
    {
        calls.push_back(on ? "rts 1" : "rts 0");
        rts = on;
        return rtsError ? fail(rtsError) : true;
    }
    void receivePending() override
    {
        calls.push_back("pending");
        const std::vector<uint8_t> bytes = std::move(held);
        held.clear();
        if (!bytes.empty())
            deliver(bytes);
    }
    bool purge() override
    {
        calls.push_back("purge");
        held.clear();
        return purgeError ? fail(purgeError) : true;
    }
    void close() override
    {
        calls.push_back("close");
        isOpen = false;
    }
};
