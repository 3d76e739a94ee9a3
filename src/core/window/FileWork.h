// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CsvSaving.h"
#include "Recorder.h"
#include "RecordingReader.h"
#include "WindowPlatform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WindowModel;

// The window's work with files, for every front-end alike: recording what
// arrives, opening a recording (from its dialog or a file dropped on the
// window), saving the samples in view as CSV, the progress of a long load
// or save, and what the window's close does to each. The platform supplies
// files, threads, dialogs and boxes (WindowPlatform); the rules are here.
//
// - One load or CSV save at a time: while one runs, "Otevrit zaznam..." and
//   "Ulozit CSV..." are greyed, and a request for either (a drop, a
//   shortcut) is ignored. A recording goes on through both.
// - The window's thread never waits on a disk: a recording is written, a
//   recording read and a CSV file written each on a thread of its own,
//   behind a bounded queue; what they have to say comes back as a task
//   posted to the window's thread.
// - A load or a save that runs ProgressDelayMs shows its progress, with a
//   cancel: a cancelled load leaves the history empty, a cancelled save the
//   old file as it was. A failure closes the progress before its box shows.
// - The close: a load is cancelled and a recording stopped (its last
//   bytes go to its writer); a CSV save under way finishes, and every
//   writer finishes its file, the window waiting for them with its progress
//   shown, and its cancel giving up: the CSV file stays as it was, each
//   recording keeps what was written, and the window closes.
//
// Time is the session's clock; the progress is due at the deadline that
// nextDeadline() gives, which the window's model adds to the session's.
class FileWork
{
public:
    static constexpr int64_t ProgressDelayMs = 500;
    static constexpr int64_t ProgressRefreshMs = 100;

    FileWork(WindowModel &model, WindowPlatform &platform);
    // Cancels a load or a save, and waits for the threads that read or
    // write (a recording's writer finishes its file first).
    ~FileWork();
    FileWork(const FileWork &) = delete;
    FileWork &operator=(const FileWork &) = delete;

    // The commands of the chart's menu, after their dialogs; false when the
    // command did not happen (cancelled, refused, or failed: its box says
    // why).
    bool chooseRecordingFile();
    bool chooseRecordingToOpen();
    bool chooseCsvFile();
    // What the dialogs lead to, and a file dropped on the window.
    bool startRecording(const std::string &path);
    bool openRecording(const std::string &path);
    bool saveCsv(const std::string &path);

    bool isSavingCsv() const { return m_csv != nullptr; }
    // A load or a CSV save runs: the other is refused.
    bool isBusy() const;
    bool isClosing() const { return m_closing; }
    // The progress box's cancel.
    void cancel();

    // The window's close: false while it must wait (closeReady() comes
    // when it may close); true once nothing is left to wait for.
    bool prepareClose();
    // The close with no one to answer a box (a termination signal, the
    // end of the session): waits for every writer and the CSV save.
    void finishNow();

    // When the progress is next due; none while nothing is.
    std::optional<int64_t> nextDeadline() const { return m_progressAt; }
    void advance(int64_t now);

    // The share of the load or save done, 0 to 1.
    double csvProgress() const;

    // The model's load ended, whoever ended it (live input cancels it).
    void loadEnded() { endLoad(); }

    // What a recording stopped by itself does first: the progress closes
    // before the box.
    void beforeBox();

private:
    struct Writer
    {
        std::shared_ptr<RecordingQueue> queue;
        std::unique_ptr<WorkerThread> thread;
    };
    struct Load
    {
        std::shared_ptr<RecordingReader> reader;
        std::unique_ptr<WorkerThread> thread;
        std::string path;
        // The times file beside it: taken with the first chunk; why it is
        // not used, told once the recording is open.
        bool timesTaken = false;
        std::string timesFailure;
    };
    struct Csv
    {
        std::shared_ptr<CsvSaving> saving; // its thread's too: it may be left to end alone
        std::unique_ptr<WorkerThread> thread;
        std::string path;
    };
    enum class Work { None, Load, Csv, Close };
    struct Poster;

    // A task for the window's thread from any thread, dropped once this is
    // gone.
    std::function<void()> wake(void (FileWork::*handler)());
    void recordingWoke();
    void readerWoke();
    void csvWoke();

    void endLoad();
    void retire(Load &load);
    void joinRetired();
    void fail(const std::string &message);
    bool writersFinished() const;
    void joinFinishedWriters();

    void startProgress(Work work);
    void stopProgress();
    void showProgress();
    void closeWhenDone();

    WindowModel &m_model;
    WindowPlatform &m_platform;
    std::shared_ptr<FileWork *> m_self; // what a posted task finds, while this lives
    std::shared_ptr<Poster> m_poster;
    std::vector<Writer> m_writers;
    std::unique_ptr<Load> m_load;
    std::vector<Load> m_retired; // cancelled readers, joined once they returned
    std::unique_ptr<Csv> m_csv;
    bool m_closing = false;
    Work m_progressWork = Work::None;
    int64_t m_progressStart = 0;
    bool m_progressShown = false;
    std::optional<int64_t> m_progressAt;
};
