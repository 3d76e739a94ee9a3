// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListedPort.h"

#include <memory>
#include <string>
#include <vector>

struct udev;
struct udev_monitor;

// The serial ports of Linux as udev knows them: every terminal device with
// a device behind it (a USB adapter, a board's UART, not a virtual console
// nor a pseudo-terminal), by its /dev path, with what the system knows of
// it (ListedPort), its location being its USB device's place on the bus, or
// for another device the path of that device in sysfs. A UART that the
// system found no chip for is left out.
//
// The watch of them is a udev monitor of the terminal devices: its
// descriptor becomes readable when one comes or goes, nothing is polled.
class UdevPorts
{
public:
    UdevPorts();
    ~UdevPorts();
    UdevPorts(const UdevPorts &) = delete;
    UdevPorts &operator=(const UdevPorts &) = delete;

    // The ports now; none when udev cannot be read.
    std::vector<ListedPort> list() const;

    // Starts the watch; false, with errorCode(), when it cannot be made.
    bool watch();
    // The monitor's descriptor while watching, to be watched for reading;
    // -1 otherwise.
    int descriptor() const;
    // Takes in every report waiting; whether any of them was of a terminal
    // device that came, went or changed.
    bool takeReports();
    int errorCode() const { return m_errorCode; }

private:
    struct UdevFree
    {
        void operator()(udev *context) const;
    };
    struct MonitorFree
    {
        void operator()(udev_monitor *monitor) const;
    };

    std::unique_ptr<udev, UdevFree> m_udev;
    std::unique_ptr<udev_monitor, MonitorFree> m_monitor;
    int m_errorCode = 0;
};
