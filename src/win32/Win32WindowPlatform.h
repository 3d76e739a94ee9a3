// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgressWindow.h"
#include "WindowPlatform.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <windows.h>

class MainWindow;

// What the main window's workflows (FileWork) run on, on Windows: its
// files, the system's threads, the window's message loop, the file dialogs,
// the progress window and the error box. It outlives the window's model.
class Win32WindowPlatform final : public WindowPlatform
{
public:
    // Posted to the window, which hands it to runPosted().
    static constexpr UINT PostedTasksMessage = WM_APP; // the window's own come after it

    explicit Win32WindowPlatform(MainWindow &window);
    Win32WindowPlatform(const Win32WindowPlatform &) = delete;
    Win32WindowPlatform &operator=(const Win32WindowPlatform &) = delete;

    // The window that posted tasks reach, from its first message to its
    // last; none before and after (tasks posted then wait).
    void setWindow(HWND window);
    // The window's PostedTasksMessage: runs the tasks posted so far.
    void runPosted();

    // The progress window while it shows; null otherwise.
    HWND progressWindow() const { return m_progress.handle(); }
    // The progress window's keys, for the message loop.
    bool translateKeys(MSG &message) { return m_progress.translateKeys(message); }

    std::shared_ptr<RecordingFile> createRecordingFile(const std::string &path, std::string &error) override;
    OpenedRecording openRecording(const std::string &path, std::string &error) override;
    std::unique_ptr<CsvFile> createCsvFile(const std::string &path, std::string &error) override;
    std::unique_ptr<WorkerThread> startThread(std::function<void()> work, std::string &error) override;
    void post(std::function<void()> task) override;
    std::string askForFile(const FileDialog &dialog) override;
    CalendarTime localTime() const override;
    void showProgress(const char *title, const char *cancelText, double share) override;
    void closeProgress() override;
    void showError(const std::string &message) override;

private:
    MainWindow &m_window;
    ProgressWindow m_progress;
    // What another thread may touch: the tasks and the window they go to.
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    HWND m_target = nullptr;
};
