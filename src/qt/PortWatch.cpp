// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortWatch.h"

// Ties udev's reports to the event loop; when watch() fails no notifier is made, which is what
// isWatching() tells.
PortWatch::PortWatch(QObject *parent)
    : QObject(parent)
{
    if (!m_ports.watch())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_ports.descriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        if (m_ports.takeReports())
            emit changed();
    });
}
