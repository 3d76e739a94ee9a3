// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <type_traits>
#include <windows.h>
#include <objbase.h>

// Owners of the system's handles that the platform code opens: each is
// released when its owner goes, and none is released twice.

// A kernel object: a file, a device, an event, a thread. The functions that
// open one answer INVALID_HANDLE_VALUE or null for a failure; either is held
// as no handle at all.
class KernelHandle
{
public:
    KernelHandle() = default;
    explicit KernelHandle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    KernelHandle(KernelHandle &&other) noexcept
        : m_handle(other.m_handle)
    {
        other.m_handle = nullptr;
    }
    KernelHandle &operator=(KernelHandle &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = other.m_handle;
            other.m_handle = nullptr;
        }
        return *this;
    }
    KernelHandle(const KernelHandle &) = delete;
    KernelHandle &operator=(const KernelHandle &) = delete;
    ~KernelHandle() { reset(); }

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != nullptr; }

    // Closes the handle; false, with the system's code in GetLastError(),
    // when the system refused, which for a file means that a write may be lost.
    bool reset()
    {
        if (!m_handle)
            return true;
        const HANDLE handle = m_handle;
        m_handle = nullptr;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle = nullptr;
};

struct RegistryKeyRelease
{
    void operator()(HKEY key) const { RegCloseKey(key); }
};
// A registry key opened by RegOpenKeyExW or RegCreateKeyExW.
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyRelease>;

struct TaskMemoryRelease
{
    void operator()(void *memory) const { CoTaskMemFree(memory); }
};
// Memory that a system function allocated for its caller with CoTaskMemAlloc.
template <typename T>
using TaskMemory = std::unique_ptr<T, TaskMemoryRelease>;

struct LocalMemoryRelease
{
    void operator()(void *memory) const { LocalFree(memory); }
};
// Memory that a system function allocated for its caller with LocalAlloc
// (FormatMessageW's FORMAT_MESSAGE_ALLOCATE_BUFFER).
using LocalMemory = std::unique_ptr<void, LocalMemoryRelease>;

struct GlobalMemoryRelease
{
    void operator()(HGLOBAL memory) const { GlobalFree(memory); }
};
// Memory from GlobalAlloc that is still ours: release() it once a function
// such as SetClipboardData has taken it over.
using GlobalMemory = std::unique_ptr<std::remove_pointer_t<HGLOBAL>, GlobalMemoryRelease>;

struct DeviceNotificationRelease
{
    void operator()(HDEVNOTIFY notification) const { UnregisterDeviceNotification(notification); }
};
// A window's registration for the system's news of devices
// (RegisterDeviceNotificationW).
using DeviceNotification = std::unique_ptr<std::remove_pointer_t<HDEVNOTIFY>, DeviceNotificationRelease>;
