// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32WindowPlatform.h"

#include "DiskFiles.h"
#include "MainWindow.h"
#include "SystemThread.h"
#include "WideText.h"
#include "Win32CsvFile.h"
#include "Win32RecordingFile.h"
#include "Win32RecordingSource.h"
#include "WindowTexts.h"

#include <algorithm>
#include <commdlg.h>
#include <utility>

namespace {

// The longest path a file dialog gives back.
constexpr DWORD DialogPathLength = 32768;

// A file dialog's filter: the kind of file with its pattern, then every
// file; each name with its pattern, as Windows shows them.
std::wstring dialogFilter(const char *kind, const char *pattern)
{
    const std::wstring kindPattern = toWide(pattern);
    const std::wstring allPattern = L"*.*";
    std::wstring filter = toWide(kind) + L" (" + kindPattern + L")" + L'\0' + kindPattern + L'\0';
    filter += toWide(WindowTexts::AllFiles) + L" (" + allPattern + L")" + L'\0' + allPattern + L'\0';
    return filter; // the string's own end is the list's second zero
}

// The core's thread over one of the system's.
class Win32WorkerThread final : public WorkerThread
{
public:
    bool start(std::function<void()> work) { return m_thread.start(std::move(work)); }
    void join() override { m_thread.join(); }
    void leave() override { m_thread.leave(); }

private:
    SystemThread m_thread;
};

}

Win32WindowPlatform::Win32WindowPlatform(MainWindow &window)
    : m_window(window)
{
}

void Win32WindowPlatform::setWindow(HWND window)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_target = window;
    if (m_target && !m_tasks.empty())
        PostMessageW(m_target, PostedTasksMessage, 0, 0); // when it fails, the next post's message runs them
}

std::shared_ptr<RecordingFile> Win32WindowPlatform::createRecordingFile(const std::string &path, std::string &error)
{
    auto file = std::make_shared<Win32RecordingFile>();
    if (!file->create(path, error))
        return nullptr;
    return file;
}

OpenedRecording Win32WindowPlatform::openRecording(const std::string &path, std::string &error)
{
    auto source = std::make_unique<Win32RecordingSource>();
    if (!source->open(path, error)) {
        OpenedRecording none;
        none.missing = source->missing();
        return none;
    }
    const int64_t size = source->size();
    return {std::move(source), size};
}

std::unique_ptr<CsvFile> Win32WindowPlatform::createCsvFile(const std::string &path, std::string &error)
{
    auto file = std::make_unique<Win32CsvFile>();
    if (!file->create(path, error))
        return nullptr;
    return file;
}

std::unique_ptr<WorkerThread> Win32WindowPlatform::startThread(std::function<void()> work, std::string &error)
{
    auto thread = std::make_unique<Win32WorkerThread>();
    if (!thread->start(std::move(work))) {
        error = systemMessage(GetLastError());
        return nullptr;
    }
    return thread;
}

// One message runs every task that waits, so that a message that could not
// be posted (a full queue) is made up for by the next.
void Win32WindowPlatform::post(std::function<void()> task)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (m_target)
        PostMessageW(m_target, PostedTasksMessage, 0, 0); // when it fails, the next post's message runs this task
}

void Win32WindowPlatform::runPosted()
{
    std::deque<std::function<void()>> tasks;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
    }
    // A task posted by one of these waits for a message of its own.
    for (std::function<void()> &task : tasks)
        task();
}

// The system's dialog, offering the suggested name in a dialog to save; the
// path chosen, or empty when the user cancelled (or the dialog failed: the
// command just does not happen).
std::string Win32WindowPlatform::askForFile(const FileDialog &request)
{
    std::wstring path(DialogPathLength, L'\0');
    const std::wstring name = toWide(request.suggestedName);
    if (name.size() < path.size())
        std::copy(name.begin(), name.end(), path.begin());
    const std::wstring filter = dialogFilter(request.files, request.pattern);
    const std::wstring title = toWide(request.title);
    const std::wstring defaultExtension = toWide(request.extension + (request.extension[0] == '.' ? 1 : 0));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_window.handle();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = DialogPathLength;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY
        | (request.saving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = request.saving ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen)
        return {};
    path.resize(wcsnlen(path.c_str(), path.size()));
    return toUtf8(path);
}

CalendarTime Win32WindowPlatform::localTime() const
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// The work goes on without the window when it cannot be shown.
void Win32WindowPlatform::showProgress(const char *title, const char *cancelText, double share)
{
    if (!m_progress.handle()
        && !m_progress.show(m_window.handle(), toWide(title), toWide(cancelText), m_window.font(), m_window.dpi(),
                            [this] { m_window.model().fileWork().cancel(); }))
        return;
    m_progress.setProgress(share);
}

void Win32WindowPlatform::closeProgress()
{
    m_progress.close();
}

void Win32WindowPlatform::showError(const std::string &message)
{
    m_window.showError(message);
}
