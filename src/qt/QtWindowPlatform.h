// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowPlatform.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// What the window's work with files (FileWork) takes from Qt and the
// system: the files of src/posix, threads of the standard library, tasks
// queued to the window's thread, Qt's file dialogs (starting in the folder
// last chosen), a progress dialog and the error box.
class QtWindowPlatform : public QObject, public WindowPlatform
{
    Q_OBJECT

public:
    explicit QtWindowPlatform(QObject *parent = nullptr);
    ~QtWindowPlatform() override;

    // The window the dialogs and the progress stand over; until it is set,
    // over none.
    void setWindow(QWidget *window);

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

    // The progress shown, or null.
    QProgressDialog *progress() const;

signals:
    // The user cancelled the progress shown.
    void progressCancelled();

private:
    // Where a file dialog starts: the folder last chosen, or the user's
    // documents (or home, without one).
    QString startFolder() const;

    QPointer<QWidget> m_window;
    QPointer<QProgressDialog> m_progress;
    QString m_lastFolder; // of the last file chosen
};
