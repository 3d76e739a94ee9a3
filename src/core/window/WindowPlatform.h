// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CsvSaving.h"
#include "Recorder.h"
#include "RecordingLoader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A thread of the platform's running one piece of work.
class WorkerThread
{
public:
    // Waits until the work has returned, unless the thread was left.
    virtual ~WorkerThread() = default;
    // Waits until the work has returned; at once when it has.
    virtual void join() = 0;
    // Lets the thread go on alone, never to be waited for: its work owns
    // everything it touches (the window's close when the user gives up on a
    // disk that does not answer).
    virtual void leave() = 0;
};

// A recording file opened for reading, with its length when it was opened;
// when it could not be opened, whether that is because nothing is at the
// path.
struct OpenedRecording
{
    std::unique_ptr<RecordingSource> source;
    int64_t size = 0;
    bool missing = false;
};

// A file dialog of the platform's: its title, the kind of file with its
// pattern ("*.bin"), and for a dialog that saves, the name offered.
struct FileDialog
{
    bool saving;
    const char *title;
    const char *files;
    const char *pattern;
    const char *extension;
    std::string suggestedName;
};

// Local time, as the platform reads it, for the names a dialog offers.
struct CalendarTime
{
    int year, month, day, hour, minute, second;
};

// What a front-end supplies to the window's workflows (FileWork): files,
// threads, the window's thread, its dialogs and its boxes. Every member but
// post() is called on the window's thread. Paths and texts are UTF-8.
class WindowPlatform
{
public:
    // The file of a new recording, created or emptied; null, error saying
    // why, when it cannot be written.
    virtual std::shared_ptr<RecordingFile> createRecordingFile(const std::string &path, std::string &error) = 0;
    // A recording to read (or the times file beside one); source null,
    // error saying why, when it cannot be read or is no regular file.
    virtual OpenedRecording openRecording(const std::string &path, std::string &error) = 0;
    // The new CSV file that replaces the one at path once whole; null,
    // error saying why, when it cannot be made.
    virtual std::unique_ptr<CsvFile> createCsvFile(const std::string &path, std::string &error) = 0;

    // Runs work on a thread of its own; null, error saying why, when no
    // thread could be made (work is not run then).
    virtual std::unique_ptr<WorkerThread> startThread(std::function<void()> work, std::string &error) = 0;
    // From any thread: runs task on the window's thread soon, from its
    // event loop, never inside the caller.
    virtual void post(std::function<void()> task) = 0;

    // Asks for a file with the platform's dialog: the path chosen, or empty
    // when the user cancelled (or the dialog failed: then nothing happens).
    virtual std::string askForFile(const FileDialog &dialog) = 0;
    virtual CalendarTime localTime() const = 0;

    // Shows the progress of a long piece of work over the window, which it
    // keeps from the user's input meanwhile, or updates it: title, share
    // done from 0 to 1; its cancel button calls FileWork::cancel(). The
    // work goes on without it when it cannot be shown.
    virtual void showProgress(const char *title, const char *cancelText, double share) = 0;
    virtual void closeProgress() = 0;
    // Shows message in the error box, once what is being handled now has
    // returned.
    virtual void showError(const std::string &message) = 0;

protected:
    ~WindowPlatform() = default;
};
