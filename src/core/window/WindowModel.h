// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisNumbers.h"
#include "ChartGeometry.h"
#include "ChartOptions.h"
#include "CsvSaving.h"
#include "FileWork.h"
#include "HistoryView.h"
#include "RecordingLoader.h"
#include "Session.h"
#include "Trigger.h"
#include "WindowPlatform.h"
#include "WindowTexts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the main window is told: each call says which part to read again
// from the model. Every call comes on the thread that drives the session.
class WindowModelObserver
{
public:
    // The link opened or closed: the indicator and the connect button.
    virtual void linkChanged() = 0;
    // The history took in new samples, shown or not.
    virtual void historyChanged() {}
    // The traces' points and the range labels have new values.
    virtual void pointsChanged() = 0;
    // The picture was frozen or released: the pause mark and the chart's
    // name (pointsChanged() follows a release).
    virtual void frozenChanged() = 0;
    // An entry of the chart's menu changed its text or whether it can be
    // chosen.
    virtual void menuChanged() = 0;
    // The open link failed by itself and was closed (linkChanged() came
    // first); message says why.
    virtual void linkFailed(const std::string &message) = 0;
    // The session's next deadline changed: the front-end sets its timer for
    // nextDeadline() again.
    virtual void deadlineChanged() = 0;
    // The recording started or stopped, or the indicator's size changed
    // (at most once a hand-over to the writer: a second after the first
    // byte of a batch, Session::RecordingHandOverMs).
    virtual void recordingChanged() {}
    // The recording stopped by itself: the error box with message.
    virtual void recordingStopped(const std::string &message) { (void)message; }
    // The test signal was stopped by the model (opening a recording): the
    // "Test" box.
    virtual void testSignalChanged() {}
    // A load of a recording ended (done, failed or cancelled): the chart
    // shows it in the original scale.
    virtual void loadEnded() {}
    // The close that had to wait for the files may go on now: the window
    // asks for it again (requestClose).
    virtual void closeReady() {}
    // The system's ports changed: the port list (portEntries) is to be
    // shown again.
    virtual void portsChanged() {}
    // The history ran short of memory and keeps less from now on: the
    // error box with message, once a history.
    virtual void memoryShort(const std::string &message) { (void)message; }
    // The rates under the chart changed (rateText()).
    virtual void rateChanged() {}

protected:
    ~WindowModelObserver() = default;
};

// The main window as the user sees it, whatever paints it: the session
// behind it, and what the window shows of it and when. Both traces with
// their names, colours and drawing order; whether the picture is frozen;
// the range labels under the chart; the link indicator and the connect
// button; the chart's menu with its shortcuts. A front-end paints what it
// reads here, turns the user's actions into the operations of the model and
// its session, and tells it what only the chart knows (whether a zoom is in
// force).
class WindowModel : private SessionObserver
{
public:
    // A trace of the chart: the channel it shows, its name in the copied
    // text, its colour and its label in the read-out.
    struct Trace
    {
        int channel;
        const char *name;
        Rgb color;
        const char *label;
    };
    // In drawing order: channel 2 first, so that channel 1 lies over it.
    static constexpr std::array<Trace, 2> Traces{{
        {2, WindowTexts::Channel2Name, 0x008000, WindowTexts::Channel2Label},
        {1, WindowTexts::Channel1Name, 0xFF0000, WindowTexts::Channel1Label},
    }};

    // The link indicator's colours.
    static constexpr Rgb LinkOpenColor = 0x00FF00;
    static constexpr Rgb LinkClosedColor = 0xFF0000;
    static constexpr Rgb LinkWaitingColor = 0xFFFF00;

    // The chart's commands, in the order of its menu.
    enum class Command { Freeze, Copy, OriginalScale, Record, OpenRecording, SaveCsv, TimeAxis, Measurements };
    // A command's key: Control with an ASCII capital letter, or Escape alone.
    struct Shortcut
    {
        static constexpr char Escape = 0x1B;
        bool control;
        char key;
        // "Ctrl+P", "Esc".
        std::string text() const;
    };
    struct MenuEntry
    {
        Command command;
        std::string text;
        Shortcut shortcut;
        bool enabled;
        // A line in the menu above the entry.
        bool separatorBefore = false;
    };
    using CalendarTime = ::CalendarTime;

    // The session over environment, and the window's work with files over
    // platform, which outlives the model; the window shows the history at
    // once.
    WindowModel(Session::Environment environment, WindowPlatform &platform, WindowModelObserver &observer);

    Session &session() { return m_session; }
    const Session &session() const { return m_session; }
    // Recording, opening a recording, CSV and their progress (see FileWork).
    FileWork &fileWork() { return m_fileWork; }
    const FileWork &fileWork() const { return m_fileWork; }

    // The one timer of the front-end: when something is due next (the
    // session's deadline, or the progress of a load or save), counted from
    // now; none while nothing is. advance() does what is due and returns
    // timeToDeadline(). deadlineChanged() tells when it changed otherwise.
    std::optional<int64_t> timeToDeadline() const;
    [[nodiscard]] std::optional<int64_t> advance();

    // The window's close: the files first (see FileWork), then the link is
    // closed and the settings saved. Wait: the close goes on at
    // closeReady(); Refused: the settings could not be saved, and the box
    // says why (nothing chosen is lost); Close: the window may go.
    enum class CloseAnswer { Close, Wait, Refused };
    CloseAnswer requestClose();
    // The close with no one to answer a box: waits for the files, then
    // saves; false, with session().errorString(), when the save failed.
    bool closeNow();

    // Which samples of the kept history the chart shows: the chart moves
    // it (ChartModel::followHistory, with traceChannels()), the model
    // follows new samples with it and holds it while frozen.
    HistoryView &historyView() { return m_view; }
    const HistoryView &historyView() const { return m_view; }
    // The channel of each trace of Traces.
    static std::vector<int> traceChannels();
    // The mark of where the view stands, and what a screen reader calls the
    // chart with it: empty in the default view.
    const std::string &historyMark() const { return m_historyMark; }
    std::string historyMarkName() const;

    // The points of a trace of Traces as shown: SampleHistory::Length
    // values, the oldest first, as they stood at the last redraw (while
    // frozen, the one before it froze).
    const int32_t *points(size_t trace) const;

    // The range labels: the sample numbers at the chart's left and right
    // ends in the default view, the positions of the view's ends (samples
    // back from the newest) outside it (the model shows the history as it is made, so a window never
    // meets WindowTexts::NoSampleNumber but to measure it), and the names by
    // which a screen reader tells them.
    const std::string &oldestSampleText() const { return m_oldestSampleText; }
    const std::string &newestSampleText() const { return m_newestSampleText; }
    const std::string &oldestSampleName() const { return m_oldestSampleName; }
    const std::string &newestSampleName() const { return m_newestSampleName; }
    // The texts the range labels are made wide enough for.
    static std::vector<std::string> widestSampleTexts();

    // How the chart is shown, as the user chose it from the menu; the chart
    // follows it (ChartModel::followOptions).
    const ChartOptions &chartOptions() const { return m_chartOptions; }
    // The symbols the range labels write times with: the chart's.
    void setNumberSymbols(NumberSymbols symbols);
    // Each channel's samples a second, between the range labels
    // (WindowTexts::rateText): refreshed about once a second while samples
    // come, once more when they stopped; empty while nothing came for a
    // second and the link is not open.
    const std::string &rateText() const { return m_rateText; }

    // The link indicator and the connect button: open, closed, or waiting
    // for its lost port (the button then cancels the wait).
    bool isLinkOpen() const { return m_session.isLinkOpen(); }
    Session::LinkState linkState() const { return m_session.linkState(); }
    Rgb linkColor() const;
    const char *linkName() const;
    const char *connectText() const;

    // While frozen (the view stopped, HistoryView), the traces hold what
    // they showed while the session goes on, and every move of the chart
    // goes through the whole kept history; a release runs the view again
    // at its zoom and shows the history at once. A key that looks back
    // stops the view by itself: the model follows at setChartZoomed.
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_frozen; }

    // The trigger (see Trigger), which holds the running picture at every
    // redraw; Single stops it (frozenChanged()). Its settings start as the
    // settings file has them and are kept there once changed from the
    // defaults: false, with session().errorString(), when the file could
    // not be written (the settings hold all the same).
    const Trigger &trigger() const { return m_trigger; }
    bool setTriggerSettings(const Trigger::Settings &settings);
    // The picture, stopped first, steps to the previous or the next crossing
    // through the whole kept history. Whether it moved.
    bool stepTrigger(bool forward);
    const char *chartName() const;

    // Whether the chart shows a zoom or pan, as the chart tells it after
    // every change of its scales or of the view of the history: the range
    // labels and the mark follow the view (pointsChanged() when they
    // changed), and so does the freeze when a move stopped or ran the view
    // (frozenChanged()).
    void setChartZoomed(bool zoomed);
    bool isChartZoomed() const { return m_chartZoomed; }
    // The chart's menu: freeze (or release), copy, and the original scale
    // while a zoom is in force; then record (or stop recording), open a
    // recording (not while one loads) and save as CSV; then the time axis
    // (or back to samples) and show (or hide) the measurements.
    std::vector<MenuEntry> menu() const;
    MenuEntry menuEntry(Command command) const;
    // Runs Freeze, Record (it asks for the file, or stops the recording),
    // OpenRecording and SaveCsv (each after its dialog), and TimeAxis and
    // Measurements (the chart's options, then pointsChanged()), when
    // enabled; Copy
    // and OriginalScale are the front-end's (its chart and clipboard):
    // false for those, and for a command not enabled now.
    bool runCommand(Command command);
    // A file dropped on the window opens as a recording, unless a load or
    // a save runs (acceptsDrop()).
    bool openDroppedFile(const std::string &path);
    bool acceptsDrop() const;

    // The names a file dialog offers for a new recording and a new CSV file:
    // "zaznam-2026-12-15-224230.bin", "vzorky-2026-12-15-224230.csv".
    static std::string suggestedRecordingName(const CalendarTime &now);
    static std::string suggestedCsvName(const CalendarTime &now);

    // Recording (see Recorder), as FileWork runs it: it opens the file at
    // path and starts the writer of queue, whose wake only asks the
    // window's thread to call pollRecording(). A recording under way is
    // stopped first.
    void startRecording(const std::string &path, std::shared_ptr<RecordingQueue> queue);
    void stopRecording();
    void pollRecording();
    bool isRecording() const { return m_session.recorder().isRecording(); }
    // The indicator, shown while recording under WindowTexts::RecordingCaption:
    // the file's name and the size so far, which follows the hand-overs to
    // the writer, about once a second (a label painted at every redraw
    // would cost more than the recording itself); empty while not recording.
    const std::string &recordingFileText() const { return m_recordingFileText; }
    const std::string &recordingSizeText() const { return m_recordingSizeText; }
    // What a screen reader calls the indicator.
    std::string recordingName() const;
    // The window's close, before the link closes and the settings are
    // saved: stops the recording and waits until every writer finished its
    // file (a failure of the last writes is told first).
    void finishRecordings();

    // Opening a recording: the test signal stops and the link closes, so
    // that the recording is seen whole and alone (a recording being made
    // goes on); a freeze is released; the history is cleared and the load
    // starts, to be stepped by loadStep() from the event loop. False, and
    // nothing loads, when the link's close failed (session().errorString()).
    // source outlives the load. Live input started while it loads (the link
    // opened, a test sample) cancels the load: live bytes never mix with a
    // recording's.
    bool openRecording(RecordingSource &source, int64_t fileSize);
    // The same with a loader that is supplied with the file's chunks (by
    // FileWork from its reader's thread): from loadOffset(), each of its
    // loader's nextLength().
    bool beginLoad(int64_t fileSize);
    int64_t loadOffset() const;
    void supplyLoad(const uint8_t *data, size_t size);
    // The times of the recording loading, before its first chunk is
    // supplied (see RecordingLoader::setTimes).
    bool setLoadTimes(const TimesFile::Contents &times, std::string &error);
    void failLoad(const std::string &reason);
    bool isLoading() const { return m_loader != nullptr; }
    // Loads the next chunk; false when the load ended: done (the default
    // view shows the recording's newest samples), failed (loadError(); the
    // history is empty) or cancelled. The front-end then sets its chart to
    // the original scale.
    bool loadStep();
    // Stops the load; the history stays empty.
    void cancelLoading();
    double loadProgress() const;
    const std::string &loadError() const { return m_loadError; }

    // The samples in view (all of the history kept when zoomed out to it)
    // as CSV, copied now, to be written by file on another thread: see
    // CsvSaving. Lines end as the settings file's store makes them.
    std::unique_ptr<CsvSaving> saveCsv(std::unique_ptr<CsvFile> file, std::function<void()> wake = {}) const;

    // FileWork's news: what it may run changed (the menu), its deadline
    // changed, the close may go on.
    void fileWorkChanged();
    void fileWorkDeadlineChanged();
    void closeReady();

private:
    void linkStateChanged(bool open) override;
    void redrawDue() override;
    void bytesTakenIn() override;
    void linkFailed(const std::string &message) override;
    void portsChanged() override;
    void deadlineChanged() override;
    void recordingStopped(const std::string &path, const std::string &reason) override;
    void recordingHandedOver() override;
    void memoryShort() override;
    void rateChanged() override;

    void showHistory();
    void followViewState();
    bool stopForLoad();
    void finishLoad();
    void endLoad();
    // The indicator's texts as the recording stands; whether they changed.
    bool updateRecordingTexts();
    // The range labels and the mark for the view as it stands; whether they
    // changed.
    bool updateRangeTexts();
    // The rates' text as it stands now; told when it changed.
    void updateRateText();

    WindowModelObserver &m_observer;
    Session m_session;
    HistoryView m_view;
    Trigger m_trigger;
    std::string m_historyMark;
    // What the traces show: the entries at the last redraw.
    std::array<std::array<int32_t, SampleHistory::Length>, Traces.size()> m_shownPoints{};
    int32_t m_pictureSampleNumber = 0;
    // The widest number the range labels are made for: 9999999999.
    static constexpr int64_t WidestSampleIndex = 9999999998;
    // and the widest time: more than a day, to the microsecond.
    static constexpr int64_t WidestTimeMicros = 99999999999;
    std::string m_oldestSampleText;
    std::string m_newestSampleText;
    std::string m_oldestSampleName;
    std::string m_newestSampleName;
    bool m_frozen = false;
    bool m_chartZoomed = false;
    ChartOptions m_chartOptions;
    NumberSymbols m_symbols;
    std::unique_ptr<RecordingLoader> m_loader;
    std::string m_loadError;
    std::string m_recordingFileText;
    std::string m_recordingSizeText;
    std::string m_rateText;
    FileWork m_fileWork; // last: it stops its work while the rest is there
};
