// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionDriver.h"

#include "QtSerialDevice.h"

// Turns what the model tells into the driver's signals and timer.
class SessionDriver::Observer : public WindowModelObserver
{
public:
    // Only the reference is stored, so this can be built in the driver's initializer list, before
    // m_model exists.
    explicit Observer(SessionDriver &driver)
        : m_driver(driver)
    {
    }

    // The state is read back through m_model instead of being passed in, so this callback needs
    // the model's constructor to have returned.
    void linkChanged() override { emit m_driver.linkStateChanged(m_driver.isLinkOpen()); }
    void historyChanged() override { emit m_driver.redrawDue(); }
    void pointsChanged() override { emit m_driver.pointsChanged(); }
    void frozenChanged() override { emit m_driver.frozenChanged(m_driver.isFrozen()); }
    void menuChanged() override { emit m_driver.menuChanged(); }
    void linkFailed(const std::string &message) override { emit m_driver.linkFailed(QString::fromStdString(message)); }
    // Replaces whatever wait was pending, so the timer follows a deadline that moves earlier,
    // later or away.
    void deadlineChanged() override { m_driver.setTimer(m_driver.m_model->timeToDeadline()); }
    void recordingChanged() override { emit m_driver.recordingChanged(); }
    void recordingStopped(const std::string &message) override { emit m_driver.fileFailed(QString::fromStdString(message)); }
    void testSignalChanged() override { emit m_driver.testSignalChanged(); }
    void loadEnded() override { emit m_driver.loadEnded(); }
    void closeReady() override { emit m_driver.closeReady(); }
    void portsChanged() override { emit m_driver.portListChanged(); }
    void memoryShort(const std::string &message) override { emit m_driver.memoryShort(QString::fromStdString(message)); }
    void rateChanged() override { emit m_driver.rateChanged(); }

private:
    SessionDriver &m_driver;
};

// A null device selects the system's serial port, so a test passes its own to avoid hardware.
SessionDriver::SessionDriver(Environment environment, QObject *parent)
    : QObject(parent)
    , m_device(environment.device ? std::move(environment.device) : std::make_unique<QtSerialDevice>())
    , m_observer(std::make_unique<Observer>(*this))
{
    // Started before the model is built, because the two time callbacks below read it and an
    // unstarted QElapsedTimer has no defined elapsed time.
    m_clock.start();
    // One shot per deadline: advance() sets the next wait itself.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // never before the deadline
    connect(&m_timer, &QTimer::timeout, this, &SessionDriver::advance);
    // Both time callbacks read the same clock, in milliseconds and microseconds, each rounded
    // down: 1,234,567 ns gives 1 and 1234.
    m_model = std::make_unique<WindowModel>(
        Session::Environment{*m_device, m_files, environment.settingsPath.toStdString(),
                             std::move(environment.listPorts),
                             [this] { return int64_t(m_clock.elapsed()); },
                             [this] { return int64_t(m_clock.nsecsElapsed() / 1000); }},
        m_platform, *m_observer);
    connect(&m_platform, &QtWindowPlatform::progressCancelled, this, [this] { m_model->fileWork().cancel(); });
}

// The model finishes its files first: a recording's writer finishes its
// file, a load or a CSV file under way is cancelled.
SessionDriver::~SessionDriver() = default;

// Passes the outcome through and copies the session's error text on failure. Success leaves the
// old text in place, so errorString() is meaningful only right after a false return.
bool SessionDriver::result(bool succeeded)
{
    if (!succeeded)
        m_errorString = QString::fromStdString(session().errorString());
    return succeeded;
}

bool SessionDriver::toggleLink()
{
    return result(m_model->session().toggleLink());
}

bool SessionDriver::choosePort(const QString &port)
{
    return result(m_model->session().choosePort(port.toStdString()));
}

bool SessionDriver::chooseBaudRate(BaudRate rate)
{
    return result(m_model->session().chooseBaudRate(rate));
}

bool SessionDriver::closeLinkAndSaveSettings()
{
    return result(m_model->session().closeLinkAndSaveSettings());
}

bool SessionDriver::setTestSignalRunning(bool running)
{
    return result(m_model->session().setTestSignalRunning(running));
}

bool SessionDriver::feedTestSample()
{
    return result(m_model->session().feedTestSample());
}

bool SessionDriver::setReconnect(bool on)
{
    return result(m_model->session().setReconnect(on));
}

void SessionDriver::systemPortsChanged()
{
    m_model->session().portsChanged();
}

// The model does the closing, but a failure's text is still taken from the session.
bool SessionDriver::closeNow()
{
    return result(m_model->closeNow());
}

// The delay is in milliseconds and must fit an int, about 24 days. Zero fires on the next pass of
// the event loop; no value means no deadline, so the timer stops.
void SessionDriver::setTimer(std::optional<int64_t> delay)
{
    if (delay)
        m_timer.start(int(*delay));
    else
        m_timer.stop();
}

// Runs when the timer fires. If deadlineChanged() sets the timer during the model's call, the
// returned delay is applied afterwards and wins.
void SessionDriver::advance()
{
    setTimer(m_model->advance());
}
