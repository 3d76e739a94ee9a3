// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowModel.h"

#include "HistoryTexts.h"
#include "TimeTexts.h"
#include "WindowTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Joins a session, a view of its sample history, a trigger and the file work, and turns their
// state into the points, texts, colours and menu entries that a front-end shows. The session calls
// in when bytes arrive, a redraw is due or the link changes; showHistory then moves the view, lets
// the trigger place it and copies the points. The observer is told after the state has changed, so
// it can read the new values at once. A load lives in m_loader: stopForLoad clears the way for it
// and endLoad finishes it, whether it succeeded, failed or was cancelled. m_frozen mirrors the
// view's running state and is brought up to date only by followViewState.
std::string WindowModel::Shortcut::text() const
{
    // Escape has no character to print, so it gets a name; any other key is its own single
    // character, after the control prefix if it needs one.
    if (key == Escape)
        return WindowTexts::EscapeKey;
    return (control ? WindowTexts::ControlKey : "") + std::string(1, key);
}

// The view takes its rings from m_session, so m_session has to be declared before m_view in the
// class: members are built in the order of declaration, not of this list.
WindowModel::WindowModel(Session::Environment environment, WindowPlatform &platform, WindowModelObserver &observer)
    : m_observer(observer)
    , m_session(std::move(environment), *this)
    , m_view(m_session.history().ring(1), m_session.history().ring(2))
    , m_oldestSampleText(WindowTexts::NoSampleNumber)
    , m_newestSampleText(WindowTexts::NoSampleNumber)
    , m_fileWork(*this, platform)
{
    m_view.setGaps(&m_session.history().gaps());
    m_trigger.setSettings(m_session.triggerSettings(), m_view);
    m_session.setRatesShown(true);
    showHistory();
}

bool WindowModel::setTriggerSettings(const Trigger::Settings &settings)
{
    // Read before setSettings overwrites the mode, as the change from on to off can't be seen
    // afterwards.
    const bool wasOff = m_trigger.settings().mode == Trigger::Mode::Off;
    if (m_trigger.setSettings(settings, m_view)) {
        // Off again: the rolling picture at the newest samples.
        if (!wasOff && m_trigger.settings().mode == Trigger::Mode::Off && m_view.isRunning())
            m_view.end();
        showHistory();
    }
    // Saves what the trigger now holds, not the argument, and does so even when setSettings
    // reported no change. The result is that of the saving alone.
    return m_session.saveTriggerSettings(m_trigger.settings());
}

bool WindowModel::stepTrigger(bool forward)
{
    // Stepping works on a stopped picture. followViewState below then tells the observer of the
    // stop, if the picture was still running.
    m_view.stop();
    const bool moved = forward ? m_trigger.stepForward(m_view) : m_trigger.stepBack(m_view);
    followViewState();
    // updateRangeTexts stands on the left so that it runs even when moved is true; the other way
    // round, the short circuit would leave the old labels beside a moved picture.
    if (updateRangeTexts() || moved)
        m_observer.pointsChanged();
    return moved;
}

// trace is an index into Traces, not a channel number, and must be below Traces.size(). The values
// behind the pointer are overwritten by the next showHistory.
const int32_t *WindowModel::points(size_t trace) const
{
    return m_shownPoints[trace].data();
}

std::vector<int> WindowModel::traceChannels()
{
    std::vector<int> channels;
    // In the order of Traces, so that an entry's index is the one points() takes.
    for (const Trace &trace : Traces)
        channels.push_back(trace.channel);
    return channels;
}

std::string WindowModel::historyMarkName() const
{
    return m_historyMark.empty() ? std::string() : WindowTexts::HistoryMarkName + m_historyMark;
}

std::vector<std::string> WindowModel::widestSampleTexts()
{
    // and a sample's number after more than a day at a megabaud
    return {std::to_string(SampleHistory::SampleNumberModulus - 1), WindowTexts::NoSampleNumber,
            HistoryTexts::positionText(WidestSampleIndex),
            TimeTexts::secondsText(WidestTimeMicros, TimeTexts::decimalsFor(0), NumberSymbols{}),
            HistoryTexts::positionText(WidestSampleIndex) + WindowTexts::NoTimeMark};
}

Rgb WindowModel::linkColor() const
{
    switch (linkState()) {
    case Session::LinkState::Open:
        return LinkOpenColor;
    case Session::LinkState::Waiting:
        return LinkWaitingColor;
    case Session::LinkState::Closed:
        break;
    }
    return LinkClosedColor;
}

const char *WindowModel::linkName() const
{
    switch (linkState()) {
    case Session::LinkState::Open:
        return WindowTexts::LinkOpen;
    case Session::LinkState::Waiting:
        return WindowTexts::LinkWaiting;
    case Session::LinkState::Closed:
        break;
    }
    return WindowTexts::LinkClosed;
}

const char *WindowModel::connectText() const
{
    switch (linkState()) {
    case Session::LinkState::Open:
        return WindowTexts::Disconnect;
    case Session::LinkState::Waiting:
        return WindowTexts::Cancel;
    case Session::LinkState::Closed:
        break;
    }
    return WindowTexts::Connect;
}

// Only the view is switched here; followViewState compares it with m_frozen and tells the
// observer, so setting the state it already has does nothing more.
void WindowModel::setFrozen(bool frozen)
{
    if (frozen)
        m_view.stop();
    else
        m_view.run();
    followViewState();
}

// The view stopped or ran (a key that looks back stops it): the pause mark,
// the menu, and a release shows the history as it stands now, at once.
void WindowModel::followViewState()
{
    const bool frozen = !m_view.isRunning();
    if (frozen == m_frozen)
        return;
    // Set before the calls below, because showHistory can come back here when the trigger stops
    // the picture again. That second pass finds the view stopped and m_frozen false, tells of the
    // freeze and ends, since only a release calls showHistory.
    m_frozen = frozen;
    m_observer.frozenChanged();
    m_observer.menuChanged();
    if (!frozen)
        showHistory();
}

const char *WindowModel::chartName() const
{
    return m_frozen ? WindowTexts::FrozenChartName : WindowTexts::ChartName;
}

void WindowModel::setChartZoomed(bool zoomed)
{
    if (zoomed != m_chartZoomed) {
        m_chartZoomed = zoomed;
        // The menu depends on the zoom: OriginalScale is enabled only while the chart is zoomed.
        m_observer.menuChanged();
    }
    followViewState();
    if (updateRangeTexts())
        m_observer.pointsChanged();
}

// Built afresh from the current state at each call, so whatever changes a label or an enabled
// state has to call menuChanged. runCommand asks here too, which keeps the menu and the keys under
// one rule.
WindowModel::MenuEntry WindowModel::menuEntry(Command command) const
{
    switch (command) {
    case Command::Freeze:
        return {command, m_frozen ? WindowTexts::Unfreeze : WindowTexts::Freeze, {true, 'P'}, true};
    case Command::Copy:
        return {command, WindowTexts::Copy, {true, 'C'}, true};
    case Command::Record:
        // Unlike opening and saving, this stays enabled while the file work is busy, so a running
        // recording can still be stopped then; only closing disables it.
        return {command, isRecording() ? WindowTexts::StopRecording : WindowTexts::Record, {true, 'R'},
                !m_fileWork.isClosing(), true};
    case Command::OpenRecording:
        return {command, WindowTexts::OpenRecording, {true, 'O'}, acceptsDrop()};
    case Command::SaveCsv:
        return {command, WindowTexts::SaveCsv, {true, 'S'}, acceptsDrop()};
    case Command::Measurements:
        return {command, m_chartOptions.measurements ? WindowTexts::HideMeasurements : WindowTexts::ShowMeasurements,
                {true, 'M'}, true};
    case Command::TimeAxis:
        return {command, m_chartOptions.timeAxis ? WindowTexts::SampleAxis : WindowTexts::TimeAxis, {true, 'T'}, true,
                true};
    case Command::OriginalScale:
        break;
    }
    return {Command::OriginalScale, WindowTexts::OriginalScale, {false, Shortcut::Escape}, m_chartZoomed};
}

std::vector<WindowModel::MenuEntry> WindowModel::menu() const
{
    std::vector<MenuEntry> entries;
    for (Command command : {Command::Freeze, Command::Copy, Command::OriginalScale, Command::Record,
                            Command::OpenRecording, Command::SaveCsv, Command::TimeAxis, Command::Measurements})
        entries.push_back(menuEntry(command));
    return entries;
}

bool WindowModel::runCommand(Command command)
{
    // A shortcut can arrive while its entry is disabled, so the state is checked here and not left
    // to the menu.
    if (!menuEntry(command).enabled)
        return false;
    switch (command) {
    case Command::Freeze:
        setFrozen(!m_frozen);
        return true;
    case Command::Record:
        if (isRecording()) {
            stopRecording();
            return true;
        }
        return m_fileWork.chooseRecordingFile();
    case Command::OpenRecording:
        return m_fileWork.chooseRecordingToOpen();
    case Command::SaveCsv:
        return m_fileWork.chooseCsvFile();
    case Command::TimeAxis:
    case Command::Measurements:
        if (command == Command::TimeAxis) {
            m_chartOptions.timeAxis = !m_chartOptions.timeAxis;
            // The result can be ignored, as pointsChanged follows in either case.
            updateRangeTexts();
        } else {
            m_chartOptions.measurements = !m_chartOptions.measurements;
        }
        m_observer.menuChanged();
        m_observer.pointsChanged();
        return true;
    // Nothing is done for these two here. They give false just as a disabled command does, so the
    // result alone doesn't tell the cases apart.
    case Command::Copy:
    case Command::OriginalScale:
        break;
    }
    return false;
}

void WindowModel::setNumberSymbols(NumberSymbols symbols)
{
    m_symbols = std::move(symbols);
    if (updateRangeTexts())
        m_observer.pointsChanged();
}

// Also decides whether the menu offers opening a recording and saving CSV.
bool WindowModel::acceptsDrop() const
{
    return !m_fileWork.isBusy() && !m_fileWork.isClosing();
}

bool WindowModel::openDroppedFile(const std::string &path)
{
    return acceptsDrop() && m_fileWork.openRecording(path);
}

std::optional<int64_t> WindowModel::timeToDeadline() const
{
    std::optional<int64_t> due = m_session.timeToDeadline();
    if (const std::optional<int64_t> progress = m_fileWork.nextDeadline()) {
        // The file work gives a point in time on the session's clock, the session a wait from now,
        // so the first is converted before the two are compared. With a deadline at 1500 and now
        // at 1200 the wait is 300; if the session is due in 200, the result is 200. A deadline
        // already past gives 0, and with neither the result is empty.
        const int64_t wait = std::max<int64_t>(*progress - m_session.now(), 0);
        due = due ? std::min(*due, wait) : wait;
    }
    return due;
}

std::optional<int64_t> WindowModel::advance()
{
    (void)m_session.advance();
    // The clock is read again after the session has advanced, so time spent there counts for the
    // file work.
    m_fileWork.advance(m_session.now());
    return timeToDeadline();
}

WindowModel::CloseAnswer WindowModel::requestClose()
{
    // While the file work isn't ready, the link stays open and no settings are saved, so the
    // window can go on as before.
    if (!m_fileWork.prepareClose())
        return CloseAnswer::Wait;
    return m_session.closeLinkAndSaveSettings() ? CloseAnswer::Close : CloseAnswer::Refused;
}

bool WindowModel::closeNow()
{
    // Finishes the file work before the link closes, without the Wait answer that requestClose can
    // give.
    m_fileWork.finishNow();
    return m_session.closeLinkAndSaveSettings();
}

void WindowModel::fileWorkChanged()
{
    m_observer.menuChanged();
}

void WindowModel::fileWorkDeadlineChanged()
{
    m_observer.deadlineChanged();
}

void WindowModel::closeReady()
{
    m_observer.closeReady();
}

namespace {
std::string stampedName(const char *start, const WindowModel::CalendarTime &t, const char *extension)
{
    char stamp[64];
    // Fields are padded with zeros, so names sort by time: 9:07:02 ends the stamp with 090702.
    // snprintf cuts off anything beyond the buffer.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return start + std::string(stamp) + extension;
}

std::string fileNameOf(const std::string &path)
{
    // Both kinds of slash count on every platform: "logs\run/a.bin" gives "a.bin". A path without
    // one is returned whole, and one that ends in a slash gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}

std::string WindowModel::suggestedRecordingName(const CalendarTime &now)
{
    return stampedName(WindowTexts::RecordingNameStart, now, WindowTexts::RecordingExtension);
}

std::string WindowModel::suggestedCsvName(const CalendarTime &now)
{
    return stampedName(WindowTexts::CsvNameStart, now, WindowTexts::CsvExtension);
}

void WindowModel::startRecording(const std::string &path, std::shared_ptr<RecordingQueue> queue)
{
    m_session.recorder().start(path, std::move(queue), m_session.microseconds());
    // Before the observer is told, so that it reads the new file's name and size.
    updateRecordingTexts();
    m_observer.recordingChanged();
    m_observer.menuChanged();
}

void WindowModel::stopRecording()
{
    // Makes the call harmless without a recording, which finishRecordings relies on.
    if (!isRecording())
        return;
    m_session.recorder().stop();
    updateRecordingTexts();
    m_observer.recordingChanged();
    m_observer.menuChanged();
}

void WindowModel::pollRecording()
{
    // A failure stops the recording and is told through recordingStopped.
    m_session.recorder().poll();
}

std::string WindowModel::recordingName() const
{
    if (!isRecording())
        return {};
    return WindowTexts::recordingName(m_session.recorder().path(), m_recordingSizeText);
}

// Blocks the caller until each unfinished queue is done. The order matters: stopping comes first
// so that no recording is still running, and the poll comes last so that a failure during the wait
// is still reported.
void WindowModel::finishRecordings()
{
    stopRecording();
    for (const std::shared_ptr<RecordingQueue> &queue : m_session.recorder().unfinished())
        queue->waitUntilDone();
    pollRecording();
}

bool WindowModel::updateRecordingTexts()
{
    std::string file;
    std::string size;
    if (isRecording()) {
        file = fileNameOf(m_session.recorder().path());
        size = WindowTexts::sizeText(m_session.recorder().recordedBytes());
    }
    // Compares the texts and not the byte count, so growth too small to change the displayed size
    // causes no notification. Without a recording both texts are empty.
    if (file == m_recordingFileText && size == m_recordingSizeText)
        return false;
    m_recordingFileText = std::move(file);
    m_recordingSizeText = std::move(size);
    return true;
}

void WindowModel::recordingHandedOver()
{
    if (updateRecordingTexts())
        m_observer.recordingChanged();
}

void WindowModel::recordingStopped(const std::string &path, const std::string &reason)
{
    updateRecordingTexts();
    m_observer.recordingChanged();
    m_observer.menuChanged();
    m_fileWork.beforeBox();
    m_observer.recordingStopped(WindowTexts::recordingStoppedText(path, reason));
}

// For a source that the loader reads itself, a piece at each loadStep. beginLoad is the
// counterpart for a caller that passes the bytes in through supplyLoad, from loadOffset on.
bool WindowModel::openRecording(RecordingSource &source, int64_t fileSize)
{
    if (!stopForLoad())
        return false;
    m_loader = m_session.loadRecording(source, fileSize);
    m_observer.menuChanged();
    return true;
}

bool WindowModel::beginLoad(int64_t fileSize)
{
    if (!stopForLoad())
        return false;
    m_loader = m_session.loadRecording(fileSize);
    m_observer.menuChanged();
    // No bytes will be supplied for an empty file, so nothing else would end this load. The result
    // is still true, though m_loader is already gone.
    if (!m_loader->wantsMore())
        endLoad(); // an empty file
    return true;
}

bool WindowModel::stopForLoad()
{
    if (m_loader)
        cancelLoading();
    // Read before stopLiveInput, which may end the test signal. The observer is told even if the
    // stop then fails and the load is refused.
    const bool testSignal = m_session.isTestSignalRunning();
    const bool stopped = m_session.stopLiveInput();
    if (testSignal)
        m_observer.testSignalChanged();
    if (!stopped)
        return false;
    // Only once the live input has stopped: a refused load leaves a frozen picture and the last
    // load error as they were.
    setFrozen(false);
    m_loadError.clear();
    return true;
}

int64_t WindowModel::loadOffset() const
{
    return m_loader ? m_loader->nextOffset() : 0;
}

bool WindowModel::setLoadTimes(const TimesFile::Contents &times, std::string &error)
{
    // Without a load this gives false and leaves error untouched.
    return m_loader && m_loader->setTimes(times, error);
}

void WindowModel::supplyLoad(const uint8_t *data, size_t size)
{
    // False means that the loader is through, by success or failure; finishLoad finds out which.
    // m_loader is gone after that, and further bytes are ignored.
    if (m_loader && !m_loader->supply(data, size))
        finishLoad();
}

void WindowModel::failLoad(const std::string &reason)
{
    if (!m_loader)
        return;
    m_loader->fail(reason);
    finishLoad();
}

bool WindowModel::loadStep()
{
    if (!m_loader)
        return false;
    // True asks the caller to call again; false means that no load is left.
    if (m_loader->step())
        return true;
    finishLoad();
    return false;
}

void WindowModel::finishLoad()
{
    // Copied before endLoad destroys the loader that holds the reason.
    if (m_loader->isFailed())
        m_loadError = m_loader->errorString();
    endLoad();
}

void WindowModel::cancelLoading()
{
    // Callers needn't know whether a load is running; redrawDue calls this at every redraw. A
    // cancelled load sets no error text.
    if (!m_loader)
        return;
    m_loader->cancel();
    endLoad();
}

double WindowModel::loadProgress() const
{
    return m_loader ? m_loader->progress() : 1.0;
}

void WindowModel::endLoad()
{
    // Goes first, so that an observer called below finds no load, and a cancelLoading from there
    // returns at once instead of ending the load twice. The view is reset before showHistory draws
    // from it.
    m_loader.reset();
    m_view.reset();
    m_observer.historyChanged();
    showHistory();
    m_observer.menuChanged();
    m_fileWork.loadEnded();
    m_observer.loadEnded();
    updateRateText();
    m_session.tellHistoryShortage();
}

std::unique_ptr<CsvSaving> WindowModel::saveCsv(std::unique_ptr<CsvFile> file, std::function<void()> wake) const
{
    const SampleRing &one = m_session.history().ring(1);
    const SampleRing &two = m_session.history().ring(2);
    // The picture's samples, running or stopped.
    const int labelChannel = m_view.labelChannel();
    // Each channel has its own first sample, as the two rings can hold different counts, while
    // both share the width. The sample number comes from the channel that labels the picture.
    const CsvExport::Span span{{m_view.first(1), m_view.first(2)}, m_view.width(),
                               HistoryTexts::sampleNumber(m_view.first(labelChannel))};
    std::array<std::string, 2> names;
    for (const Trace &trace : Traces)
        names[size_t(trace.channel - 1)] = trace.name;
    return std::make_unique<CsvSaving>(CsvExport(one, two, span, names, m_session.newLineEnd(),
                                                 m_session.history().times(),
                                                 {WindowTexts::CsvTimeNames[0], WindowTexts::CsvTimeNames[1]}),
                                       std::move(file), std::move(wake));
}

void WindowModel::showHistory()
{
    // The view has to know of the new samples before the trigger places it, and both must be done
    // before the range texts are made from it.
    m_view.samplesAdded();
    m_trigger.follow(m_view);
    // The points of the picture: the entries as they stand at this redraw.
    for (size_t trace = 0; trace < Traces.size(); ++trace) {
        const int32_t *entries = m_session.history().samples(Traces[trace].channel);
        // A copy, so that a frozen picture keeps its points while the history goes on. All Length
        // entries are copied, however many samples have arrived.
        std::copy(entries, entries + SampleHistory::Length, m_shownPoints[trace].begin());
    }
    // Taken together with the points, so that the sample labels of a held picture keep matching
    // it.
    m_pictureSampleNumber = m_session.history().sampleNumber();
    updateRangeTexts();
    m_observer.pointsChanged();
    if (!m_view.isRunning())
        followViewState(); // Single stopped the picture on its crossing
}

bool WindowModel::updateRangeTexts()
{
    HistoryTexts::RangeTexts texts = m_chartOptions.timeAxis
                                         ? HistoryTexts::timeRangeTexts(m_view, m_session.history().times(), m_symbols)
                                         : HistoryTexts::rangeTexts(m_view, m_pictureSampleNumber);
    // The mark counts as well, so a change in it alone still updates the texts. The two names
    // below are made from these texts and need no comparison of their own.
    if (texts.left == m_oldestSampleText && texts.right == m_newestSampleText && texts.mark == m_historyMark)
        return false;
    // Made in place: a redraw allocates nothing once they have their room.
    m_oldestSampleText.assign(texts.left);
    m_newestSampleText.assign(texts.right);
    m_historyMark.assign(texts.mark);
    m_oldestSampleName.assign(WindowTexts::OldestSampleName).append(m_oldestSampleText);
    m_newestSampleName.assign(WindowTexts::NewestSampleName).append(m_newestSampleText);
    return true;
}

void WindowModel::linkStateChanged(bool open)
{
    m_observer.linkChanged();
    updateRateText();
    // Live input chosen while a recording loads: the load gives way, so
    // that live bytes never mix with a recording's.
    if (open)
        cancelLoading();
}

// A crossing that the next redraw would show is shown at once.
void WindowModel::bytesTakenIn()
{
    // The ring's own count is used because m_view is told of new samples only in showHistory. A
    // frozen picture asks for no early redraw.
    if (!m_frozen && m_trigger.hasNewCrossing(m_view, m_session.history().ring(m_trigger.channel()).count()))
        m_session.redrawNow();
}

void WindowModel::redrawDue()
{
    // A test sample (the link cancelled a load when it opened).
    cancelLoading();
    // Told even while frozen, as the history has changed although the picture hasn't.
    m_observer.historyChanged();
    if (!m_frozen) // the session goes on; the picture holds
        showHistory();
}

void WindowModel::linkFailed(const std::string &message)
{
    m_observer.linkFailed(message);
}

void WindowModel::portsChanged()
{
    m_observer.portsChanged();
}

void WindowModel::deadlineChanged()
{
    m_observer.deadlineChanged();
}

void WindowModel::memoryShort()
{
    const SampleHistory &history = m_session.history();
    m_fileWork.beforeBox();
    m_observer.memoryShort(WindowTexts::historyShortText(history.ring(1).capacity(), history.ring(2).capacity()));
}

void WindowModel::rateChanged()
{
    updateRateText();
}

void WindowModel::updateRateText()
{
    const SampleTimes &times = m_session.history().times();
    const std::optional<int64_t> newest = times.newest();
    // Quiet means no sample yet, or the newest at least RateSpanMicros old. A quiet history with
    // the link not open gives an empty text; an open link keeps the rates on show, and so do
    // recent samples without one.
    const bool quiet = !newest || m_session.microseconds() - *newest >= SampleTimes::RateSpanMicros;
    std::string text;
    if (!quiet || isLinkOpen())
        text = WindowTexts::rateText(std::llround(m_session.rate(1)), std::llround(m_session.rate(2)));
    // Rates are rounded to whole numbers first, so smaller changes don't reach the observer.
    if (text == m_rateText)
        return;
    m_rateText = std::move(text);
    m_observer.rateChanged();
}
