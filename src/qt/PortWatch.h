// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListedPort.h"
#include "UdevPorts.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <vector>

// The serial ports of this system (UdevPorts), and the watch of them in the
// event loop: changed() comes when a terminal device came, went or changed,
// from udev's report, with nothing polled in between.
class PortWatch : public QObject
{
    Q_OBJECT

public:
    // Watches from now on; without udev's reports (errorCode() says why)
    // the list is only what it was at each list().
    explicit PortWatch(QObject *parent = nullptr);

    // Every serial port the system knows now, by the name the serial device
    // opens, with what the system knows of it.
    std::vector<ListedPort> list() const { return m_ports.list(); }
    bool isWatching() const { return m_notifier != nullptr; }
    int errorCode() const { return m_ports.errorCode(); }

signals:
    void changed();

private:
    UdevPorts m_ports;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
