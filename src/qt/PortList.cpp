// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortList.h"

#include <QSerialPortInfo>
#include <QStringList>

namespace {
QString describe(const QSerialPortInfo &info)
{
    QStringList lines;
    const auto add = [&](const char *what, const QString &value) {
        if (!value.isEmpty())
            lines << QLatin1String(what) + value;
    };
    add("Description: ", info.description());
    add("Manufacturer: ", info.manufacturer());
    add("Serial number: ", info.serialNumber());
    if (info.hasVendorIdentifier() && info.hasProductIdentifier())
        add("USB id: ", QStringLiteral("%1:%2").arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0')).arg(info.productIdentifier(), 4, 16, QLatin1Char('0')));
    return lines.join(QLatin1Char('\n'));
}
}

std::vector<ListedPort> PortList::list()
{
    std::vector<ListedPort> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.push_back({info.systemLocation().toStdString(), describe(info).toStdString()});
    return ports;
}
