// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionDriver.h"

#include "CsvSaving.h"
#include "PosixCsvFile.h"
#include "PosixRecordingFile.h"
#include "QtSerialDevice.h"
#include "Recorder.h"
#include "WindowTexts.h"

// Turns what the model tells into the driver's signals and timer.
class SessionDriver::Observer : public WindowModelObserver
{
public:
    explicit Observer(SessionDriver &driver)
        : m_driver(driver)
    {
    }

    void linkChanged() override { emit m_driver.linkStateChanged(m_driver.isLinkOpen()); }
    void historyChanged() override { emit m_driver.redrawDue(); }
    void pointsChanged() override { emit m_driver.pointsChanged(); }
    void frozenChanged() override { emit m_driver.frozenChanged(m_driver.isFrozen()); }
    void menuChanged() override { emit m_driver.menuChanged(); }
    void linkFailed(const std::string &message) override { emit m_driver.linkFailed(QString::fromStdString(message)); }
    void deadlineChanged() override { m_driver.setTimer(m_driver.session().timeToDeadline()); }
    void recordingChanged() override { emit m_driver.recordingChanged(); }
    void recordingStopped(const std::string &message) override { emit m_driver.fileFailed(QString::fromStdString(message)); }
    void memoryShort(const std::string &message) override { emit m_driver.memoryShort(QString::fromStdString(message)); }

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
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &SessionDriver::loadNextChunk);
    m_model = std::make_unique<WindowModel>(
        Session::Environment{*m_device, m_files, environment.settingsPath.toStdString(),
                             std::move(environment.listPorts),
                             [this] { return int64_t(m_clock.elapsed()); }},
        *m_observer);
}

SessionDriver::~SessionDriver()
{
    cancelSavingCsv();
    finishSavingCsv();
    // The model hands the last bytes of a recording to its writer; each
    // writer then finishes its file.
    m_model.reset();
    for (Writer &writer : m_writers)
        writer.thread.join();
}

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

void SessionDriver::setTimer(std::optional<int64_t> delay)
{
    if (delay)
        m_timer.start(int(*delay));
    else
        m_timer.stop();
}

void SessionDriver::advance()
{
    setTimer(m_model->session().advance());
}

bool SessionDriver::startRecording(const QString &path)
{
    auto file = std::make_shared<PosixRecordingFile>();
    std::string reason;
    if (!file->open(path.toStdString(), reason)) {
        m_errorString = QString::fromStdString(WindowTexts::recordingStartFailedText(path.toStdString(), reason));
        return false;
    }
    // The writer's wake only asks this thread to look; the driver outlives
    // every writer.
    auto queue = std::make_shared<RecordingQueue>(RecordingQueue::DefaultLimitBytes, [this] {
        QMetaObject::invokeMethod(this, &SessionDriver::pollRecording, Qt::QueuedConnection);
    });
    m_writers.push_back({queue, std::thread([queue, file] { queue->run(*file); })});
    m_model->startRecording(path.toStdString(), queue);
    return true;
}

void SessionDriver::stopRecording()
{
    m_model->stopRecording();
}

void SessionDriver::pollRecording()
{
    m_model->pollRecording();
    // The writers whose files are finished are done, or about to be.
    for (auto writer = m_writers.begin(); writer != m_writers.end();) {
        if (writer->queue->state().done) {
            writer->thread.join();
            writer = m_writers.erase(writer);
        } else {
            ++writer;
        }
    }
}

void SessionDriver::finishRecordings()
{
    m_model->finishRecordings();
    for (Writer &writer : m_writers)
        writer.thread.join();
    m_writers.clear();
}

bool SessionDriver::openRecording(const QString &path)
{
    auto recording = std::make_unique<PosixRecordingSource>();
    std::string reason;
    if (!recording->open(path.toStdString(), reason)) {
        m_errorString = QString::fromStdString(WindowTexts::openRecordingFailedText(path.toStdString(), reason));
        return false;
    }
    cancelLoading();
    if (!m_model->openRecording(*recording, recording->size()))
        return result(false);
    m_recording = std::move(recording);
    m_recordingPath = path;
    m_loadTimer.start(0);
    emit loadingChanged();
    return true;
}

void SessionDriver::loadNextChunk()
{
    const bool more = m_model->loadStep();
    if (!more) {
        m_recording.reset();
        if (!m_model->loadError().empty())
            emit fileFailed(QString::fromStdString(
                WindowTexts::openRecordingFailedText(m_recordingPath.toStdString(), m_model->loadError())));
    }
    emit loadingChanged();
    // Only now: the progress shown may run the event loop, which must not
    // load the next chunk inside this one.
    if (more && m_model->isLoading())
        m_loadTimer.start(0);
}

void SessionDriver::cancelLoading()
{
    if (!m_model->isLoading())
        return;
    m_loadTimer.stop();
    m_model->cancelLoading();
    m_recording.reset();
    emit loadingChanged();
}

bool SessionDriver::startSavingCsv(const QString &path)
{
    auto file = std::make_unique<PosixCsvFile>();
    std::string reason;
    if (!file->open(path.toStdString(), reason)) {
        m_errorString = QString::fromStdString(WindowTexts::saveCsvFailedText(path.toStdString(), reason));
        return false;
    }
    m_csvPath = path;
    // The wake of a saving that finishSavingCsv() ended already finds
    // another number, or none.
    const unsigned number = ++m_csvNumber;
    m_csvSaving = m_model->saveCsv(std::move(file), [this, number] {
        QMetaObject::invokeMethod(this, [this, number] {
            if (number == m_csvNumber)
                finishSavingCsv();
        }, Qt::QueuedConnection);
    });
    m_csvWriter = std::thread([saving = m_csvSaving.get()] { saving->run(); });
    return true;
}

double SessionDriver::csvProgress() const
{
    return m_csvSaving ? m_csvSaving->progress() : 1.0;
}

void SessionDriver::cancelSavingCsv()
{
    if (m_csvSaving)
        m_csvSaving->cancel();
}

void SessionDriver::finishSavingCsv()
{
    if (!m_csvSaving)
        return;
    m_csvWriter.join();
    const std::unique_ptr<CsvSaving> saving = std::move(m_csvSaving);
    if (saving->result() == CsvSaving::Result::Failed)
        emit fileFailed(QString::fromStdString(WindowTexts::saveCsvFailedText(m_csvPath.toStdString(), saving->error())));
    emit csvSavingChanged();
}
