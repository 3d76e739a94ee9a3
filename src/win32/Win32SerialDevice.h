// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SerialDevice.h"
#include "SystemHandles.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>
#include <windows.h>

// A serial port of Windows ("COM1", or a device path "\\.\COM1").
//
// While the port is open a reader thread of the device waits in an
// overlapped ReadFile that returns as soon as bytes are there, and hands
// what it read to the thread that opened the port through a message-only
// window of the device: the listener is called from that thread's message
// loop, never from the reader and never from inside a call of the device
// (receivePending() excepted, whose purpose it is). So the device must be
// made, used and destroyed on a thread that runs a message loop.
//
// Bytes that trickle in are taken in batches: after a small read the reader
// pauses before reading again (SerialDevice::pausesAfterRead); the driver
// is asked for an input queue of QueueBytes. At most PendingLimitBytes wait
// for the window thread: beyond that the reader stops reading until the
// window thread has taken them, and the driver's queue holds the rest.
// A hand-over message that cannot be posted (the thread's message queue is
// full) is posted again every pause while bytes wait for it, so that the
// reader never waits for a window thread that has not been told.
//
// Error codes are Windows' own (GetLastError()): 2 for a port that does not
// exist, 5 for a port that another program holds.
class Win32SerialDevice : public SerialDevice
{
public:
    static constexpr DWORD ReadBytes = 4096;
    static constexpr DWORD QueueBytes = 4096;
    static constexpr size_t PendingLimitBytes = 65536;

    // How the reader posts its hand-over message to the window thread:
    // PostMessageW, whose lParam is then the number of bytes that wait.
    using PostFunction = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

    Win32SerialDevice();
    explicit Win32SerialDevice(PostFunction post);
    ~Win32SerialDevice() override;
    Win32SerialDevice(const Win32SerialDevice &) = delete;
    Win32SerialDevice &operator=(const Win32SerialDevice &) = delete;

    bool open(const std::string &port) override;
    bool setLine(int32_t bitsPerSecond) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    void receivePending() override;
    bool purge() override;
    void close() override;

    bool isOpen() const { return m_port.valid(); }

private:
    // What the reader leaves for the window thread; guarded by m_mutex.
    struct Shared
    {
        std::vector<uint8_t> bytes; // read, not yet delivered, in order
        bool posted = false;        // a hand-over message waits in the queue
        DWORD failure = 0;          // the read's error code, once it failed
        bool readerDone = false;    // the reader has ended
        uint64_t reads = 0;         // reads completed, with or without bytes
        bool hurry = false;         // skip the pause: receivePending() waits
    };

    struct WindowRelease
    {
        void operator()(HWND window) const { DestroyWindow(window); }
    };
    using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowRelease>;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI readerMain(LPVOID device);
    bool makeWindow();
    bool failAndRelease(DWORD code);
    bool escape(DWORD function);
    bool applyLine();
    void readLoop();
    // Waits for the overlapped read to end: true with its byte count; false
    // when the reader ends, with failure the read's error code (0 when the
    // device is being closed).
    bool finishRead(OVERLAPPED &overlapped, DWORD &count, WPARAM opening, DWORD &failure);
    // Keeps what a read brought for the window thread, waiting for room
    // while the window thread has not taken what waits; false as above.
    bool keep(const uint8_t *data, DWORD count, WPARAM opening, DWORD &failure);
    void postHandOver(WPARAM opening); // m_mutex held
    // WaitForMultipleObjects for any of handles with no time limit, posting
    // again meanwhile a hand-over of waiting bytes that could not be posted.
    DWORD waitPostingHandOver(const HANDLE *handles, DWORD count, WPARAM opening);
    void deliver();

    PostFunction m_post;
    Window m_window; // message-only, of the thread that opened the port
    KernelHandle m_port;
    KernelHandle m_stop; // set: the reader ends
    KernelHandle m_wake; // set: the reader ends its pause or its wait for room
    KernelHandle m_thread;
    uint64_t m_opening = 0; // counts openings, so that a stale hand-over is dropped
    bool m_failureSaid = false;
    DCB m_line{}; // the line settings, with the modem lines' states

    std::mutex m_mutex;
    std::condition_variable m_readDone; // a read has ended, or the reader
    Shared m_shared;
    OVERLAPPED *m_pendingRead = nullptr; // the reader's read while it is issued; guarded by m_mutex
};
