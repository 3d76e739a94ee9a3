// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include "LinkSettings.h"
#include "SerialLink.h"

#include <QSerialPortInfo>
#include <QTimer>

// Joins the serial link and the test signal to one sample history, and decides when that history
// is drawn. Received bytes and test samples both end in m_history; test ticks ask for a redraw at
// once, received bytes wait for a tick or for the redraw timer. m_receivedSinceRedraw tells
// whether received bytes are still undrawn. Choosing a port or speed tries it on the link first,
// then closes the link and writes the settings.
Session::Session(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    m_link = new SerialLink(m_environment.newSerialDevice ? m_environment.newSerialDevice() : nullptr, this);
    const LinkSettings settings = LinkSettings::read(m_fileStore, m_environment.settingsPath.toStdString());
    m_link->setPort(QString::fromStdString(settings.port)); // the link is closed: both are only kept
    m_link->setBaudRate(settings.baudRate);
    connect(m_link, &SerialLink::opened, this, [this] { emit linkStateChanged(true); });
    connect(m_link, &SerialLink::closed, this, [this] { emit linkStateChanged(false); });
    connect(m_link, &SerialLink::failed, this, &Session::linkFailed);
    connect(m_link, &SerialLink::received, this, &Session::takeReceived);

    m_testTimer = new QTimer(this);
    m_testTimer->setInterval(TestSignal::IntervalMs);
    connect(m_testTimer, &QTimer::timeout, this, &Session::feedTestSample);
    m_receivedRedrawTimer = new QTimer(this);
    m_receivedRedrawTimer->setSingleShot(true);
    m_receivedRedrawTimer->setTimerType(Qt::PreciseTimer);
    m_receivedRedrawTimer->setInterval(ReceivedRedrawMs);
    connect(m_receivedRedrawTimer, &QTimer::timeout, this, &Session::redrawReceived);
}

QString Session::port() const
{
    return m_link->port();
}

BaudRate Session::baudRate() const
{
    return m_link->baudRate();
}

bool Session::isLinkOpen() const
{
    return m_link->isOpen();
}

bool Session::isTestSignalRunning() const
{
    return m_testTimer->isActive();
}

QStringList Session::ports() const
{
    if (m_environment.listPorts)
        return m_environment.listPorts();
    QStringList ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports << info.systemLocation();
    return ports;
}

bool Session::failed(const QString &message)
{
    m_errorString = message;
    return false;
}

bool Session::toggleLink()
{
    return m_link->setOpen(!m_link->isOpen()) || failed(m_link->errorString());
}

// On an open link a new port is really opened before it is saved, so linkStateChanged() says
// false, true, then false again. A port that fails to open never reaches the settings file.
bool Session::choosePort(const QString &port)
{
    if (!m_link->setPort(port))
        return failed(m_link->errorString());
    return closeLinkAndSaveSettings();
}

// An open link must accept the speed before it is saved; a closed one just keeps it.
bool Session::chooseBaudRate(BaudRate rate)
{
    if (!m_link->setBaudRate(rate))
        return failed(m_link->errorString());
    return closeLinkAndSaveSettings();
}

bool Session::closeLinkAndSaveSettings()
{
    // The link shows closed before anything is written.
    if (!m_link->setOpen(false))
        return failed(m_link->errorString());
    std::string error;
    return LinkSettings{m_link->port().toStdString(), m_link->baudRate()}.write(m_fileStore, m_environment.settingsPath.toStdString(), &error)
        || failed(QString::fromStdString(error));
}

void Session::setTestSignalRunning(bool running)
{
    if (running) {
        m_testTimer->start();
    } else {
        m_testTimer->stop();
        if (m_receivedSinceRedraw)
            redrawReceivedSoon(); // bytes taken in since the last tick
    }
}

void Session::feedTestSample()
{
    // The redraw below also covers received bytes taken in since the last one.
    m_history.addSample(m_testSignal.nextByte());
    emitRedrawDue();
}

void Session::takeReceived(const QByteArray &bytes)
{
    for (const char byte : bytes)
        m_history.addSample(static_cast<unsigned char>(byte));
    redrawReceivedSoon();
}

void Session::redrawReceivedSoon()
{
    // While the test signal runs its tick draws; otherwise received bytes
    // are drawn at most ReceivedRedrawMs after they came, and never more
    // often.
    m_receivedSinceRedraw = true;
    // A running timer is not restarted: bytes at 0 ms and 60 ms are both drawn at 100 ms.
    // Restarting would put off the drawing for as long as bytes keep coming.
    if (!m_testTimer->isActive() && !m_receivedRedrawTimer->isActive())
        m_receivedRedrawTimer->start();
}

void Session::redrawReceived()
{
    // The timer may end after a test tick has drawn the bytes already, or while the ticks run;
    // then there is nothing to do here.
    if (m_receivedSinceRedraw && !m_testTimer->isActive())
        emitRedrawDue();
}

void Session::emitRedrawDue()
{
    // Cleared before the signal, so that bytes taken in while receivers handle it are marked for
    // the next redraw.
    m_receivedSinceRedraw = false;
    emit redrawDue();
}
