// SPDX-License-Identifier: GPL-3.0-or-later
// The serial device on a real pseudo-terminal that Wine maps as a COM port,
// driven from the Linux side by pty_peer.py.
#include "MessagePump.h"
#include "PtyPeer.h"
#include "WideText.h"
#include "Win32SerialDevice.h"

#include <algorithm>
#include <atomic>
#include <doctest/doctest.h>
#include <string>
#include <vector>

namespace {
// What the device told its listener, and when.
struct Recorder : SerialDeviceListener
{
    std::vector<uint8_t> bytes;
    size_t deliveries = 0;
    size_t largestDelivery = 0;
    ULONGLONG firstDeliveryMs = 0;
    ULONGLONG lastDeliveryMs = 0;
    std::vector<int> failures;

    void bytesReceived(const uint8_t *data, size_t size) override
    {
        REQUIRE(size > 0);
        bytes.insert(bytes.end(), data, data + size);
        lastDeliveryMs = GetTickCount64();
        if (deliveries++ == 0)
            firstDeliveryMs = lastDeliveryMs;
        largestDelivery = std::max(largestDelivery, size);
    }
    void deviceFailed(int code) override { failures.push_back(code); }
};

// An open device on a fresh pseudo-terminal, set up as the serial link sets
// it up after an opening.
struct OpenPort
{
    PtyPeer peer;
    Recorder recorder;
    Win32SerialDevice device;

    OpenPort()
    {
        REQUIRE_MESSAGE(peer.connected(), "run under pty_peer.py, which serves the far end");
        device.setListener(&recorder);
        open();
    }

    void open()
    {
        REQUIRE(peer.tell("open"));
        REQUIRE_MESSAGE(device.open(PtyPeer::portName()), "code ", device.errorCode());
        CHECK(device.setLine(19200));
        // A pseudo-terminal has no modem lines: nothing to set, no failure.
        CHECK(device.setDtr(true));
        CHECK(device.setRts(false));
    }

    bool received(size_t count)
    {
        return pumpUntil([&] { return recorder.bytes.size() >= count; });
    }

    int holders() { return std::stoi(peer.ask("holders").substr(3)); }
};
}

TEST_SUITE("serial device")
{
    TEST_CASE("a port that does not exist fails with the system's code for a missing device")
    {
        Win32SerialDevice device;
        CHECK_FALSE(device.open("COM99"));
        CHECK(device.errorCode() == ERROR_FILE_NOT_FOUND);
        CHECK_FALSE(device.isOpen());
        // Nothing to set on a closed device.
        CHECK_FALSE(device.setLine(9600));
        CHECK(device.errorCode() == ERROR_INVALID_HANDLE);
    }

    TEST_CASE_FIXTURE(OpenPort, "a 1 ms trickle arrives whole and in order, taken in batches")
    {
        const size_t count = 1000;
        REQUIRE(peer.tell("trickle " + std::to_string(count) + " 1000"));
        REQUIRE(received(count));
        CHECK(recorder.bytes == PtyPeer::pattern(0, count));
        // One batch per pause at most, and one for each end: a device that
        // handed on every read would wake the window thread far more often.
        const ULONGLONG spanMs = recorder.lastDeliveryMs - recorder.firstDeliveryMs;
        MESSAGE(recorder.deliveries, " deliveries in ", spanMs, " ms");
        CHECK(recorder.deliveries <= spanMs / SerialDevice::ReadPauseMs + 2);
        CHECK(recorder.failures.empty());
    }

    TEST_CASE_FIXTURE(OpenPort, "a burst arrives whole and in order while the window thread is busy, in bounded batches")
    {
        const size_t count = 300000;
        REQUIRE(peer.tell("send " + std::to_string(count)));
        // The window thread takes nothing for a while: the reader fills what
        // it may hold and waits, and the pseudo-terminal holds the writer back.
        Sleep(1500);
        REQUIRE(received(count));
        CHECK(recorder.bytes == PtyPeer::pattern(0, count));
        CHECK(recorder.largestDelivery <= Win32SerialDevice::PendingLimitBytes + Win32SerialDevice::ReadBytes);
        CHECK(peer.tell("finish"));
    }

    TEST_CASE_FIXTURE(OpenPort, "receivePending hands over at once what was read and what the driver holds")
    {
        // Read, not delivered: the reader's hand-over waits in the queue.
        REQUIRE(peer.tell("send 100"));
        REQUIRE(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_POSTMESSAGE) == WAIT_OBJECT_0);
        device.receivePending();
        CHECK(recorder.bytes == PtyPeer::pattern(0, 100));
        // The hand-over still in the queue brings nothing twice.
        pumpWaiting();
        CHECK(recorder.bytes.size() == 100);

        // Held by the driver while the reader pauses after that read: seen
        // through a second handle of the port, which Wine gives.
        const KernelHandle observer(CreateFileW(toWide("\\\\.\\" + PtyPeer::portName()).c_str(), GENERIC_READ, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        REQUIRE(observer.valid());
        REQUIRE(peer.tell("send 50"));
        REQUIRE(peer.tell("finish"));
        const ULONGLONG end = GetTickCount64() + 20000;
        for (;;) {
            COMSTAT status{};
            DWORD errors = 0;
            REQUIRE(ClearCommError(observer.get(), &errors, &status));
            // Or the reader took them already: then they wait as above.
            if (status.cbInQue > 0 || (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE))
                break;
            REQUIRE(GetTickCount64() < end);
            Sleep(1);
        }
        device.receivePending();
        CHECK(recorder.bytes == PtyPeer::pattern(0, 150));
        pumpWaiting();
        CHECK(recorder.bytes.size() == 150);
    }

    // The reader's hand-over cannot be posted (the window thread's queue is
    // full): while bytes wait, the reader posts it again and again, waiting
    // for its next read or for room, and everything arrives once posting
    // works again.
    TEST_CASE("a hand-over that cannot be posted is posted again until it is")
    {
        struct Case
        {
            const char *what;
            size_t count;
            bool reachesLimit;
        };
        const Case cases[] = {
            {"one byte: the reader waits for its next read", 1, false},
            {"more than may wait: the reader waits for room", Win32SerialDevice::PendingLimitBytes + 8192, true},
        };
        for (const Case &c : cases) {
            const std::string what = c.what;
            INFO(what);
            PtyPeer peer;
            REQUIRE_MESSAGE(peer.connected(), "run under pty_peer.py, which serves the far end");
            std::atomic<bool> refuse{true};
            std::atomic<int> refused{0}; // of hand-overs made while the reader waits as this case has it
            Recorder recorder;
            Win32SerialDevice device([&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
                if (!refuse)
                    return PostMessageW(window, message, wParam, lParam);
                if (!c.reachesLimit || size_t(lParam) >= Win32SerialDevice::PendingLimitBytes)
                    ++refused;
                SetLastError(ERROR_NOT_ENOUGH_QUOTA);
                return FALSE;
            });
            device.setListener(&recorder);
            REQUIRE(peer.tell("open"));
            REQUIRE(device.open(PtyPeer::portName()));
            REQUIRE(peer.tell("send " + std::to_string(c.count)));
            const ULONGLONG end = GetTickCount64() + 20000;
            while (refused < 3 && GetTickCount64() < end)
                Sleep(1);
            REQUIRE_MESSAGE(refused >= 3, "the reader stopped posting its hand-over");
            refuse = false;
            REQUIRE(pumpUntil([&] { return recorder.bytes.size() >= c.count; }));
            CHECK(recorder.bytes == PtyPeer::pattern(0, c.count));
            CHECK(recorder.failures.empty());
            CHECK(peer.tell("finish"));
        }
    }

    TEST_CASE_FIXTURE(OpenPort, "the far end hanging up is one failure; close releases the port, which opens again")
    {
        REQUIRE(peer.tell("send 10"));
        REQUIRE(received(10));
        REQUIRE(peer.tell("hangup"));
        REQUIRE(pumpUntil([&] { return !recorder.failures.empty(); }));
        CHECK(recorder.failures.front() != 0);
        MESSAGE("failure code ", recorder.failures.front());
        device.close();
        CHECK(holders() == 0);
        pumpWaiting();
        CHECK(recorder.failures.size() == 1);

        open();
        REQUIRE(peer.tell("send 5"));
        REQUIRE(received(15));
        CHECK(std::vector<uint8_t>(recorder.bytes.begin() + 10, recorder.bytes.end()) == PtyPeer::pattern(0, 5));
        CHECK(recorder.failures.size() == 1);
    }

    TEST_CASE_FIXTURE(OpenPort, "after close nothing arrives, and an opening drops what came while closed")
    {
        CHECK(holders() > 0);
        REQUIRE(peer.tell("send 20"));
        REQUIRE(received(20));
        device.close();
        CHECK_FALSE(device.isOpen());
        CHECK(holders() == 0);
        REQUIRE(peer.tell("send 30"));
        REQUIRE(peer.tell("finish"));
        pumpWaiting();
        CHECK(recorder.bytes.size() == 20);

        REQUIRE(device.open(PtyPeer::portName()));
        REQUIRE(peer.tell("send 5"));
        REQUIRE(received(25));
        CHECK(std::vector<uint8_t>(recorder.bytes.begin() + 20, recorder.bytes.end()) == PtyPeer::pattern(50, 5));
    }
}
