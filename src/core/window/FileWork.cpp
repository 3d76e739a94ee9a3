// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileWork.h"

#include "TimesFile.h"
#include "WindowModel.h"
#include "WindowTexts.h"

#include <algorithm>
#include <mutex>
#include <utility>

// What a wake on another thread posts through: the platform while the
// window's work lives. A thread left running at the close may wake after.
struct FileWork::Poster
{
    std::mutex mutex;
    WindowPlatform *platform;
};

FileWork::FileWork(WindowModel &model, WindowPlatform &platform)
    : m_model(model), m_platform(platform), m_self(std::make_shared<FileWork *>(this)),
      m_poster(std::make_shared<Poster>())
{
    m_poster->platform = &platform;
}

FileWork::~FileWork()
{
    m_self.reset(); // tasks posted from now on find nothing
    if (m_load) {
        m_load->reader->cancel();
        retire(*m_load);
    }
    if (m_csv) {
        m_csv->saving->cancel();
        m_csv->thread->join();
    }
    for (Load &load : m_retired)
        load.thread->join();
    // The model hands its last bytes to the writer before it goes (see
    // ~Recorder); a writer left by the close goes on alone.
    m_model.session().recorder().stop();
    for (Writer &writer : m_writers)
        writer.thread->join();
    const std::lock_guard<std::mutex> lock(m_poster->mutex);
    m_poster->platform = nullptr;
}

std::function<void()> FileWork::wake(void (FileWork::*handler)())
{
    return [poster = m_poster, self = std::weak_ptr<FileWork *>(m_self), handler] {
        const std::lock_guard<std::mutex> lock(poster->mutex);
        if (!poster->platform)
            return;
        poster->platform->post([self, handler] {
            if (const std::shared_ptr<FileWork *> work = self.lock())
                ((*work)->*handler)();
        });
    };
}

bool FileWork::isBusy() const
{
    return m_model.isLoading() || m_csv;
}

// Recording.

bool FileWork::chooseRecordingFile()
{
    if (m_closing)
        return false;
    const std::string path = m_platform.askForFile(
        {true, WindowTexts::RecordDialogTitle, WindowTexts::RecordingFiles, WindowTexts::RecordingPattern,
         WindowTexts::RecordingExtension, WindowModel::suggestedRecordingName(m_platform.localTime())});
    return !path.empty() && startRecording(path);
}

bool FileWork::startRecording(const std::string &path)
{
    if (m_closing)
        return false;
    std::string reason;
    std::shared_ptr<RecordingFile> file = m_platform.createRecordingFile(path, reason);
    if (!file) {
        fail(WindowTexts::recordingStartFailedText(path, reason));
        return false;
    }
    // The times of its bytes beside it, made and written as it is.
    const std::string timesPath = TimesFile::pathFor(path);
    std::shared_ptr<RecordingFile> times = m_platform.createRecordingFile(timesPath, reason);
    if (!times) {
        fail(WindowTexts::recordingStartFailedText(timesPath, reason));
        return false;
    }
    auto queue = std::make_shared<RecordingQueue>(RecordingQueue::DefaultLimitBytes, wake(&FileWork::recordingWoke));
    std::unique_ptr<WorkerThread> thread =
        m_platform.startThread([queue, file, times] { queue->run(*file, times.get()); }, reason);
    if (!thread) {
        fail(WindowTexts::recordingStartFailedText(path, reason));
        return false;
    }
    joinFinishedWriters();
    m_writers.push_back({queue, std::move(thread)});
    m_model.startRecording(path, std::move(queue));
    return true;
}

void FileWork::recordingWoke()
{
    // A failure stops the recording and is told by the model.
    m_model.pollRecording();
    joinFinishedWriters();
    closeWhenDone();
}

bool FileWork::writersFinished() const
{
    return std::all_of(m_writers.begin(), m_writers.end(),
                       [](const Writer &writer) { return writer.queue->state().done; });
}

void FileWork::joinFinishedWriters()
{
    for (auto writer = m_writers.begin(); writer != m_writers.end();) {
        if (writer->queue->state().done) {
            writer->thread->join(); // done, or about to be
            writer = m_writers.erase(writer);
        } else {
            ++writer;
        }
    }
}

// Opening a recording.

bool FileWork::chooseRecordingToOpen()
{
    if (m_closing || isBusy())
        return false;
    const std::string path =
        m_platform.askForFile({false, WindowTexts::OpenDialogTitle, WindowTexts::RecordingFiles,
                               WindowTexts::RecordingPattern, WindowTexts::RecordingExtension, {}});
    return !path.empty() && openRecording(path);
}

bool FileWork::openRecording(const std::string &path)
{
    if (m_closing || isBusy())
        return false; // one at a time, as the menu has it
    std::string reason;
    OpenedRecording opened = m_platform.openRecording(path, reason);
    if (!opened.source) {
        fail(WindowTexts::openRecordingFailedText(path, reason));
        return false;
    }
    joinRetired();
    const int64_t size = opened.size;
    // Its times beside it, read first by the same thread; without them it
    // opens as ever, and one that cannot be opened is told at the end.
    std::string timesReason;
    OpenedRecording times = m_platform.openRecording(TimesFile::pathFor(path), timesReason);
    auto reader = std::make_shared<RecordingReader>(std::move(opened.source), size, std::move(times.source), times.size,
                                                    wake(&FileWork::readerWoke));
    std::unique_ptr<WorkerThread> thread = m_platform.startThread([reader] { reader->run(); }, reason);
    if (!thread) {
        fail(WindowTexts::openRecordingFailedText(path, reason));
        return false;
    }
    m_load = std::make_unique<Load>(Load{reader, std::move(thread), path, false, {}});
    if (!reader->hasTimes() && !times.missing)
        m_load->timesFailure = timesReason;
    if (!m_model.beginLoad(size)) {
        reader->cancel();
        retire(*m_load);
        m_load.reset();
        fail(m_model.session().errorString());
        return false;
    }
    if (!m_load)
        return true; // nothing to read: the load is done
    reader->request(m_model.loadOffset());
    startProgress(Work::Load);
    return true;
}

// A chunk at a time, each from a task of its own, so that the window's
// input and painting come in between.
void FileWork::readerWoke()
{
    joinRetired();
    if (!m_load)
        return;
    if (!m_model.isLoading()) { // cancelled by live input
        endLoad();
        return;
    }
    // The model ends the load (and this one with it) when it is done.
    const std::shared_ptr<RecordingReader> reader = m_load->reader;
    RecordingReader::Chunk chunk;
    std::string error;
    bool more = false;
    if (reader->take(chunk, more)) {
        if (!m_load->timesTaken) {
            // Read before the first chunk.
            m_load->timesTaken = true;
            TimesFile::Contents times;
            const RecordingReader::Times read = reader->times(times, error);
            if (read == RecordingReader::Times::Refused
                || (read == RecordingReader::Times::Read && !m_model.setLoadTimes(times, error)))
                m_load->timesFailure = error;
            error.clear();
        }
        if (chunk.offset == m_model.loadOffset()) {
            const int64_t expected = chunk.offset + int64_t(chunk.bytes.size());
            m_model.supplyLoad(chunk.bytes.data(), chunk.bytes.size());
            if (m_model.isLoading() && m_model.loadOffset() != expected)
                reader->request(m_model.loadOffset()); // past what no kept sample lies in
        }
        if (m_model.isLoading() && more)
            wake(&FileWork::readerWoke)(); // the next one
    } else if (reader->failed(error)) {
        m_model.failLoad(error);
    }
}

// The load ended: done, failed or cancelled.
void FileWork::endLoad()
{
    if (!m_load)
        return;
    // What the box says is taken before the load goes to the retired.
    const std::string path = std::move(m_load->path);
    const std::string timesFailure = std::move(m_load->timesFailure);
    m_load->reader->cancel();
    retire(*m_load);
    m_load.reset();
    stopProgress();
    if (!m_model.loadError().empty())
        fail(WindowTexts::openRecordingFailedText(path, m_model.loadError()));
    else if (!timesFailure.empty())
        fail(WindowTexts::timesRefusedText(TimesFile::pathFor(path), timesFailure));
    closeWhenDone();
}

void FileWork::retire(Load &load)
{
    m_retired.push_back(std::move(load));
}

void FileWork::joinRetired()
{
    for (auto load = m_retired.begin(); load != m_retired.end();) {
        if (load->reader->isDone()) {
            load->thread->join();
            load = m_retired.erase(load);
        } else {
            ++load;
        }
    }
}

// CSV.

bool FileWork::chooseCsvFile()
{
    if (m_closing || isBusy())
        return false;
    const std::string path =
        m_platform.askForFile({true, WindowTexts::CsvDialogTitle, WindowTexts::CsvFiles, WindowTexts::CsvPattern,
                               WindowTexts::CsvExtension, WindowModel::suggestedCsvName(m_platform.localTime())});
    return !path.empty() && saveCsv(path);
}

bool FileWork::saveCsv(const std::string &path)
{
    if (m_closing || isBusy())
        return false;
    std::string reason;
    std::unique_ptr<CsvFile> file = m_platform.createCsvFile(path, reason);
    if (!file) {
        fail(WindowTexts::saveCsvFailedText(path, reason));
        return false;
    }
    std::shared_ptr<CsvSaving> saving = m_model.saveCsv(std::move(file), wake(&FileWork::csvWoke));
    std::unique_ptr<WorkerThread> thread = m_platform.startThread([saving] { saving->run(); }, reason);
    if (!thread) {
        fail(WindowTexts::saveCsvFailedText(path, reason)); // the new file goes with the saving
        return false;
    }
    m_csv = std::make_unique<Csv>(Csv{std::move(saving), std::move(thread), path});
    startProgress(Work::Csv);
    m_model.fileWorkChanged();
    return true;
}

void FileWork::csvWoke()
{
    if (!m_csv || m_csv->saving->result() == CsvSaving::Result::Running)
        return;
    m_csv->thread->join();
    const std::unique_ptr<Csv> csv = std::move(m_csv);
    stopProgress();
    if (csv->saving->result() == CsvSaving::Result::Failed)
        fail(WindowTexts::saveCsvFailedText(csv->path, csv->saving->error()));
    m_model.fileWorkChanged();
    closeWhenDone();
}

double FileWork::csvProgress() const
{
    return m_csv ? m_csv->saving->progress() : 1.0;
}

// The progress, and its cancel.

void FileWork::startProgress(Work work)
{
    if (m_progressWork != Work::None)
        stopProgress();
    m_progressWork = work;
    m_progressStart = m_model.session().now();
    m_progressShown = false;
    m_progressAt = m_progressStart + ProgressDelayMs;
    m_model.fileWorkDeadlineChanged();
}

void FileWork::stopProgress()
{
    if (m_progressShown)
        m_platform.closeProgress();
    m_progressWork = Work::None;
    m_progressShown = false;
    m_progressAt.reset();
    m_model.fileWorkDeadlineChanged();
}

void FileWork::advance(int64_t now)
{
    if (!m_progressAt || now < *m_progressAt)
        return;
    showProgress();
    m_progressAt = now + ProgressRefreshMs;
}

void FileWork::showProgress()
{
    double share = 1.0;
    const char *title = WindowTexts::ClosingProgress;
    switch (m_progressWork) {
    case Work::None:
        return;
    case Work::Load:
        title = WindowTexts::LoadingProgress;
        share = m_model.loadProgress();
        break;
    case Work::Csv:
        title = WindowTexts::SavingCsvProgress;
        share = csvProgress();
        break;
    case Work::Close: {
        int64_t written = 0;
        int64_t waiting = 0;
        for (const Writer &writer : m_writers) {
            const RecordingQueue::State state = writer.queue->state();
            written += state.writtenBytes;
            waiting += state.done ? 0 : state.waitingBytes;
        }
        share = written + waiting > 0 ? double(written) / double(written + waiting) : 1.0;
        break;
    }
    }
    m_platform.showProgress(title, WindowTexts::Cancel, share);
    m_progressShown = true;
}

void FileWork::cancel()
{
    if (m_model.isLoading()) {
        m_model.cancelLoading();
        endLoad();
    }
    if (m_csv)
        m_csv->saving->cancel(); // its writer's wake ends it
    if (m_closing) {
        // Given up: each file keeps what was written (a CSV file being
        // written is discarded, the old one staying), and the window closes
        // without waiting for a disk that may never answer.
        for (Writer &writer : m_writers) {
            writer.queue->abandon();
            writer.thread->leave();
        }
        m_writers.clear();
        if (m_csv) {
            m_csv->thread->leave();
            m_csv.reset();
            stopProgress();
        }
        closeWhenDone();
    }
}

void FileWork::beforeBox()
{
    if (m_progressShown) {
        m_platform.closeProgress();
        m_progressShown = false;
        if (m_progressAt)
            m_progressAt = m_model.session().now() + ProgressRefreshMs; // shown again at its next refresh
    }
}

void FileWork::fail(const std::string &message)
{
    beforeBox();
    m_platform.showError(message);
}

// The close.

bool FileWork::prepareClose()
{
    if (m_model.isLoading()) {
        m_model.cancelLoading();
        endLoad();
    }
    m_model.stopRecording(); // the last bytes go to the writer
    if (m_csv || !writersFinished()) {
        if (!m_closing) {
            m_closing = true;
            if (!m_csv)
                startProgress(Work::Close);
            m_model.fileWorkChanged();
        }
        return false;
    }
    m_closing = false;
    joinRetired();
    joinFinishedWriters();
    // A failure of the last writes is told before the window may go.
    m_model.pollRecording();
    return true;
}

void FileWork::closeWhenDone()
{
    if (!m_closing)
        return;
    if (m_csv)
        return;
    if (!writersFinished()) {
        if (m_progressWork == Work::None)
            startProgress(Work::Close);
        return;
    }
    stopProgress();
    m_closing = false;
    m_model.fileWorkChanged();
    m_model.closeReady();
}

void FileWork::finishNow()
{
    m_closing = false; // nothing is told: the caller closes
    if (m_model.isLoading()) {
        m_model.cancelLoading();
        endLoad();
    }
    m_model.stopRecording();
    if (m_csv) {
        m_csv->thread->join();
        csvWoke();
    }
    for (const Writer &writer : m_writers)
        writer.queue->waitUntilDone();
    joinFinishedWriters();
    m_model.pollRecording();
    stopProgress();
}
