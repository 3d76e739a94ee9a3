// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionDriver.h"

#include "QtSerialDevice.h"

#include <algorithm>

// Turns what the session tells into the driver's signals and timer.
class SessionDriver::Observer : public SessionObserver
{
public:
    explicit Observer(SessionDriver &driver)
        : m_driver(driver)
    {
    }

    void linkStateChanged(bool open) override { emit m_driver.linkStateChanged(open); }
    void redrawDue() override { emit m_driver.redrawDue(); }
    void linkFailed(const std::string &message) override { emit m_driver.linkFailed(QString::fromStdString(message)); }
    void deadlineChanged() override { m_driver.setTimer(); }

private:
    SessionDriver &m_driver;
};

SessionDriver::SessionDriver(Environment environment, QObject *parent)
    : QObject(parent)
    , m_device(environment.device ? std::move(environment.device) : std::make_unique<QtSerialDevice>())
    , m_observer(std::make_unique<Observer>(*this))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // never before the deadline
    connect(&m_timer, &QTimer::timeout, this, &SessionDriver::advance);
    m_session = std::make_unique<Session>(
        Session::Environment{*m_device, m_files, environment.settingsPath.toStdString(),
                             std::move(environment.listPorts),
                             [this] { return int64_t(m_clock.elapsed()); }},
        *m_observer);
}

SessionDriver::~SessionDriver() = default;

bool SessionDriver::result(bool succeeded)
{
    if (!succeeded)
        m_errorString = QString::fromStdString(m_session->errorString());
    return succeeded;
}

bool SessionDriver::toggleLink()
{
    return result(m_session->toggleLink());
}

bool SessionDriver::choosePort(const QString &port)
{
    return result(m_session->choosePort(port.toStdString()));
}

bool SessionDriver::chooseBaudRate(BaudRate rate)
{
    return result(m_session->chooseBaudRate(rate));
}

bool SessionDriver::closeLinkAndSaveSettings()
{
    return result(m_session->closeLinkAndSaveSettings());
}

bool SessionDriver::setTestSignalRunning(bool running)
{
    return result(m_session->setTestSignalRunning(running));
}

bool SessionDriver::feedTestSample()
{
    return result(m_session->feedTestSample());
}

void SessionDriver::setTimer()
{
    const std::optional<int64_t> deadline = m_session->nextDeadline();
    if (!deadline) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::max<int64_t>(*deadline - m_clock.elapsed(), 0)));
}

void SessionDriver::advance()
{
    m_session->advance();
    setTimer(); // also when nothing was due yet
}
