// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// A serial port as the system lists it for the user to pick, with what the
// system knows of it for the port's tooltip (WindowTexts::portTip). Texts
// are UTF-8, each empty when the system does not know it.
struct ListedPort
{
    // The ids of a USB device.
    struct UsbId
    {
        uint16_t vendor = 0;
        uint16_t product = 0;
    };

    ListedPort() = default;
    // A port of which the system knows its name, and perhaps a description.
    ListedPort(std::string portName, std::string portDescription = {})
        : name(std::move(portName))
        , description(std::move(portDescription))
    {
    }

    // The name by which the serial link opens the port.
    std::string name;
    // The device's description ("FT232R USB UART"), or on Windows its
    // friendly name ("USB Serial Port (COM3)").
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    // When the port is a USB device's.
    std::optional<UsbId> usbId;
    // Where the device sits, as the system names the place, for telling
    // one device from another (PortIdentity): on Linux its USB device's
    // place on the bus ("1-1.4") or, for another device, its path in sysfs;
    // on Windows its device instance id. Empty when the system does not say.
    std::string location;
};
