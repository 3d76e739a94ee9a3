// SPDX-License-Identifier: GPL-3.0-or-later
#include "UdevPorts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libudev.h>

namespace {
// The listing and the monitor's filter share this subsystem, so that a report concerns the kind of
// device that list() walks. The devices they yield are turned into ports or actions while a smart
// pointer holds them, and only copied strings and numbers leave.
constexpr const char *Subsystem = "tty";

struct DeviceFree
{
    void operator()(udev_device *device) const { udev_device_unref(device); }
};
using Device = std::unique_ptr<udev_device, DeviceFree>;

struct EnumerateFree
{
    void operator()(udev_enumerate *enumerate) const { udev_enumerate_unref(enumerate); }
};

// libudev answers null for a value it does not have, and a std::string must not be built from
// null.
std::string text(const char *value)
{
    return value ? std::string(value) : std::string();
}

// A udev property of device, failing that a sysfs attribute of usb; udev
// writes blanks of its names as '_'.
std::string known(udev_device *device, const char *property, udev_device *usb, const char *attribute, bool blanks)
{
    std::string value = text(udev_device_get_property_value(device, property));
    if (value.empty() && usb)
        value = text(udev_device_get_sysattr_value(usb, attribute));
    if (blanks) {
        for (char &c : value) {
            if (c == '_')
                c = ' ';
        }
    }
    // Trimmed after the blanks are restored, so that a trailing '_' goes too: "Adapter_" becomes
    // "Adapter " and then "Adapter".
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

// Takes one to four characters, all of which must be read as a hexadecimal number: "0403" gives
// 1027, "04g3" is refused. Four digits reach 0xFFFF at most, which just fits id; on failure id is
// left as it was.
bool hexId(const std::string &text, uint16_t &id)
{
    if (text.empty() || text.size() > 4)
        return false;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    id = uint16_t(value);
    return true;
}

// The port of a terminal device; false for one that is no serial port.
bool portOf(udev_device *device, ListedPort &port)
{
    const char *node = udev_device_get_devnode(device);
    // The parent belongs to device and lives as long as it does, so it must not be unreferenced
    // here; the same holds for usb below.
    udev_device *parent = udev_device_get_parent(device);
    if (!node || !parent)
        return false; // a virtual console, a pseudo-terminal
    const char *driver = udev_device_get_driver(parent);
    if (driver && std::strcmp(driver, "serial8250") == 0) {
        // The board's UARTs are all listed whether there is a chip or not.
        const char *type = udev_device_get_sysattr_value(device, "type");
        if (!type || std::atoi(type) == 0)
            return false;
    }
    port.name = node;
    udev_device *usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    port.description = known(device, "ID_MODEL", usb, "product", true);
    port.manufacturer = known(device, "ID_VENDOR", usb, "manufacturer", true);
    port.serialNumber = known(device, "ID_SERIAL_SHORT", usb, "serial", false);
    // Filled apart from the port and handed over only when both numbers were read, so usbId is
    // never half set.
    ListedPort::UsbId ids;
    if (usb && hexId(known(device, "ID_VENDOR_ID", usb, "idVendor", false), ids.vendor)
        && hexId(known(device, "ID_MODEL_ID", usb, "idProduct", false), ids.product))
        port.usbId = ids;
    // The USB device's sysname is its place on the bus, such as "1-2", and does not depend on the
    // number in the node's name.
    port.location = usb ? text(udev_device_get_sysname(usb)) : text(udev_device_get_syspath(parent));
    return true;
}
}

void UdevPorts::UdevFree::operator()(udev *context) const
{
    udev_unref(context);
}

void UdevPorts::MonitorFree::operator()(udev_monitor *monitor) const
{
    udev_monitor_unref(monitor);
}

UdevPorts::UdevPorts()
    : m_udev(udev_new())
{
}

UdevPorts::~UdevPorts() = default;

// Each call scans afresh, without needing the watch. The match has to be added before the scan,
// which collects the entries that the loop then walks.
std::vector<ListedPort> UdevPorts::list() const
{
    std::vector<ListedPort> ports;
    if (!m_udev)
        return ports;
    const std::unique_ptr<udev_enumerate, EnumerateFree> enumerate(udev_enumerate_new(m_udev.get()));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), Subsystem) < 0
        || udev_enumerate_scan_devices(enumerate.get()) < 0)
        return ports;
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        // The entry's name is a sysfs path. A device unplugged since the scan may give null here
        // and is passed over.
        const Device device(udev_device_new_from_syspath(m_udev.get(), udev_list_entry_get_name(entry)));
        ListedPort port;
        if (device && portOf(device.get(), port))
            ports.push_back(std::move(port));
    }
    return ports;
}

// Calling it again while watching keeps the running monitor, and so the descriptor a caller
// already waits on.
bool UdevPorts::watch()
{
    if (m_monitor)
        return true;
    if (!m_udev) {
        m_errorCode = errno ? errno : ENOMEM;
        return false;
    }
    // "udev": the reports udev sends once its rules have run, so that the
    // device's node and its links are there when we hear of it.
    std::unique_ptr<udev_monitor, MonitorFree> monitor(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
    // The filter is set before receiving starts, so that reports of other subsystems do not get in
    // between; the null devtype matches any type.
    int result = monitor ? udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), Subsystem, nullptr) : -ENOMEM;
    if (result >= 0)
        result = udev_monitor_enable_receiving(monitor.get());
    if (result < 0) {
        // libudev returns errors as negative errno values: -12 is kept as 12.
        m_errorCode = -result;
        return false;
    }
    // Kept only once it receives: after a failure descriptor() stays -1 and watch() can be tried
    // again.
    m_monitor = std::move(monitor);
    return true;
}

int UdevPorts::descriptor() const
{
    return m_monitor ? udev_monitor_get_fd(m_monitor.get()) : -1;
}

bool UdevPorts::takeReports()
{
    bool changed = false;
    if (!m_monitor)
        return changed;
    // The monitor's descriptor does not block: each call takes one report,
    // null when none waits.
    while (const Device device{udev_monitor_receive_device(m_monitor.get())}) {
        const char *action = udev_device_get_action(device.get());
        // Once changed is true the comparisons are skipped, but the loop still empties the queue,
        // or the descriptor would stay readable. A report without an action counts as a change;
        // one such as "bind" does not.
        changed = changed || !action || std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0
            || std::strcmp(action, "change") == 0 || std::strcmp(action, "move") == 0;
    }
    return changed;
}
