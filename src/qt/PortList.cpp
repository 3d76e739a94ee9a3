// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortList.h"

#include <QSerialPortInfo>

// Takes a fresh snapshot from Qt at each call and copies it into ListedPort values in Qt's order;
// nothing is kept between calls.
std::vector<ListedPort> PortList::list()
{
    std::vector<ListedPort> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        ListedPort port(info.systemLocation().toStdString(), info.description().toStdString());
        port.manufacturer = info.manufacturer().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        // Both ids or none: with either one missing, usbId stays as ListedPort made it.
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            port.usbId = ListedPort::UsbId{info.vendorIdentifier(), info.productIdentifier()};
        ports.push_back(std::move(port));
    }
    return ports;
}
