// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include "IniFile.h"
#include "LinkSettings.h"
#include "RecordingLoader.h"

#include <algorithm>

namespace {
constexpr const char *TriggerSection = "Chart";
constexpr const char *TriggerKey = "Trigger";
}

Session::Session(Environment environment, SessionObserver &observer)
    : m_environment(std::move(environment))
    , m_observer(observer)
    , m_recorder([this](const std::string &path, const std::string &reason) { m_observer.recordingStopped(path, reason); })
    , m_link(m_environment.device, *this)
{
    const LinkSettings settings = LinkSettings::read(m_environment.files, m_environment.settingsPath);
    m_link.setPort(settings.port); // the link is closed: both are only kept
    m_link.setBaudRate(settings.baudRate);
    const IniFile ini(m_environment.files, m_environment.settingsPath);
    const std::string trigger = ini.value(TriggerSection, TriggerKey, "");
    m_triggerKept = !trigger.empty();
    if (m_triggerKept)
        m_triggerSettings = Trigger::fromText(trigger);
}

bool Session::saveTriggerSettings(const Trigger::Settings &settings)
{
    const Trigger::Settings kept = Trigger::clamped(settings);
    if (kept == m_triggerSettings && (m_triggerKept || kept == Trigger::Settings{}))
        return true;
    m_triggerSettings = kept;
    if (!m_triggerKept && kept == Trigger::Settings{})
        return true;
    IniFile ini(m_environment.files, m_environment.settingsPath);
    ini.setValue(TriggerSection, TriggerKey, Trigger::toText(kept));
    if (!ini.save())
        return failed(ini.errorString());
    m_triggerKept = true;
    return true;
}

std::unique_ptr<RecordingLoader> Session::loadRecording(RecordingSource &source, int64_t fileSize)
{
    forgetRedraw();
    return std::make_unique<RecordingLoader>(m_history, source, fileSize);
}

std::unique_ptr<RecordingLoader> Session::loadRecording(int64_t fileSize)
{
    forgetRedraw();
    return std::make_unique<RecordingLoader>(m_history, fileSize);
}

// What waited to be drawn goes with the history a load clears.
void Session::forgetRedraw()
{
    m_receivedSinceRedraw = false;
    m_receivedRedrawAt.reset();
    m_shortageTold = false;
    deadlineMayHaveChanged();
}

bool Session::stopLiveInput()
{
    setTestSignalRunning(false);
    if (isLinkOpen())
        return toggleLink();
    return true;
}

std::vector<ListedPort> Session::ports() const
{
    return m_environment.listPorts ? m_environment.listPorts() : std::vector<ListedPort>();
}

bool Session::failed(const std::string &message)
{
    m_errorString = message;
    return false;
}

bool Session::toggleLink()
{
    return m_link.setOpen(!m_link.isOpen()) || failed(m_link.errorString());
}

bool Session::choosePort(const std::string &port)
{
    if (!m_link.setPort(port))
        return failed(m_link.errorString());
    return closeLinkAndSaveSettings();
}

bool Session::chooseBaudRate(BaudRate rate)
{
    if (!m_link.setBaudRate(rate))
        return failed(m_link.errorString());
    return closeLinkAndSaveSettings();
}

bool Session::closeLinkAndSaveSettings()
{
    // The link shows closed before anything is written.
    if (!m_link.setOpen(false))
        return failed(m_link.errorString());
    std::string error;
    return LinkSettings{m_link.port(), m_link.baudRate()}.write(m_environment.files, m_environment.settingsPath, &error)
        || failed(error);
}

bool Session::setTestSignalRunning(bool running)
{
    if (running == m_testSignalRunning)
        return true;
    m_testSignalRunning = running;
    if (running) {
        m_nextTick = m_environment.now() + TestSignal::IntervalMs;
        m_receivedRedrawAt.reset(); // the ticks draw
    } else if (m_receivedSinceRedraw) {
        // bytes taken in since the last tick
        m_receivedRedrawAt = receivedRedrawTime();
    }
    deadlineMayHaveChanged();
    return true;
}

bool Session::feedTestSample()
{
    takeTestSample();
    deadlineMayHaveChanged();
    return true;
}

void Session::takeTestSample()
{
    const uint8_t byte = uint8_t(m_testSignal.nextByte());
    m_history.addSample(byte);
    record(&byte, 1);
    redraw();
}

int64_t Session::receivedRedrawTime() const
{
    const int64_t now = m_environment.now();
    return !m_lastRedrawAt || now - *m_lastRedrawAt >= QuietSpellMs ? now : now + ReceivedRedrawMs;
}

void Session::redraw()
{
    m_lastRedrawAt = m_environment.now();
    m_receivedSinceRedraw = false;
    m_receivedRedrawAt.reset();
    m_observer.redrawDue();
    tellHistoryShortage();
}

void Session::tellHistoryShortage()
{
    if (!m_history.isShort() || m_shortageTold)
        return;
    m_shortageTold = true;
    m_observer.memoryShort();
}

void Session::record(const uint8_t *data, size_t size)
{
    m_recorder.append(data, size);
    if (m_recorder.isRecording() && !m_handOverAt) {
        m_handOverAt = m_environment.now() + RecordingHandOverMs;
        deadlineMayHaveChanged();
    }
}

std::optional<int64_t> Session::nextDeadline() const
{
    std::optional<int64_t> deadline = m_receivedRedrawAt;
    for (const std::optional<int64_t> &other : {m_testSignalRunning ? std::optional<int64_t>(m_nextTick) : std::nullopt,
                                                m_handOverAt}) {
        if (other && (!deadline || *other < *deadline))
            deadline = other;
    }
    return deadline;
}

std::optional<int64_t> Session::timeToDeadline() const
{
    const std::optional<int64_t> deadline = nextDeadline();
    if (!deadline)
        return std::nullopt;
    return std::max<int64_t>(*deadline - m_environment.now(), 0);
}

std::optional<int64_t> Session::advance()
{
    const int64_t now = m_environment.now();
    if (m_testSignalRunning && now >= m_nextTick) {
        m_nextTick += TestSignal::IntervalMs;
        if (m_nextTick <= now)
            m_nextTick = now + TestSignal::IntervalMs;
        takeTestSample();
    }
    if (m_receivedRedrawAt && now >= *m_receivedRedrawAt)
        redraw();
    if (m_handOverAt && now >= *m_handOverAt) {
        m_handOverAt.reset();
        m_recorder.handOver();
        m_observer.recordingHandedOver();
    }
    // The caller sets its timer from what this returns.
    m_deadlineTold = nextDeadline();
    return timeToDeadline();
}

void Session::deadlineMayHaveChanged()
{
    const std::optional<int64_t> deadline = nextDeadline();
    if (deadline == m_deadlineTold)
        return;
    m_deadlineTold = deadline;
    m_observer.deadlineChanged();
}

void Session::linkOpened()
{
    m_observer.linkStateChanged(true);
}

void Session::linkClosed()
{
    m_observer.linkStateChanged(false);
}

void Session::bytesReceived(const uint8_t *data, size_t size)
{
    m_history.addSamples(data, size);
    record(data, size);
    // While the test signal runs its tick draws; otherwise received bytes
    // are drawn at once after a quiet spell, and ReceivedRedrawMs after the
    // first of them in a stream.
    m_receivedSinceRedraw = true;
    if (!m_testSignalRunning && !m_receivedRedrawAt) {
        m_receivedRedrawAt = receivedRedrawTime();
        deadlineMayHaveChanged();
    }
    if (m_receivedRedrawAt && *m_receivedRedrawAt > m_environment.now())
        m_observer.bytesTakenIn();
}

void Session::redrawNow()
{
    const int64_t now = m_environment.now();
    if (m_receivedRedrawAt && *m_receivedRedrawAt > now) {
        m_receivedRedrawAt = now;
        deadlineMayHaveChanged();
    }
}

void Session::linkFailed(const std::string &message)
{
    m_observer.linkFailed(message);
}
