// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32SerialDevice.h"

#include "WideText.h"

#include <array>
#include <chrono>

namespace {
// The reader's word to the window thread: bytes or a failure wait. Its
// wParam is the opening that posted it.
constexpr UINT HandOverMessage = WM_USER + 1;
constexpr wchar_t WindowClassName[] = L"DvojstopaSerialDevice";
// How long receivePending() waits for a read that is already on its way.
constexpr std::chrono::seconds PendingReadWait{1};

// The module that holds this code, whether it is the program or a library.
HINSTANCE ownModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownModule), &module))
        return GetModuleHandleW(nullptr);
    return module;
}
}

Win32SerialDevice::Win32SerialDevice()
    : Win32SerialDevice(&PostMessageW)
{
}

Win32SerialDevice::Win32SerialDevice(PostFunction post)
    : m_post(std::move(post))
{
}

Win32SerialDevice::~Win32SerialDevice()
{
    close();
}

bool Win32SerialDevice::makeWindow()
{
    if (m_window)
        return true;
    const HINSTANCE module = ownModule();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32SerialDevice::windowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = WindowClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    m_window.reset(CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this));
    return m_window != nullptr;
}

LRESULT CALLBACK Win32SerialDevice::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    } else if (message == HandOverMessage) {
        auto *device = reinterpret_cast<Win32SerialDevice *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (device && wParam == WPARAM(device->m_opening))
            device->deliver();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Win32SerialDevice::open(const std::string &port)
{
    close();
    m_failureSaid = false;
    if (!makeWindow())
        return fail(int(GetLastError()));

    // A bare name such as COM10 is reached only through the device namespace.
    std::wstring path = toWide(port);
    if (path.rfind(L"\\\\", 0) != 0)
        path.insert(0, L"\\\\.\\");
    m_port = KernelHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr));
    if (!m_port.valid())
        return fail(int(GetLastError()));

    // The driver's queues first, then the line: raw 8N1 at the port's
    // present speed, modem lines off, until setLine(), setDtr() and setRts().
    if (!SetupComm(m_port.get(), QueueBytes, QueueBytes))
        return failAndRelease(GetLastError());
    m_line = DCB{};
    m_line.DCBlength = sizeof m_line;
    if (!GetCommState(m_port.get(), &m_line))
        return failAndRelease(GetLastError());
    m_line.fDtrControl = DTR_CONTROL_DISABLE;
    m_line.fRtsControl = RTS_CONTROL_DISABLE;
    if (!applyLine())
        return failAndRelease(GetLastError());

    // A read returns as soon as a byte is there, with what came within 1 ms
    // of the last one, and waits as long as none is there.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 1;
    if (!SetCommTimeouts(m_port.get(), &timeouts))
        return failAndRelease(GetLastError());
    DWORD lineErrors = 0;
    if (!PurgeComm(m_port.get(), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)
        || !ClearCommError(m_port.get(), &lineErrors, nullptr))
        return failAndRelease(GetLastError());

    m_stop = KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_wake = KernelHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_stop.valid() || !m_wake.valid())
        return failAndRelease(GetLastError());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shared = Shared{};
    }
    ++m_opening;
    m_thread = KernelHandle(CreateThread(nullptr, 0, &Win32SerialDevice::readerMain, this, 0, nullptr));
    if (!m_thread.valid())
        return failAndRelease(GetLastError());
    return true;
}

bool Win32SerialDevice::failAndRelease(DWORD code)
{
    m_port.reset();
    m_stop.reset();
    m_wake.reset();
    return fail(int(code));
}

bool Win32SerialDevice::applyLine()
{
    m_line.ByteSize = 8;
    m_line.Parity = NOPARITY;
    m_line.StopBits = ONESTOPBIT;
    m_line.fBinary = TRUE;
    m_line.fParity = FALSE;
    m_line.fOutxCtsFlow = FALSE;
    m_line.fOutxDsrFlow = FALSE;
    m_line.fDsrSensitivity = FALSE;
    m_line.fTXContinueOnXoff = FALSE;
    m_line.fOutX = FALSE;
    m_line.fInX = FALSE;
    m_line.fErrorChar = FALSE;
    m_line.fNull = FALSE;
    m_line.fAbortOnError = FALSE;
    // Without effect while software flow control is off, but a driver
    // refuses limits beyond its queue and equal XON and XOFF characters.
    m_line.XonLim = QueueBytes / 4;
    m_line.XoffLim = QueueBytes / 4;
    m_line.XonChar = 17;
    m_line.XoffChar = 19;
    return SetCommState(m_port.get(), &m_line) != 0;
}

bool Win32SerialDevice::setLine(int32_t bitsPerSecond)
{
    if (!isOpen())
        return fail(ERROR_INVALID_HANDLE);
    const DWORD previous = m_line.BaudRate;
    m_line.BaudRate = DWORD(bitsPerSecond);
    if (applyLine())
        return true;
    const DWORD code = GetLastError();
    m_line.BaudRate = previous;
    return fail(int(code));
}

bool Win32SerialDevice::escape(DWORD function)
{
    if (!isOpen())
        return fail(ERROR_INVALID_HANDLE);
    if (EscapeCommFunction(m_port.get(), function))
        return true;
    const DWORD code = GetLastError();
    // A device without modem lines (a pseudo-terminal under Wine) has
    // nothing to set.
    return code == ERROR_NOT_SUPPORTED || fail(int(code));
}

bool Win32SerialDevice::setDtr(bool on)
{
    if (!escape(on ? SETDTR : CLRDTR))
        return false;
    // Kept in the line settings, so that a new speed leaves the line as it is.
    m_line.fDtrControl = on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    return true;
}

bool Win32SerialDevice::setRts(bool on)
{
    if (!escape(on ? SETRTS : CLRRTS))
        return false;
    m_line.fRtsControl = on ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    return true;
}

bool Win32SerialDevice::purge()
{
    if (!isOpen())
        return fail(ERROR_INVALID_HANDLE);
    // Not PURGE_RXABORT: that would end the reader's read as a failure.
    if (!PurgeComm(m_port.get(), PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
        return fail(int(GetLastError()));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shared.bytes.clear();
    SetEvent(m_wake.get()); // room again for a reader that waits for it
    return true;
}

void Win32SerialDevice::close()
{
    if (m_thread.valid()) {
        // The reader cancels its own read when it sees the stop (SetEvent on
        // the device's own event cannot fail); cancelling here as well ends
        // a read that is on its way at once. None on its way is no error.
        SetEvent(m_stop.get());
        CancelIoEx(m_port.get(), nullptr);
        WaitForSingleObject(m_thread.get(), INFINITE);
        m_thread.reset();
    }
    m_port.reset();
    m_stop.reset();
    m_wake.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shared = Shared{};
    ++m_opening; // a hand-over still in the queue is dropped
}

DWORD WINAPI Win32SerialDevice::readerMain(LPVOID device)
{
    static_cast<Win32SerialDevice *>(device)->readLoop();
    return 0;
}

void Win32SerialDevice::readLoop()
{
    const WPARAM opening = WPARAM(m_opening);
    std::array<uint8_t, ReadBytes> buffer{};
    OVERLAPPED overlapped{};
    KernelHandle readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD failure = readDone.valid() ? 0 : GetLastError();
    overlapped.hEvent = readDone.get();

    // Each turn reads once; failure is 0 when the reader ends for a close.
    for (bool reading = failure == 0; reading;) {
        DWORD count = 0;
        if (!ReadFile(m_port.get(), buffer.data(), ReadBytes, nullptr, &overlapped)
            && GetLastError() != ERROR_IO_PENDING) {
            failure = GetLastError();
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pendingRead = &overlapped;
        }
        if (!finishRead(overlapped, count, opening, failure)
            || (count > 0 && !keep(buffer.data(), count, opening, failure)))
            break;
        bool hurry = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pendingRead = nullptr;
            ++m_shared.reads;
            hurry = m_shared.hurry;
            m_shared.hurry = false;
        }
        m_readDone.notify_all();
        // A read that ended empty (a purge) pauses too: no driver makes the
        // reader spin.
        if ((count == 0 || pausesAfterRead(count)) && !hurry) {
            const HANDLE waits[] = {m_stop.get(), m_wake.get()};
            const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, DWORD(ReadPauseMs));
            if (woken == WAIT_FAILED)
                failure = GetLastError();
            reading = woken != WAIT_OBJECT_0 && woken != WAIT_FAILED;
        }
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    m_pendingRead = nullptr;
    m_shared.readerDone = true;
    // A failure while the device is being closed is the close itself.
    if (failure != 0 && WaitForSingleObject(m_stop.get(), 0) == WAIT_TIMEOUT) {
        m_shared.failure = failure;
        // The window thread must hear of it: tried again while its queue is full.
        postHandOver(opening);
        while (!m_shared.posted) {
            lock.unlock();
            const bool stopped = WaitForSingleObject(m_stop.get(), DWORD(ReadPauseMs)) != WAIT_TIMEOUT;
            lock.lock();
            if (stopped)
                break;
            postHandOver(opening);
        }
    }
    lock.unlock();
    m_readDone.notify_all();
}

bool Win32SerialDevice::finishRead(OVERLAPPED &overlapped, DWORD &count, WPARAM opening, DWORD &failure)
{
    const HANDLE waits[] = {overlapped.hEvent, m_stop.get()};
    const DWORD woken = waitPostingHandOver(waits, 2, opening);
    if (woken == WAIT_OBJECT_0) {
        if (GetOverlappedResult(m_port.get(), &overlapped, &count, FALSE))
            return true;
        failure = GetLastError();
        return false;
    }
    failure = woken == WAIT_OBJECT_0 + 1 ? 0 : GetLastError();
    // The buffer and the OVERLAPPED stay in use until the read has ended,
    // whatever the cancellation answers (nothing left to cancel is fine).
    CancelIoEx(m_port.get(), &overlapped);
    GetOverlappedResult(m_port.get(), &overlapped, &count, TRUE);
    return false;
}

bool Win32SerialDevice::keep(const uint8_t *data, DWORD count, WPARAM opening, DWORD &failure)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_shared.bytes.size() >= PendingLimitBytes) {
        lock.unlock();
        const HANDLE waits[] = {m_stop.get(), m_wake.get()};
        const DWORD woken = waitPostingHandOver(waits, 2, opening);
        if (woken != WAIT_OBJECT_0 + 1) {
            failure = woken == WAIT_OBJECT_0 ? 0 : GetLastError();
            return false;
        }
        lock.lock();
    }
    m_shared.bytes.insert(m_shared.bytes.end(), data, data + count);
    postHandOver(opening);
    return true;
}

void Win32SerialDevice::postHandOver(WPARAM opening)
{
    // One message at a time: the window thread takes everything that has
    // come by the time it handles it. A full queue is tried again at the
    // next read, or while the reader waits.
    if (!m_shared.posted && m_post(m_window.get(), HandOverMessage, opening, LPARAM(m_shared.bytes.size())))
        m_shared.posted = true;
}

DWORD Win32SerialDevice::waitPostingHandOver(const HANDLE *handles, DWORD count, WPARAM opening)
{
    for (;;) {
        DWORD limit = INFINITE;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_shared.posted && !m_shared.bytes.empty()) {
                postHandOver(opening);
                if (!m_shared.posted)
                    limit = DWORD(ReadPauseMs);
            }
        }
        const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, limit);
        if (woken != WAIT_TIMEOUT)
            return woken;
    }
}

void Win32SerialDevice::deliver()
{
    std::vector<uint8_t> batch;
    DWORD failure = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shared.posted = false;
        if (m_shared.bytes.size() >= PendingLimitBytes)
            SetEvent(m_wake.get()); // the reader waits for room
        batch.swap(m_shared.bytes);
        failure = m_shared.failure;
    }
    const uint64_t opening = m_opening;
    if (!batch.empty() && listener())
        listener()->bytesReceived(batch.data(), batch.size());
    // The listener may have closed the device, or opened it again.
    if (failure != 0 && opening == m_opening && !m_failureSaid) {
        m_failureSaid = true;
        if (listener())
            listener()->deviceFailed(int(failure));
    }
}

void Win32SerialDevice::receivePending()
{
    if (!m_thread.valid())
        return;
    std::vector<uint8_t> batch;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool readerWaitsForRoom = m_shared.bytes.size() >= PendingLimitBytes;
        batch.swap(m_shared.bytes);
        // What the driver holds, or a read that has just taken it, is
        // brought in by the reader now, without its pause.
        bool onItsWay = false;
        if (!m_shared.readerDone) {
            COMSTAT status{};
            DWORD lineErrors = 0;
            onItsWay = (ClearCommError(m_port.get(), &lineErrors, &status) && status.cbInQue > 0)
                || (m_pendingRead && HasOverlappedIoCompleted(m_pendingRead));
        }
        if (onItsWay) {
            const uint64_t reads = m_shared.reads;
            m_shared.hurry = true;
            SetEvent(m_wake.get());
            m_readDone.wait_for(lock, PendingReadWait,
                                [&] { return m_shared.reads != reads || m_shared.readerDone; });
            batch.insert(batch.end(), m_shared.bytes.begin(), m_shared.bytes.end());
            m_shared.bytes.clear();
        } else if (readerWaitsForRoom) {
            SetEvent(m_wake.get());
        }
    }
    if (!batch.empty() && listener())
        listener()->bytesReceived(batch.data(), batch.size());
}
