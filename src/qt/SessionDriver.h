// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "ListedPort.h"
#include "PosixFileStore.h"
#include "PosixRecordingSource.h"
#include "SampleHistory.h"
#include "SerialDevice.h"
#include "WindowModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CsvSaving;
class RecordingQueue;

// The window's model and its session in the Qt event loop: it keeps the
// session's deadline with one timer and says what the model tells as
// signals. The window is its view.
//
// An operation that fails returns false, and errorString() says why; a link
// that fails by itself says so through linkFailed(), and a recording, a
// load or a CSV file that fails on its way through fileFailed().
//
// It also runs the files of the session: the writer threads of the
// recordings and of a CSV file (each joined before the driver is gone),
// and the load of a recording, a chunk at a time from the event loop.
class SessionDriver : public QObject
{
    Q_OBJECT

public:
    // What the session takes from its surroundings; tests put their own in.
    struct Environment
    {
        // The settings file.
        QString settingsPath;
        // The serial device of the link; empty: the system's serial port.
        std::unique_ptr<SerialDevice> device;
        // Lists the serial ports (PortList::list); empty: none.
        std::function<std::vector<ListedPort>()> listPorts;
    };

    // Reads the port and speed from the settings file; the link stays closed.
    explicit SessionDriver(Environment environment, QObject *parent = nullptr);
    ~SessionDriver() override;

    // What the window shows.
    const WindowModel &model() const { return *m_model; }
    // The view of the kept history the chart shows and moves.
    HistoryView &historyView() { return m_model->historyView(); }

    const SampleHistory &history() const { return session().history(); }
    QString port() const { return QString::fromStdString(session().port()); }
    BaudRate baudRate() const { return session().baudRate(); }
    bool isLinkOpen() const { return session().isLinkOpen(); }
    bool isTestSignalRunning() const { return session().isTestSignalRunning(); }
    // The serial ports the user may pick from.
    std::vector<ListedPort> ports() const { return session().ports(); }

    // The session's operations (see Session).
    bool toggleLink();
    bool choosePort(const QString &port);
    bool chooseBaudRate(BaudRate rate);
    bool closeLinkAndSaveSettings();
    bool setTestSignalRunning(bool running);
    bool feedTestSample();

    // The window's (see WindowModel).
    void setFrozen(bool frozen) { m_model->setFrozen(frozen); }
    bool isFrozen() const { return m_model->isFrozen(); }
    void setChartZoomed(bool zoomed) { m_model->setChartZoomed(zoomed); }

    // Recording (see WindowModel): into the file at path, created or
    // emptied; false when it cannot be written. The stop hands the last
    // bytes to the writer, which finishes the file on its own.
    bool startRecording(const QString &path);
    void stopRecording();
    bool isRecording() const { return m_model->isRecording(); }
    // Stops the recording and waits until every file recorded is finished
    // (a failure of the last writes comes through fileFailed() first).
    void finishRecordings();

    // Opens the recording at path and starts its load, which the event loop
    // then runs (loadingChanged() after every chunk); false, and nothing
    // loads, when the file cannot be opened or the link's close failed.
    bool openRecording(const QString &path);
    bool isLoading() const { return m_model->isLoading(); }
    double loadProgress() const { return m_model->loadProgress(); }
    // The history stays empty.
    void cancelLoading();

    // Writes the samples in view into a CSV file at path, on a thread of its
    // own (csvSavingChanged() when it ends); false when the file cannot be
    // made. One at a time: not while isSavingCsv().
    bool startSavingCsv(const QString &path);
    bool isSavingCsv() const { return m_csvSaving != nullptr; }
    double csvProgress() const;
    // The file at path stays as it was.
    void cancelSavingCsv();
    // Waits until the CSV file being written is done.
    void finishSavingCsv();

    QString errorString() const { return m_errorString; }

signals:
    // The link opened (its modem lines set) or closed.
    void linkStateChanged(bool open);
    // The history took in new samples, shown or not.
    void redrawDue();
    // The traces and range labels are to be drawn now (never while frozen).
    void pointsChanged();
    // The picture was frozen or released.
    void frozenChanged(bool frozen);
    // An entry of the chart's menu changed.
    void menuChanged();
    // The open link failed by itself and was closed; message says why.
    void linkFailed(const QString &message);
    // A recording started or stopped, or its size changed.
    void recordingChanged();
    // A recording stopped by itself, a load failed, or a CSV file could not
    // be written; message says why.
    void fileFailed(const QString &message);
    // The history ran short of memory and keeps less from now on (once a
    // history); message says how much.
    void memoryShort(const QString &message);
    // A chunk of the recording was loaded, or the load ended.
    void loadingChanged();
    // A CSV file was written, or its saving failed or was cancelled.
    void csvSavingChanged();

private:
    class Observer;

    const Session &session() const { return m_model->session(); }
    bool result(bool succeeded);
    void setTimer(std::optional<int64_t> delay);
    void advance();
    void pollRecording();
    void loadNextChunk();

    PosixFileStore m_files;
    std::unique_ptr<SerialDevice> m_device;
    QElapsedTimer m_clock;
    QTimer m_timer; // at the session's deadline
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<PosixRecordingSource> m_recording; // of the load; outlives it
    QString m_recordingPath;
    std::unique_ptr<WindowModel> m_model; // gone before its device
    QTimer m_loadTimer; // the next chunk of the load
    // The writers of the recordings whose files are not finished.
    struct Writer
    {
        std::shared_ptr<RecordingQueue> queue;
        std::thread thread;
    };
    std::vector<Writer> m_writers;
    std::unique_ptr<CsvSaving> m_csvSaving;
    std::thread m_csvWriter;
    unsigned m_csvNumber = 0; // of the last saving started
    QString m_csvPath;
    QString m_errorString;
};
