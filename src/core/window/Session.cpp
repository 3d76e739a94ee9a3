// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include "IniFile.h"
#include "LinkSettings.h"
#include "RecordingLoader.h"
#include "WindowTexts.h"

#include <algorithm>

namespace {
// Takes in bytes from the serial link and the test signal, keeps them in the history and the
// recording, and decides when they are drawn. Both sources follow one order: mark a due break, add
// the samples, mark their arrival, then record them with that time. Work put off until later is
// held as optional due times; nextDeadline picks the earliest, advance does what has come due, and
// deadlineMayHaveChanged tells the observer when the earliest moved. A link that fails while
// reconnecting is on enters a wait, which portsChanged and the retry time try to end by opening
// the port again.
constexpr const char *TriggerSection = "Chart";
constexpr const char *TriggerKey = "Trigger";
// A byte on the line: a start bit, 8 data bits, a stop bit.
constexpr int64_t BitsPerByte = 10;
}

// The parameter is moved from first, so everything after it reads m_environment. The recorder and
// the link take parts of m_environment, which must therefore stay declared before them.
Session::Session(Environment environment, SessionObserver &observer)
    : m_environment(std::move(environment))
    , m_observer(observer)
    , m_recorder([this](const std::string &path, const std::string &reason) { m_observer.recordingStopped(path, reason); },
                 m_environment.files.newLineEnd())
    , m_link(m_environment.device, *this)
{
    const LinkSettings settings = LinkSettings::read(m_environment.files, m_environment.settingsPath);
    m_link.setPort(settings.port); // the link is closed: both are only kept
    m_link.setBaudRate(settings.baudRate);
    // Kept as an optional so that writeSettings can pass on a setting the file lacks as still
    // unset; m_reconnect is the plain value to act on.
    m_reconnectSetting = settings.reconnect;
    m_reconnect = settings.reconnect.value_or(false);
    if (m_environment.listPorts)
        m_ports = m_environment.listPorts();
    const IniFile ini(m_environment.files, m_environment.settingsPath);
    const std::string trigger = ini.value(TriggerSection, TriggerKey, "");
    m_triggerKept = !trigger.empty();
    if (m_triggerKept)
        m_triggerSettings = Trigger::fromText(trigger);
}

bool Session::saveTriggerSettings(const Trigger::Settings &settings)
{
    const Trigger::Settings kept = Trigger::clamped(settings);
    // While the file lacks the key, settings that differ from the defaults go on to the write even
    // when they equal those in memory, so a first save that failed can be tried again.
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
    // Runs before the loader exists, so no redraw stays due for the old samples. The break set
    // next parts the first live sample after the load from the loaded ones.
    forgetRedraw();
    m_breakDue = true;
    return std::make_unique<RecordingLoader>(m_history, source, fileSize);
}

std::unique_ptr<RecordingLoader> Session::loadRecording(int64_t fileSize)
{
    forgetRedraw();
    m_breakDue = true;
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
    endWait();
    // toggleLink would open a closed link, hence the test. The wait has ended by now, so
    // toggleLink can't take its branch for a waiting link either.
    if (isLinkOpen())
        return toggleLink();
    return true;
}

Session::LinkState Session::linkState() const
{
    return m_link.isOpen() ? LinkState::Open : m_waiting ? LinkState::Waiting : LinkState::Closed;
}

std::vector<Session::PortEntry> Session::portEntries() const
{
    std::vector<PortEntry> entries;
    for (const ListedPort &listed : m_ports)
        entries.push_back({listed, false});
    if (m_absentPort)
        entries.push_back({*m_absentPort, true});
    return entries;
}

void Session::portsChanged()
{
    const std::vector<ListedPort> before = std::move(m_ports);
    m_ports = m_environment.listPorts ? m_environment.listPorts() : std::vector<ListedPort>();
    // Looked up in the new list, then in the old one. A port missing from both reaches neither
    // branch, so the absent entry kept when it first went stays as it was.
    const ListedPort *listed = findListedPort(m_ports, port());
    if (listed)
        m_absentPort.reset();
    else if (const ListedPort *was = findListedPort(before, port()))
        m_absentPort = *was;
    m_observer.portsChanged();
    // Closed at once: a device kept open after it went makes the system
    // give it another name when it comes back.
    if (m_link.isOpen() && m_openListed && (!listed || PortIdentity::of(*listed) != m_openIdentity))
        m_link.lose(WindowTexts::portGoneText(port()));
    else if (m_waiting)
        tryReconnect();
}

bool Session::setReconnect(bool on)
{
    m_reconnect = on;
    m_reconnectSetting = on;
    if (!on)
        endWait();
    return writeSettings();
}

bool Session::writeSettings()
{
    std::string error;
    return LinkSettings{m_link.port(), m_link.baudRate(), m_reconnectSetting}.write(m_environment.files,
                                                                                   m_environment.settingsPath, &error)
        || failed(error);
}

void Session::startWaiting()
{
    m_waiting = true;
    // Copied, since linkOpened overwrites the identity of the open device at the next opening.
    m_awaited = m_openIdentity;
    m_awaitedListed = m_openListed;
    m_gapStart = m_history.gapHere();
    m_retryAt.reset();
    // Without a retry time the wait rests on portsChanged alone, which tries again once the device
    // is listed.
    if (awaitedMayBeThere())
        m_retryAt = m_environment.now() + ReconnectRetryMs;
    deadlineMayHaveChanged();
    // The observer already heard that the link closed, but before m_waiting was set; told again,
    // it can read LinkState::Waiting.
    m_observer.linkStateChanged(false);
}

void Session::endWait()
{
    // Callers end a wait without asking whether there is one, so the observer must hear nothing
    // when there is none.
    if (!m_waiting)
        return;
    m_waiting = false;
    m_retryAt.reset();
    deadlineMayHaveChanged();
    m_observer.linkStateChanged(false);
}

// The device waited for is listed under the port's name, or the port is
// one the system never listed, which only an opening can find.
bool Session::awaitedMayBeThere() const
{
    if (!m_awaitedListed)
        return true;
    const ListedPort *listed = findListedPort(m_ports, port());
    return listed && PortIdentity::of(*listed) == m_awaited;
}

void Session::tryReconnect()
{
    // Cleared first, so that a try that succeeds, or finds the device not listed, leaves no past
    // time that advance would act on again.
    m_retryAt.reset();
    if (m_waiting && awaitedMayBeThere() && !m_link.setOpen(true))
        m_retryAt = m_environment.now() + ReconnectRetryMs; // refused, quietly: again later
    deadlineMayHaveChanged();
}

// Returns false in every case, so that an operation can end in "done || failed(reason)"; the right
// side runs only after a failure, when the reason is filled in.
bool Session::failed(const std::string &message)
{
    m_errorString = message;
    return false;
}

bool Session::toggleLink()
{
    if (m_waiting) {
        endWait();
        return true;
    }
    return m_link.setOpen(!m_link.isOpen()) || failed(m_link.errorString());
}

bool Session::choosePort(const std::string &port)
{
    // Compared before setPort, after which the old name is gone.
    if (port != m_link.port())
        m_absentPort.reset(); // another choice: the absent one leaves the list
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
    endWait();
    if (!m_link.setOpen(false))
        return failed(m_link.errorString());
    return writeSettings();
}

bool Session::setTestSignalRunning(bool running)
{
    // A repeated start must not push the next tick back.
    if (running == m_testSignalRunning)
        return true;
    m_testSignalRunning = running;
    // A start drops the pending redraw because a tick will draw those bytes. A stop sets one again
    // if bytes came since the last redraw; otherwise they would stay undrawn until more arrived.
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
    // Leaves m_nextTick alone, so the ticks keep their times. The draw may clear a pending redraw,
    // hence the deadline check that follows.
    takeTestSample();
    deadlineMayHaveChanged();
    return true;
}

void Session::takeTestSample()
{
    const uint8_t byte = uint8_t(m_testSignal.nextByte());
    // The flag is cleared in markArrival, so history and recording both get the break before its
    // first sample.
    if (m_breakDue) {
        m_history.markBreak();
        m_recorder.markBreak();
    }
    m_history.addSample(byte);
    markArrival(0);
    record(&byte, 1, 0);
    redraw();
}

int64_t Session::receivedRedrawTime() const
{
    const int64_t now = m_environment.now();
    // With the last redraw at 1000, bytes at 1150 are due at once (150 ms of quiet), while bytes
    // at 1149 are due at 1249. With no redraw yet they are due at once.
    return !m_lastRedrawAt || now - *m_lastRedrawAt >= QuietSpellMs ? now : now + ReceivedRedrawMs;
}

void Session::redraw()
{
    m_lastRedrawAt = m_environment.now();
    // Cleared before the observer is called, so it finds nothing pending for what it draws.
    // Telling of the changed deadline is left to the callers.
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

// After the history marked the bytes' arrival: the recording keeps the
// same time, and where after a quiet spell their bytes began on the line.
void Session::record(const uint8_t *data, size_t size, int64_t byteMicros)
{
    m_recorder.append(data, size, m_history.times().newest().value_or(microseconds()), byteMicros);
    // A hand-over already due is not moved, so a steady stream can't keep putting it off.
    if (m_recorder.isRecording() && !m_handOverAt) {
        m_handOverAt = m_environment.now() + RecordingHandOverMs;
        deadlineMayHaveChanged();
    }
}

int64_t Session::microseconds() const
{
    return m_environment.microseconds ? m_environment.microseconds() : m_environment.now() * 1000;
}

int64_t Session::byteMicros() const
{
    if (m_link.baudRate() == BaudRate::Custom)
        return 0;
    const int64_t bits = baudRateBits(m_link.baudRate(), SerialLink::CustomBaudRate);
    // Adding half the divisor rounds to the nearest microsecond: 9600 bits a second give
    // 10,004,800 / 9600 = 1042, where the exact value is about 1041.67.
    return bits > 0 ? (BitsPerByte * 1000000 + bits / 2) / bits : 0;
}

double Session::rate(int channel) const
{
    return m_history.times().rate(channel, microseconds());
}

void Session::setRatesShown(bool shown)
{
    // Turning the rates on sets no time by itself; the next samples do that in markArrival.
    m_ratesShown = shown;
    if (!shown)
        m_rateAt.reset();
    deadlineMayHaveChanged();
}

void Session::markArrival(int64_t byteMicros)
{
    m_history.markArrival(microseconds(), byteMicros);
    m_breakDue = false;
    if (m_ratesShown && !m_rateAt) {
        // Soon after the first samples, while they lie in the last second.
        m_rateAt = m_environment.now() + RateRefreshMs / 2;
        deadlineMayHaveChanged();
    }
}

std::optional<int64_t> Session::nextDeadline() const
{
    std::optional<int64_t> deadline = m_receivedRedrawAt;
    // m_nextTick keeps its old value after the test signal stops, so it counts only while the
    // signal runs.
    for (const std::optional<int64_t> &other : {m_testSignalRunning ? std::optional<int64_t>(m_nextTick) : std::nullopt,
                                                m_handOverAt, m_retryAt, m_rateAt}) {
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
    // Read once, so that the steps below judge by the same moment.
    const int64_t now = m_environment.now();
    if (m_testSignalRunning && now >= m_nextTick) {
        m_nextTick += TestSignal::IntervalMs;
        // Were the interval 50 and a tick due at 1000, an advance at 1010 would set 1050 and keep
        // the rhythm; one at 1070 would find 1050 passed and set 1120.
        if (m_nextTick <= now)
            m_nextTick = now + TestSignal::IntervalMs;
        takeTestSample();
    }
    // A tick just taken has drawn everything and cleared this time, so one advance does not draw
    // twice.
    if (m_receivedRedrawAt && now >= *m_receivedRedrawAt)
        redraw();
    if (m_handOverAt && now >= *m_handOverAt) {
        // Cleared so that the next recorded byte starts a new batch with its own time.
        m_handOverAt.reset();
        m_recorder.handOver();
        m_observer.recordingHandedOver();
    }
    if (m_retryAt && now >= *m_retryAt)
        tryReconnect();
    if (m_rateAt && now >= *m_rateAt) {
        // Once more after the samples stopped, showing that they did.
        const std::optional<int64_t> newest = m_history.times().newest();
        m_rateAt.reset();
        if (newest && microseconds() - *newest < SampleTimes::RateSpanMicros)
            m_rateAt = now + RateRefreshMs;
        m_observer.rateChanged();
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
    // Stored before the call, so a deadline check made from inside the observer does not tell the
    // same change again.
    m_deadlineTold = deadline;
    m_observer.deadlineChanged();
}

void Session::linkOpened()
{
    m_breakDue = true;
    const ListedPort *listed = findListedPort(m_ports, port());
    // Judged by the list as last read; portsChanged later compares the port with this identity to
    // notice another device under the same name.
    m_openListed = listed != nullptr;
    m_openIdentity = listed ? PortIdentity::of(*listed) : PortIdentity::ofName(port());
    if (m_waiting) {
        // Back: what comes now follows the gap.
        m_waiting = false;
        m_retryAt.reset();
        // Added before bytes of the reopened link enter, so the gap lies between the last sample
        // before the loss and the first after it.
        m_history.addGap(m_gapStart);
        deadlineMayHaveChanged();
    }
    m_observer.linkStateChanged(true);
}

void Session::linkClosed()
{
    m_observer.linkStateChanged(false);
}

void Session::bytesReceived(const uint8_t *data, size_t size)
{
    if (m_breakDue) {
        m_history.markBreak();
        m_recorder.markBreak();
    }
    m_history.addSamples(data, size);
    markArrival(byteMicros());
    record(data, size, byteMicros());
    // While the test signal runs its tick draws; otherwise received bytes
    // are drawn at once after a quiet spell, and ReceivedRedrawMs after the
    // first of them in a stream.
    m_receivedSinceRedraw = true;
    // Later chunks share the redraw already due: after a redraw at 1000, a chunk at 1050 sets 1150
    // and one at 1100 leaves it there.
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
    // Only brings a pending redraw forward. The drawing itself waits for advance, so the observer
    // may call this from bytesTakenIn.
    if (m_receivedRedrawAt && *m_receivedRedrawAt > now) {
        m_receivedRedrawAt = now;
        deadlineMayHaveChanged();
    }
}

void Session::linkFailed(const std::string &message)
{
    if (m_reconnect)
        startWaiting(); // no box: the link waits for its port
    else
        m_observer.linkFailed(message);
}
