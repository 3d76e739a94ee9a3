// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "FileStore.h"
#include "ListedPort.h"
#include "PortIdentity.h"
#include "Recorder.h"
#include "SampleHistory.h"
#include "SerialDevice.h"
#include "SerialLink.h"
#include "TestSignal.h"
#include "Trigger.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a session tells its front-end. Every call comes on the thread that
// drives the session, from inside one of its calls or of its device's.
class SessionObserver
{
public:
    // The link opened (its modem lines set) or closed.
    virtual void linkStateChanged(bool open) = 0;
    // The history changed and is to be drawn now.
    virtual void redrawDue() = 0;
    // Received bytes entered the history, their redraw still to come: the
    // window may want it at once (redrawNow).
    virtual void bytesTakenIn() {}
    // The open link failed by itself and was closed (linkStateChanged(false)
    // came first); message says why. Comes from the device's report in the
    // event loop, never from inside an operation.
    virtual void linkFailed(const std::string &message) = 0;
    // The deadline changed outside advance(): the front-end sets its timer
    // again, for timeToDeadline().
    virtual void deadlineChanged() = 0;
    // The recording stopped by itself (Recorder::FailureHandler): the
    // file's path and the reason. Comes from inside an operation or from
    // Recorder::poll.
    virtual void recordingStopped(const std::string &path, const std::string &reason)
    {
        (void)path;
        (void)reason;
    }
    // What was recorded went to the writer, about once a second while bytes
    // come: the time to show how much the recording holds.
    virtual void recordingHandedOver() {}
    // The system's serial ports changed: the list to pick from
    // (portEntries) is to be shown again.
    virtual void portsChanged() {}
    // The rates of the channels (SampleTimes::rate) are to be shown again:
    // about once a second while samples come, and once more after they
    // stopped.
    virtual void rateChanged() {}
    // The history ran short of memory and stopped growing
    // (SampleHistory::isShort): told once a history, at the redraw after it
    // or at the end of a load (tellHistoryShortage).
    virtual void memoryShort() {}

protected:
    ~SessionObserver() = default;
};

class RecordingLoader;
class RecordingSource;

// What the window shows and the user drives: the serial link with its
// settings file, the test signal, the sample history they feed, and when the
// history is to be drawn.
//
// Time is the front-end's monotonic clock in milliseconds, read through the
// environment. The session keeps what is due as one deadline: the test
// signal's next tick while it runs, and the redraw of received bytes. The
// front-end keeps one timer and calls advance() when it fires; advance()
// returns when the timer is due next, and at every deadlineChanged() the
// front-end sets it for timeToDeadline(). Both are counted from now on the
// session's clock, so that the front-end needs no clock of its own; none
// means the timer stops.
//
// An operation that fails returns false, and errorString() says why; a link
// that fails by itself says so through the observer.
class Session : private SerialLinkListener
{
public:
    // While the test signal is off, received bytes are drawn this long
    // after the first of them came, so that a stream is drawn ten times a
    // second at most, as ever; but the first bytes after a quiet spell (no
    // redraw for QuietSpellMs) are drawn at once, within a display frame.
    // While the test signal runs, its ticks draw them.
    static constexpr int ReceivedRedrawMs = 100;
    // Half as long again as the stream's interval: chunks that come every
    // ReceivedRedrawMs are a stream, drawn as often as before (every other
    // one sharing a redraw), not each at once.
    static constexpr int QuietSpellMs = ReceivedRedrawMs + ReceivedRedrawMs / 2;
    // While a lost port is waited for, an opening that the port refused (a
    // program holds it, or it is not ready yet) is tried again this long
    // after; so is one of a port the system does not list, whose return
    // nothing tells.
    static constexpr int ReconnectRetryMs = 500;
    // Bytes recorded are handed to the recording's writer this long after
    // the first of them was taken in: a write and a wake of the writer a
    // second, while a crash loses at most a second of them.
    static constexpr int RecordingHandOverMs = 1000;
    // The rates are shown half this long after the first samples that come
    // while no refresh is due, then every RateRefreshMs as long as samples
    // came in the second before.
    static constexpr int RateRefreshMs = 1000;

    // What the session takes from its front-end. The device and the store
    // outlive the session.
    struct Environment
    {
        SerialDevice &device;
        FileStore &files;
        // The settings file, UTF-8.
        std::string settingsPath;
        // The serial ports the user may pick from, as the system lists them
        // now; read at the start and again at each portsChanged().
        std::function<std::vector<ListedPort>()> listPorts;
        // Milliseconds of a monotonic clock.
        std::function<int64_t()> now;
        // Microseconds of a steady clock, for when the samples came
        // (SampleHistory::times); without it, now() in microseconds.
        std::function<int64_t()> microseconds = {};
    };

    // The link: closed, open, or closed and waiting for its lost port to
    // come back (only while reconnects() is on).
    enum class LinkState { Closed, Open, Waiting };

    // An entry of the port list: a port the system lists, or the chosen
    // port that the system listed before and lists no more, kept in the
    // list as absent (with what the system said of it when it was there),
    // until it comes back or another port is chosen.
    struct PortEntry
    {
        ListedPort port;
        bool absent = false;
    };

    // Reads the port, speed and reconnect from the settings file, and the
    // system's ports; the link stays closed, whatever the reconnect says,
    // the test signal off, and nothing is due.
    Session(Environment environment, SessionObserver &observer);

    const SampleHistory &history() const { return m_history; }
    // The recording of every byte that enters the history from the link
    // or the test signal; a batch is handed to its writer RecordingHandOverMs
    // after its first byte (one of the deadlines).
    Recorder &recorder() { return m_recorder; }
    const Recorder &recorder() const { return m_recorder; }
    // A load of a recording into the history (which it clears first), to be
    // stepped by the caller: see RecordingLoader. Bytes loaded are not
    // recorded. The caller stops live input first (stopLiveInput). The
    // loader reads source itself, or without one is supplied.
    std::unique_ptr<RecordingLoader> loadRecording(RecordingSource &source, int64_t fileSize);
    std::unique_ptr<RecordingLoader> loadRecording(int64_t fileSize);
    // What opening a recording does first, so that the recording is seen
    // whole and alone: the link closes and the test signal stops. A
    // recording being made goes on (nothing arrives while the link is
    // closed). False, with errorString(), when the link's close failed (it
    // is closed all the same).
    bool stopLiveInput();
    // Now, on the environment's clock.
    int64_t now() const { return m_environment.now(); }
    // Now, on the clock of the samples' times.
    int64_t microseconds() const;
    // Samples a second of channel 1 or 2 over about the last second; 0
    // when nothing came for a second.
    double rate(int channel) const;
    // What one byte takes on the line at the speed in force, in
    // microseconds (10 bits a byte); 0 at the custom speed.
    int64_t byteMicros() const;
    // Whether the rates are shown: then rateChanged() comes RateRefreshMs / 2
    // after samples came, and again every RateRefreshMs as long as some
    // came within a second, once more after (one of the deadlines). Off at
    // the start: a session that shows no rate never wakes for it.
    void setRatesShown(bool shown);
    // How the lines of a new text file end on this system (the store's).
    const char *newLineEnd() const { return m_environment.files.newLineEnd(); }
    // The trigger's settings as the settings file had them at start
    // (section "Chart", key "Trigger"; see Trigger::toText): the defaults
    // when it has none.
    const Trigger::Settings &triggerSettings() const { return m_triggerSettings; }
    // Keeps settings in the settings file, every other key as it was: only
    // once they differ from the defaults (or the file holds them already).
    // False, with errorString(), when the file cannot be written.
    bool saveTriggerSettings(const Trigger::Settings &settings);
    const std::string &port() const { return m_link.port(); }
    BaudRate baudRate() const { return m_link.baudRate(); }
    bool isLinkOpen() const { return m_link.isOpen(); }
    LinkState linkState() const;
    bool isTestSignalRunning() const { return m_testSignalRunning; }
    // The serial ports the system listed last.
    const std::vector<ListedPort> &ports() const { return m_ports; }
    // The list to pick from: the ports listed, in the system's order, then
    // the chosen port when it is absent. The front-end sorts them by name.
    std::vector<PortEntry> portEntries() const;
    // The front-end's news that the system's ports may have changed (a
    // device came or went): the list is read again, and the observer told.
    // An open link whose port is no longer listed (or is another device
    // now) is closed at once and fails with WindowTexts::portGoneText; a
    // lost port waited for that is back (the same device, PortIdentity) is
    // opened again.
    void portsChanged();

    // Whether a link lost by itself (its port went away, or failed) waits
    // for its port instead of failing: the observer hears no failure, the
    // link is Waiting, and the same device is opened again as soon as the
    // system lists it (at any opening's settings: the speed in force, DTR
    // on, RTS off), the gap marked in the history (SampleHistory::gaps). A
    // device of another identity under the name is not opened; a port that
    // refuses the opening is tried again every ReconnectRetryMs while it is
    // listed.
    bool reconnects() const { return m_reconnect; }
    // Turns it on or off (off ends a wait) and writes the settings file,
    // keeping the link as it is. A write that fails keeps the choice.
    bool setReconnect(bool on);

    // Opens a closed link, closes an open one, ends a wait.
    bool toggleLink();
    // Applies the choice to the link (an open link is reopened on a new
    // port, or set to the new speed), then closes the link and saves the
    // port and speed. A choice the link refuses is kept but not saved.
    bool choosePort(const std::string &port);
    bool chooseBaudRate(BaudRate rate);
    // Closes the link, then writes the port and speed into the settings
    // file; a close that fails (the link is closed all the same) writes
    // nothing.
    bool closeLinkAndSaveSettings();
    // Starts the test signal's ticks, the first one TestSignal::IntervalMs
    // from now, or stops them; the same state again changes nothing. Never
    // fails.
    bool setTestSignalRunning(bool running);
    // Takes in the next test byte and has the history drawn, as a tick
    // does. Never fails.
    bool feedTestSample();

    // The received bytes waiting for their redraw are drawn at the next
    // advance(), at once (a trigger found).
    void redrawNow();

    // When something is next due, on the environment's clock; none while
    // nothing is.
    std::optional<int64_t> nextDeadline() const;
    // Milliseconds from now until then (0 when it has passed); none while
    // nothing is due.
    std::optional<int64_t> timeToDeadline() const;
    // Does what is due by now: a tick of the test signal (one, however late:
    // the ticks keep their rhythm and do not catch up) and the redraw of
    // received bytes. Returns timeToDeadline(), for the timer.
    [[nodiscard]] std::optional<int64_t> advance();

    // Tells memoryShort() when the history ran short of memory and that was
    // not told yet: done at every redraw, and by the window's model when a
    // load ended. A load starts a new history, which may tell again.
    void tellHistoryShortage();

    const std::string &errorString() const { return m_errorString; }

private:
    void linkOpened() override;
    void linkClosed() override;
    void bytesReceived(const uint8_t *data, size_t size) override;
    void linkFailed(const std::string &message) override;

    bool failed(const std::string &message);
    bool writeSettings();
    void startWaiting();
    void endWait();
    bool awaitedMayBeThere() const;
    void tryReconnect();
    void takeTestSample();
    void redraw();
    // When received bytes taken in now are to be drawn.
    int64_t receivedRedrawTime() const;
    void forgetRedraw();
    void record(const uint8_t *data, size_t size, int64_t byteMicros);
    // The samples just taken in came now.
    void markArrival(int64_t byteMicros);
    void deadlineMayHaveChanged();

    Environment m_environment;
    SessionObserver &m_observer;
    SampleHistory m_history;
    Recorder m_recorder;
    TestSignal m_testSignal;
    SerialLink m_link;
    bool m_testSignalRunning = false;
    int64_t m_nextTick = 0;
    bool m_receivedSinceRedraw = false;
    std::optional<int64_t> m_receivedRedrawAt;
    std::optional<int64_t> m_lastRedrawAt;
    std::optional<int64_t> m_handOverAt;
    bool m_ratesShown = false;
    std::optional<int64_t> m_rateAt;
    // The next sample follows a break in time: a new history, a recording
    // opened, or the link opened again.
    bool m_breakDue = true;
    std::optional<int64_t> m_deadlineTold;
    bool m_shortageTold = false;
    std::string m_errorString;
    Trigger::Settings m_triggerSettings;
    bool m_triggerKept = false; // the file holds the trigger's key
    std::vector<ListedPort> m_ports;
    // The chosen port as last listed, while it is not listed.
    std::optional<ListedPort> m_absentPort;
    bool m_reconnect = false;
    std::optional<bool> m_reconnectSetting; // as the file keeps it
    // The device the open link opened, and whether the system listed it.
    PortIdentity m_openIdentity;
    bool m_openListed = false;
    // While waiting: for which device, and where the gap began.
    bool m_waiting = false;
    PortIdentity m_awaited;
    bool m_awaitedListed = false;
    SampleGap m_gapStart;
    std::optional<int64_t> m_retryAt;
};
