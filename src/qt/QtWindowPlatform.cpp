// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtWindowPlatform.h"

#include "ErrorBox.h"
#include "PosixCsvFile.h"
#include "PosixRecordingFile.h"
#include "PosixRecordingSource.h"
#include "WindowTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <system_error>
#include <thread>

namespace {

// A thread of the standard library's.
class StandardThread : public WorkerThread
{
public:
    explicit StandardThread(std::thread thread)
        : m_thread(std::move(thread))
    {
    }
    // Destroying a std::thread that is still joinable ends the program, so the destructor waits
    // for the work unless leave() has let it go.
    ~StandardThread() override { join(); }
    void join() override
    {
        // Joining a thread already joined or detached would throw; the check lets join() be called
        // again, as the destructor does.
        if (m_thread.joinable())
            m_thread.join();
    }
    // Lets the work run on by itself: after this the thread is no longer joinable, so neither
    // join() nor the destructor waits for it.
    void leave() override
    {
        if (m_thread.joinable())
            m_thread.detach();
    }

private:
    std::thread m_thread;
};

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A file dialog's filter: the files of pattern, or every file.
QString fileFilter(const char *files, const char *pattern)
{
    // One arg() call fills all three places together, so a percent sign followed by a digit in a
    // text is not taken for a place. A pattern of *.txt gives "files (*.txt)", then the entry for
    // every file.
    return QStringLiteral("%1 (%2);;%3 (*)").arg(text(files), text(pattern), text(WindowTexts::AllFiles));
}

// The progress over the window is drawn in this many steps.
constexpr int ProgressSteps = 1000;
}

QtWindowPlatform::QtWindowPlatform(QObject *parent)
    : QObject(parent)
{
}

// m_progress is a QPointer: if the window went first and took the dialog with it, it is null here
// and nothing is deleted twice.
QtWindowPlatform::~QtWindowPlatform()
{
    // A progress over a window goes with the window; one over none, here.
    const std::unique_ptr<QProgressDialog> orphan(m_progress && !m_progress->parentWidget() ? m_progress.data() : nullptr);
}

QProgressDialog *QtWindowPlatform::progress() const
{
    return m_progress;
}

void QtWindowPlatform::setWindow(QWidget *window)
{
    m_window = window;
}

std::shared_ptr<RecordingFile> QtWindowPlatform::createRecordingFile(const std::string &path, std::string &error)
{
    auto file = std::make_shared<PosixRecordingFile>();
    if (!file->open(path, error))
        return nullptr;
    return file;
}

OpenedRecording QtWindowPlatform::openRecording(const std::string &path, std::string &error)
{
    auto source = std::make_unique<PosixRecordingSource>();
    if (!source->open(path, error)) {
        OpenedRecording none;
        // Asked while source still lives; it tells the caller whether the file was missing or
        // failed to open in another way.
        none.missing = source->missing();
        return none;
    }
    // Taken before the move: a braced list is evaluated from left to right, so source would
    // already be empty when the size was asked for.
    const int64_t size = source->size();
    return {std::move(source), size};
}

std::unique_ptr<CsvFile> QtWindowPlatform::createCsvFile(const std::string &path, std::string &error)
{
    auto file = std::make_unique<PosixCsvFile>();
    if (!file->open(path, error))
        return nullptr;
    return file;
}

std::unique_ptr<WorkerThread> QtWindowPlatform::startThread(std::function<void()> work, std::string &error)
{
    // The standard library tells a thread it could not make by an
    // exception: the one place it is caught.
    try {
        // Only a failure to start is caught here. An exception leaving work is raised on the new
        // thread, where it would end the program.
        return std::make_unique<StandardThread>(std::thread(std::move(work)));
    } catch (const std::system_error &failure) {
        error = failure.code().message();
    } catch (const std::bad_alloc &) {
        error = std::make_error_code(std::errc::not_enough_memory).message();
    }
    return nullptr;
}

// Never runs task inside the call, even from the window's own thread. Tasks still queued when this
// object is destroyed are dropped.
void QtWindowPlatform::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

QString QtWindowPlatform::startFolder() const
{
    QString folder = m_lastFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Also catches a last chosen folder that has been removed since.
    if (!QDir(folder).exists())
        folder = QDir::homePath(); // a user without a documents folder
    return folder;
}

std::string QtWindowPlatform::askForFile(const FileDialog &dialog)
{
    const QString filter = fileFilter(dialog.files, dialog.pattern);
    const QString path = dialog.saving
        ? QFileDialog::getSaveFileName(m_window, text(dialog.title),
                                       QDir(startFolder()).filePath(QString::fromStdString(dialog.suggestedName)), filter)
        : QFileDialog::getOpenFileName(m_window, text(dialog.title), startFolder(), filter);
    // An empty path means the user cancelled; the folder remembered before stays.
    if (path.isEmpty())
        return {};
    m_lastFolder = QFileInfo(path).absolutePath();
    return path.toStdString();
}

CalendarTime QtWindowPlatform::localTime() const
{
    const QDateTime time = QDateTime::currentDateTime();
    return {time.date().year(), time.date().month(), time.date().day(),
            time.time().hour(), time.time().minute(), time.time().second()};
}

// Makes the dialog at the first call and only updates it afterwards, until closeProgress(). A
// share of 0.25 becomes step 250 of 1000; fractions of a step are cut off, so 0.9996 shows as 999.
void QtWindowPlatform::showProgress(const char *title, const char *cancelText, double share)
{
    if (!m_progress) {
        // Over the window, which it keeps from the user's input meanwhile.
        m_progress = new QProgressDialog(m_window);
        m_progress->setObjectName(QStringLiteral("progress"));
        m_progress->setWindowTitle(text(WindowTexts::ProgramName));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setRange(0, ProgressSteps);
        m_progress->setMinimumDuration(0); // the work has waited already
        // Otherwise reaching the last step would reset and hide the dialog; it is to stay until
        // closeProgress().
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        connect(m_progress, &QProgressDialog::canceled, this, &QtWindowPlatform::progressCancelled);
    }
    m_progress->setLabelText(text(title));
    m_progress->setCancelButtonText(text(cancelText));
    m_progress->setValue(int(share * ProgressSteps));
    m_progress->show();
}

void QtWindowPlatform::closeProgress()
{
    if (m_progress) {
        m_progress->hide();
        // Deleted from the event loop, as this may be called from a slot of the dialog's own
        // canceled signal.
        m_progress->deleteLater();
        // The dialog lives on until the event loop deletes it, so the pointer is cleared by hand;
        // the next showProgress() then makes a new one.
        m_progress.clear();
    }
}

// The text is copied into the queued call, since message may be gone by the time the box is shown.
void QtWindowPlatform::showError(const std::string &message)
{
    // Once what is being handled has returned, so that nothing waits for
    // the box inside it.
    QMetaObject::invokeMethod(this, [message = QString::fromStdString(message)] { ErrorBox::show(message); },
                              Qt::QueuedConnection);
}
