// SPDX-License-Identifier: GPL-3.0-or-later
// What arrives kept in files, from the window: a recording of the bytes, a
// recording opened again, the samples saved as CSV; on real files, a real
// pseudo-terminal, and a small disk that fills up. The batching, the loader
// and the CSV text are the core's, tested there.
#include "PseudoTerminal.h"
#include "RecordingCheck.h"
#include "SmallDisk.h"
#include "TimesFile.h"
#include "WindowFixture.h"
#include "WindowTexts.h"
#include "WindowLayout.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <functional>
#include <utility>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Bytes of both channels, every value among them.
QByteArray mixedBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = char((i * 97 + i / 256) & 0xFF);
    return bytes;
}

// The history that bytes make from the start, as the core takes them in.
std::unique_ptr<SampleHistory> historyOf(const QByteArray &bytes)
{
    auto history = std::make_unique<SampleHistory>();
    for (const char byte : bytes)
        history->addSample(int32_t(uint8_t(byte)));
    return history;
}

// The first count bytes of the test signal.
QByteArray testBytes(int64_t count)
{
    TestSignal signal;
    QByteArray bytes;
    for (int64_t i = 0; i < count; ++i)
        bytes.append(char(signal.nextByte()));
    return bytes;
}

int64_t samplesIn(const SampleHistory &history)
{
    return history.ring(1).count() + history.ring(2).count();
}

void pressKeys(QWidget *window, const QKeySequence &keys)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : window, keys);
}

// Answers the next file dialog the window opens, as a user who picks path
// does; keeps what the dialog offered.
class FileDialogAnswer
{
public:
    // whenOpen runs once the dialog is open; it is answered once until holds.
    explicit FileDialogAnswer(QString path, std::function<void()> whenOpen = {}, std::function<bool()> until = {})
        : m_path(std::move(path)), m_whenOpen(std::move(whenOpen)), m_until(std::move(until))
    {
        QObject::connect(&m_look, &QTimer::timeout, [this] { answer(); });
        m_look.start(10);
    }

    QString title;
    QStringList filters;
    QString offered; // the file it offered first
    bool answered = false;

private:
    void answer()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (m_whenOpen)
            std::exchange(m_whenOpen, {})();
        if (m_until && !m_until())
            return;
        m_look.stop();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        offered = dialog->selectedFiles().value(0);
        // Typed in, as a user does: the dialog takes a whole path there.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(m_path);
        QMetaObject::invokeMethod(dialog, "accept"); // as the dialog's button does
        answered = true;
    }

    QString m_path;
    std::function<void()> m_whenOpen;
    std::function<bool()> m_until;
    QTimer m_look;
};
}

Q_DECLARE_METATYPE(WindowModel::Command)

class TestRecording : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

    QAction *menuAction(WindowModel::Command command)
    {
        const std::vector<WindowModel::MenuEntry> entries = f->session->model().menu();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].command == command)
                return f->window->actions().value(int(i));
        return nullptr;
    }

    QWidget *recordingIndicator() { return f->find<QWidget>("recordingIndicator"); }

    // Opens the link on pty.
    void openLink(PseudoTerminal &pty)
    {
        QVERIFY(pty.isOpen());
        QVERIFY(f->session->choosePort(pty.name()));
        if (!f->session->isLinkOpen())
            f->connectButton->click();
        QVERIFY(f->session->isLinkOpen());
    }

    // Sends bytes through the line in parts it takes, each waited for in
    // the history.
    void feed(PseudoTerminal &pty, const QByteArray &bytes)
    {
        constexpr int Part = 4000;
        const int64_t before = samplesIn(f->session->history());
        for (int from = 0; from < bytes.size(); from += Part) {
            QVERIFY(pty.send(bytes.mid(from, Part)));
            QTRY_COMPARE(samplesIn(f->session->history()), before + std::min<int64_t>(from + Part, bytes.size()));
        }
    }

    // The samples of the history as the window draws them and labels them.
    QStringList shown()
    {
        QStringList lines{f->oldestSampleLabel->text(), f->newestSampleLabel->text()};
        for (int trace = 0; trace < f->chart->traceCount(); ++trace) {
            QStringList points;
            for (int i = 0; i < SampleHistory::Length; ++i)
                points << QString::number(f->chart->points(trace)[i]);
            lines << points.join(QLatin1Char(','));
        }
        return lines;
    }

    // The lines of a CSV file, its header first.
    static QList<QStringList> csvRows(const QString &path)
    {
        QList<QStringList> rows;
        QByteArray content = readFile(path);
        if (!content.endsWith('\n'))
            return rows; // every line ends
        content.chop(1);
        for (const QByteArray &line : content.split('\n'))
            rows << QString::fromLatin1(line).split(QLatin1Char(';'));
        return rows;
    }

private slots:
    void init()
    {
        f = std::make_unique<WindowFixture>();
        f->start();
    }

    void cleanup()
    {
        f->window.reset();
        const QStringList shown = f->errors.shown;
        // Gone before the check: a fixture left behind would give the next
        // test's boxes to the modal box once it went.
        f.reset();
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
    }

    // Ctrl+R asks for a file and records into it every byte that enters the
    // history, exactly as it came, through a link's close and reopening;
    // the window shows that it records and where; Ctrl+R stops.
    void recordingHoldsTheBytesAsTheyCame_data()
    {
        QTest::addColumn<bool>("testSignal");
        QTest::addColumn<QString>("name");
        QTest::newRow("received") << false << "zaznam.bin";
        QTest::newRow("test signal, a long name") << true << "zaznam-z-dlouheho-mereni-na-stole-u-okna.bin";
    }

    void recordingHoldsTheBytesAsTheyCame()
    {
        QFETCH(bool, testSignal);
        QFETCH(QString, name);
        QVERIFY(!recordingIndicator()->isVisible());
        // Where the indicator shows while recording, the panel as it was.
        auto *controlPanel = f->find<QFrame>("controlPanel");
        const QRect indicatorPlace(WindowLayout::RecordingIndicator.left, WindowLayout::RecordingIndicator.top,
                                   WindowLayout::RecordingIndicator.width, WindowLayout::RecordingIndicator.height);
        const QImage panelBefore = controlPanel->grab(indicatorPlace).toImage();
        const QString path = f->dir.filePath(name);
        {
            FileDialogAnswer answer(path);
            pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_R));
            QVERIFY(answer.answered);
            QCOMPARE(answer.title, QStringLiteral("Zaznamenat do souboru"));
            QCOMPARE(answer.filters, (QStringList{"Zaznamy (*.bin)", "Vsechny soubory (*)"}));
            // in the documents folder, or at home without one
            QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (!QDir(folder).exists())
                folder = QDir::homePath();
            QVERIFY2(QRegularExpression(QStringLiteral("^%1/zaznam-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.bin$").arg(QRegularExpression::escape(folder)))
                         .match(answer.offered).hasMatch(),
                     qPrintable(answer.offered));
        }
        QVERIFY(f->session->isRecording());
        QVERIFY(recordingIndicator()->isVisible());
        QCOMPARE(f->find<QLabel>("recordingCaption")->text(), QStringLiteral("Zaznam:"));
        // the name whole, or both its ends where it is too long
        auto *fileLabel = f->find<QLabel>("recordingFileLabel");
        if (name.size() < 20) {
            QCOMPARE(fileLabel->text(), name);
        } else {
            QVERIFY2(fileLabel->text().startsWith(QStringLiteral("zaznam")) && fileLabel->text().endsWith(QStringLiteral(".bin"))
                         && fileLabel->text().contains(QChar(0x2026)),
                     qPrintable(fileLabel->text()));
            QVERIFY(fileLabel->fontMetrics().horizontalAdvance(fileLabel->text()) <= recordingIndicator()->width());
        }
        QVERIFY(recordingIndicator()->toolTip().contains(path));
        QCOMPARE(recordingIndicator()->accessibleName(), recordingIndicator()->toolTip());
        QCOMPARE(menuAction(WindowModel::Command::Record)->text(), QStringLiteral("Zastavit zaznam"));
        QVERIFY(controlPanel->grab(indicatorPlace).toImage() != panelBefore);

        QByteArray fed;
        if (testSignal) {
            f->testSignalBox->click();
            QTRY_VERIFY(samplesIn(f->session->history()) >= 3);
            f->testSignalBox->click();
            fed = testBytes(samplesIn(f->session->history()));
        } else {
            PseudoTerminal pty;
            openLink(pty);
            fed = mixedBytes(30000);
            feed(pty, fed.left(20000));
            QTRY_COMPARE(f->find<QLabel>("recordingSizeLabel")->text(), QString::fromStdString(f->session->model().recordingSizeText()));
            f->connectButton->click(); // closed and opened again: the recording goes on
            f->connectButton->click();
            feed(pty, fed.mid(20000));
            f->connectButton->click();
        }
        pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QVERIFY(!f->session->isRecording());
        QVERIFY(!recordingIndicator()->isVisible());
        QCOMPARE(menuAction(WindowModel::Command::Record)->text(), QStringLiteral("Zaznamenat..."));
        QCOMPARE(controlPanel->grab(indicatorPlace).toImage(), panelBefore);
        QTRY_COMPARE(readFile(path).size(), fed.size()); // the writer finishes the file on its own
        QVERIFY(readFile(path) == fed);
    }

    // The link's bytes keep coming while a file dialog waits for the user.
    void bytesFlowWhileADialogIsOpen()
    {
        PseudoTerminal pty;
        openLink(pty);
        const QByteArray fed = mixedBytes(3000);
        const QString path = f->dir.filePath("vzorky.csv");
        // the CSV holds the picture: answered once the bytes are drawn
        FileDialogAnswer answer(
            path, [&] { QVERIFY(pty.send(fed)); },
            [&] {
                return samplesIn(f->session->history()) == fed.size() &&
                       f->newestSampleLabel->text() == QString::number(f->session->history().sampleNumber());
            });
        pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QVERIFY(answer.answered);
        QCOMPARE(samplesIn(f->session->history()), int64_t(fed.size()));
        QTRY_VERIFY(!f->session->isSavingCsv());
        QCOMPARE(csvRows(path).size(), 1 + SampleHistory::Length);
    }

    // A disk that fills up stops the recording with one box naming the file
    // and the reason, as soon as the writer fails, with no more bytes on the
    // way; the file holds what fitted, a prefix of what came; the link and
    // the history go on with every byte.
    void fullDiskStopsOnlyTheRecording()
    {
        const QString disk = f->dir.filePath("disk");
        const SmallDisk small(disk);
        if (!small.isMounted())
            QSKIP("needs root, to mount a small file system that can be filled");
        writeFile(disk + "/filler", QByteArray(60 << 10, 'x')); // a page of the disk is left
        const QString path = disk + "/zaznam.bin";
        f->window->startRecording(path);
        QVERIFY(f->session->isRecording());
        PseudoTerminal pty;
        openLink(pty);
        const QByteArray fed = mixedBytes(30000);
        feed(pty, fed.left(10000));
        QTRY_VERIFY(!f->session->isRecording());
        QCOMPARE(f->errors.shown.size(), 1);
        QVERIFY2(f->errors.shown[0].contains(path) && f->errors.shown[0].contains(reason(ENOSPC)), qPrintable(f->errors.shown[0]));
        f->errors.shown.clear();
        QVERIFY(!recordingIndicator()->isVisible());
        QCOMPARE(menuAction(WindowModel::Command::Record)->text(), QStringLiteral("Zaznamenat..."));

        feed(pty, fed.mid(10000)); // the link goes on, and tells no more
        QSignalSpy redraws(f->session.get(), &SessionDriver::pointsChanged);
        QVERIFY(redraws.wait());
        QCOMPARE(f->errors.shown, QStringList());
        const QByteArray kept = readFile(path);
        QVERIFY(kept.size() > 0 && kept.size() < 10000);
        QVERIFY(kept == fed.left(kept.size()));
        QVERIFY(f->session->isLinkOpen());
        QCOMPARE(historyDifference(f->session->history(), *historyOf(fed)), std::string());
        f->connectButton->click();
    }

    // Beside a recording its times file: its marks give every byte a time
    // that never goes back, the first at the start, the last at the end;
    // opened again, the samples have the times they had when they came
    // (but for the first read's: the file knows only that its bytes came
    // after the recording began).
    void recordingKeepsItsTimesBesideIt()
    {
        const QString path = f->dir.filePath("zaznam.bin");
        f->window->startRecording(path);
        QVERIFY(f->session->isRecording());
        PseudoTerminal pty;
        openLink(pty);
        const QByteArray fed = mixedBytes(12000);
        const int64_t before = samplesIn(f->session->history());
        for (int part = 0; part < 3; ++part) {
            feed(pty, fed.mid(part * 4000, 4000));
            // The part read whole first; then the line is quiet for longer
            // than the 50 ms that make a quiet spell, the very thing under
            // test, which no event marks: the steady clock has to move on.
            QTRY_COMPARE(samplesIn(f->session->history()), before + (part + 1) * 4000);
            QTest::qWait(300);
        }
        f->connectButton->click();
        const std::unique_ptr<SampleTimes> live = std::make_unique<SampleTimes>(f->session->history().times());
        pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QVERIFY(!f->session->isRecording());
        QTRY_COMPARE(readFile(path).size(), fed.size());
        TimesFile::Contents contents;
        std::string error;
        QTRY_VERIFY(TimesFile::parse(readFile(TimesFile::pathFor(path.toStdString()).c_str()).toStdString(), contents, error)
                    && !contents.marks.empty() && contents.marks.back().offset == fed.size());
        QCOMPARE(contents.marks.front(), (TimesFile::Mark{0, 0}));
        QVERIFY(contents.marks.size() < 100);

        f->window->openRecording(path);
        QTRY_VERIFY(!f->session->isLoading());
        const SampleTimes &loaded = f->session->history().times();
        // From the first read's last sample on, whose time is that read's.
        const std::unique_ptr<SampleHistory> firstRead = historyOf(fed.left(4000));
        const int64_t firstLast = firstRead->ring(1).count() - 1;
        const std::optional<int64_t> liveStart = live->timeOf(1, firstLast);
        const std::optional<int64_t> loadedStart = loaded.timeOf(1, firstLast);
        QVERIFY(liveStart && loadedStart);
        int64_t worst = 0;
        for (int channel = 1; channel <= 2; ++channel) {
            for (int64_t index = firstRead->ring(channel).count(); index < f->session->history().ring(channel).count();
                 ++index) {
                const std::optional<int64_t> was = live->timeOf(channel, index);
                const std::optional<int64_t> is = loaded.timeOf(channel, index);
                QVERIFY(was && is);
                worst = std::max(worst, std::abs((*was - *liveStart) - (*is - *loadedStart)));
            }
        }
        // Within the file's millisecond, and the line time of a byte or two
        // where the channels take turns.
        QVERIFY2(worst <= 2 * MarkCoalescer::DefaultToleranceMicros + 2 * f->session->model().session().byteMicros(),
                 qPrintable(QString::number(worst)));
        QCOMPARE(f->errors.shown, QStringList());
    }

    // A times file written by hand with a rate gives a recording made
    // without times its times; one with a bad line is refused whole, said
    // once, and the recording opens without times.
    void timesWrittenByHandAreTaken()
    {
        const QByteArray bytes = mixedBytes(3000);
        const QString path = f->dir.filePath("zaznam.bin");
        writeFile(path, bytes);
        writeFile(path + QStringLiteral(".times"), "dvojstopa-times 1\r\n# 9600 baud, 8N1\r\nrate 960\r\n");
        f->window->openRecording(path);
        QTRY_VERIFY(!f->session->isLoading());
        QCOMPARE(f->errors.shown, QStringList());
        // The last byte 2999 / 960 seconds after the first.
        const SampleHistory &history = f->session->history();
        const int lastChannel = uint8_t(bytes.back()) < SampleHistory::Channel2Flag ? 1 : 2;
        const std::optional<int64_t> last = history.times().timeOf(lastChannel, history.ring(lastChannel).count() - 1);
        QVERIFY(last && history.times().origin());
        QVERIFY2(std::abs(*last - *history.times().origin() - int64_t(2999) * 1000000 / 960) <= 1042, qPrintable(QString::number(*last)));

        writeFile(path + QStringLiteral(".times"), "dvojstopa-times 1\n0 0\n100 50000\n90 60000\n");
        f->window->openRecording(path);
        QTRY_VERIFY(!f->session->isLoading());
        QTRY_COMPARE(f->errors.shown.size(), 1);
        QCOMPARE(f->errors.shown[0], ErrorBox::messageText(QString::fromStdString(WindowTexts::timesRefusedText(
                                          (path + QStringLiteral(".times")).toStdString(),
                                          WindowTexts::timesLineText(4, WindowTexts::TimesGoBack)))));
        f->errors.shown.clear();
        QVERIFY(history.times().empty());
        QCOMPARE(samplesIn(history), int64_t(bytes.size()));
    }

    // A times file that the disk has no room for stops the recording with
    // its box, as the recording's own file would; the recording keeps its
    // bytes.
    void fullDiskStopsTheRecordingAtItsTimes()
    {
        const QString disk = f->dir.filePath("disk");
        const SmallDisk small(disk);
        if (!small.isMounted())
            QSKIP("needs root, to mount a small file system that can be filled");
        writeFile(disk + "/filler", QByteArray(60 << 10, 'x')); // a page of the disk is left
        const QString path = disk + "/zaznam.bin";
        f->window->startRecording(path);
        QVERIFY(f->session->isRecording());
        PseudoTerminal pty;
        openLink(pty);
        const QByteArray fed = mixedBytes(4000); // fills that page
        feed(pty, fed);
        QTRY_VERIFY_WITH_TIMEOUT(!f->session->isRecording(), 10000);
        const QString timesPath = path + QStringLiteral(".times");
        QCOMPARE(f->errors.shown.size(), 1);
        QVERIFY2(f->errors.shown[0].contains(QStringLiteral("\"%1\"").arg(timesPath)) && f->errors.shown[0].contains(reason(ENOSPC)),
                 qPrintable(f->errors.shown[0]));
        f->errors.shown.clear();
        QVERIFY(readFile(path) == fed);
        QVERIFY(f->session->isLinkOpen());
        f->connectButton->click();
    }

    // A recording opened, from Ctrl+O's dialog or dropped on the window, shows
    // what receiving its bytes showed: the labels, the traces, the history.
    // It is seen alone and whole: the link closes, the test signal stops, a
    // zoom gives way to the original scale.
    void openedRecordingShowsWhatReceivingShowed_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("from the dialog") << 30000 << false;
        QTest::newRow("dropped") << 3000 << true;
        QTest::newRow("empty") << 0 << false;
    }

    void openedRecordingShowsWhatReceivingShowed()
    {
        QFETCH(int, size);
        QFETCH(bool, dropped);
        const QByteArray bytes = mixedBytes(size);
        PseudoTerminal pty;
        openLink(pty);
        feed(pty, bytes);
        f->connectButton->click();
        QTRY_COMPARE(f->newestSampleLabel->text(), QString::number(f->session->history().sampleNumber()));
        const QStringList received = shown();
        const QString path = f->dir.filePath("zaznam.bin");
        writeFile(path, bytes);

        f->start();
        openLink(pty);
        f->testSignalBox->click();
        QTRY_VERIFY(samplesIn(f->session->history()) > 0);
        const QRect plot = f->chart->plotArea();
        QVERIFY(f->chart->zoomTo(QRectF(plot.center() - QPoint(50, 50), plot.center() + QPoint(50, 50))));
        if (dropped) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            const QPoint at = f->chart->mapTo(f->window.get(), f->chart->rect().center());
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f->window.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f->window.get(), &drop);
            QVERIFY(drop.isAccepted());
        } else {
            FileDialogAnswer answer(path);
            pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_O));
            QVERIFY(answer.answered);
            QCOMPARE(answer.title, QStringLiteral("Otevrit zaznam"));
            QCOMPARE(answer.filters, (QStringList{"Zaznamy (*.bin)", "Vsechny soubory (*)"}));
        }
        QTRY_VERIFY(!f->session->isLinkOpen());
        QTRY_VERIFY(!f->session->isLoading());
        QVERIFY(!f->session->isTestSignalRunning());
        QVERIFY(!f->testSignalBox->isChecked());
        QCOMPARE(shown(), received);
        QCOMPARE(historyDifference(f->session->history(), *historyOf(bytes)), std::string());
        QVERIFY(!f->chart->isZoomed());
    }

    // A load cancelled from its progress box leaves the history empty, as a
    // new one, and tells nothing.
    void cancelledLoadLeavesTheHistoryEmpty()
    {
        const QStringList fresh = shown();
        for (int i = 0; i < 600; ++i)
            QVERIFY(f->session->feedTestSample());
        const QString path = f->dir.filePath("zaznam.bin");
        writeFile(path, mixedBytes(3 << 20)); // chunks of the load
        f->window->openRecording(path);
        QVERIFY(f->session->isLoading()); // its chunks come from the event loop
        // The progress as the model shows it once the load took its while.
        f->session->platform().showProgress(WindowTexts::LoadingProgress, WindowTexts::Cancel, 0.5);
        QProgressDialog *progress = f->session->platform().progress();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->labelText(), QStringLiteral("Nacitani zaznamu..."));
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Zrusit"));
        cancel->click();
        QVERIFY(!f->session->isLoading());
        QCOMPARE(samplesIn(f->session->history()), 0);
        QTRY_COMPARE(shown(), fresh);
    }

    // A file that cannot be used gives a box naming it and the reason, and
    // nothing else changes.
    void unusableFileGivesABox_data()
    {
        QTest::addColumn<WindowModel::Command>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const auto record = WindowModel::Command::Record;
        const auto open = WindowModel::Command::OpenRecording;
        const auto csv = WindowModel::Command::SaveCsv;
        const QString recordText = QStringLiteral("Nelze zaznamenavat do souboru \"%1\": %2");
        const QString openText = QStringLiteral("Nelze otevrit zaznam \"%1\": %2");
        const QString csvText = QStringLiteral("Nelze ulozit CSV do souboru \"%1\": %2");
        const QString notRegular = QStringLiteral("neni to obycejny soubor");
        QTest::newRow("record into a folder") << record << "folder" << recordText.arg("%1", notRegular);
        QTest::newRow("record into a FIFO") << record << "fifo" << recordText.arg("%1", notRegular);
        QTest::newRow("record into a missing folder") << record << "missing/zaznam.bin" << recordText.arg("%1", reason(ENOENT));
        QTest::newRow("open a folder") << open << "folder" << openText.arg("%1", notRegular);
        QTest::newRow("open a FIFO") << open << "fifo" << openText.arg("%1", notRegular);
        QTest::newRow("open a missing file") << open << "missing.bin" << openText.arg("%1", reason(ENOENT));
        QTest::newRow("CSV over a folder") << csv << "folder" << csvText.arg("%1", notRegular);
        QTest::newRow("CSV into a missing folder") << csv << "missing/vzorky.csv" << csvText.arg("%1", reason(ENOENT));
    }

    void unusableFileGivesABox()
    {
        QFETCH(WindowModel::Command, command);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QVERIFY(QDir(f->dir.path()).mkdir("folder"));
        QVERIFY(::mkfifo(QFile::encodeName(f->dir.filePath("fifo")).constData(), 0600) == 0);
        for (int i = 0; i < 600; ++i)
            QVERIFY(f->session->feedTestSample());
        const QStringList before = shown();
        const QStringList files = QDir(f->dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        const QString path = f->dir.filePath(name);
        if (command == WindowModel::Command::Record)
            f->window->startRecording(path);
        else if (command == WindowModel::Command::OpenRecording)
            f->window->openRecording(path);
        else
            f->window->saveCsv(path);
        QTRY_COMPARE(f->errors.shown, QStringList{ErrorBox::messageText(text.arg(path))});
        f->errors.shown.clear();
        QVERIFY(!f->session->isRecording() && !f->session->isLoading() && !f->session->isSavingCsv());
        QCOMPARE(shown(), before);
        QCOMPARE(samplesIn(f->session->history()), 600);
        QCOMPARE(QDir(f->dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), files);
    }

    // Ctrl+S writes the samples in view: at the default view the chart's
    // width, zoomed out the whole history; each row the position and both
    // channels' values, then the times of both (the test samples have
    // them), seconds with a decimal comma. A file written over keeps its
    // permissions.
    void csvHoldsTheSamplesInView()
    {
        constexpr int Count = 3001;
        for (int i = 0; i < Count; ++i)
            QVERIFY(f->session->feedTestSample());
        const SampleHistory &history = f->session->history();
        const QString defaultView = f->dir.filePath("vychozi.csv");
        {
            FileDialogAnswer answer(defaultView);
            pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
            QVERIFY(answer.answered);
            QCOMPARE(answer.title, QStringLiteral("Ulozit CSV"));
            QCOMPARE(answer.filters, (QStringList{"Soubory CSV (*.csv)", "Vsechny soubory (*)"}));
            QVERIFY2(QRegularExpression(QStringLiteral("/vzorky-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.csv$")).match(answer.offered).hasMatch(),
                     qPrintable(answer.offered));
        }
        QTRY_VERIFY(!f->session->isSavingCsv());
        QList<QStringList> rows = csvRows(defaultView);
        QCOMPARE(rows.value(0), (QStringList{"x", "Vstup_1", "Vstup_2", "cas_1 [s]", "cas_2 [s]"}));
        const QRegularExpression seconds(QStringLiteral("^\\d+,\\d{6}$"));
        QCOMPARE(rows.size(), 1 + SampleHistory::Length);
        for (int i = 0; i < SampleHistory::Length; ++i) {
            // numbered as channel 1's samples: its newest is its count
            const QStringList expected{QString::number(history.ring(1).count() - SampleHistory::Length + 1 + i),
                                       QString::number(history.samples(1)[i]),
                                       QString::number(history.samples(2)[i])};
            QCOMPARE(rows[1 + i].mid(0, 3), expected);
            QVERIFY2(seconds.match(rows[1 + i].value(3)).hasMatch() && seconds.match(rows[1 + i].value(4)).hasMatch(),
                     qPrintable(rows[1 + i].join(';')));
        }

        // out to the whole history
        const QPoint middle = f->chart->plotArea().center();
        for (int turn = 0; turn < 20; ++turn) {
            QWheelEvent wheel(QPointF(middle), QPointF(f->chart->mapToGlobal(middle)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f->chart, &wheel);
        }
        const QString whole = f->dir.filePath("cela.csv");
        {
            FileDialogAnswer answer(whole);
            pressKeys(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
            QVERIFY(answer.answered);
            QCOMPARE(QFileInfo(answer.offered).absolutePath(), f->dir.path()); // where the last file went
        }
        QTRY_VERIFY(!f->session->isSavingCsv());
        rows = csvRows(whole);
        const int64_t span = std::max(history.ring(1).count(), history.ring(2).count());
        QCOMPARE(rows.size(), 1 + span);
        std::vector<uint8_t> channel[2];
        for (int c = 0; c < 2; ++c)
            history.ring(c + 1).read(history.ring(c + 1).oldest(), history.ring(c + 1).count(), channel[c]);
        for (int64_t i = 0; i < span; ++i) {
            const int64_t back = span - 1 - i; // samples back from the newest
            QStringList expected{QString::number(history.ring(1).count() - back)};
            for (const std::vector<uint8_t> &values : channel)
                expected << (back < int64_t(values.size()) ? QString::number(values[values.size() - 1 - size_t(back)]) : QString());
            QCOMPARE(rows[int(1 + i)].mid(0, 3), expected);
            for (int c = 0; c < 2; ++c)
                QCOMPARE(seconds.match(rows[int(1 + i)].value(3 + c)).hasMatch(), !expected[1 + c].isEmpty());
        }

        // over an older file: the new content, the old file's permissions
        QVERIFY(::chmod(QFile::encodeName(defaultView).constData(), 0604) == 0);
        f->window->saveCsv(defaultView);
        QTRY_VERIFY(!f->session->isSavingCsv());
        QCOMPARE(readFile(defaultView), readFile(whole));
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(defaultView).constData(), &status) == 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0604));
        QCOMPARE(f->errors.shown, QStringList());
    }

    // A disk without room for the CSV file leaves the old one, says so, and
    // leaves nothing beside it.
    void csvOnAFullDiskLeavesTheOldFile()
    {
        const QString disk = f->dir.filePath("disk");
        const SmallDisk small(disk);
        if (!small.isMounted())
            QSKIP("needs root, to mount a small file system that can be filled");
        const QString path = disk + "/vzorky.csv";
        writeFile(path, "x;Vstup_1;Vstup_2\n0;1;2\n");
        {
            QFile fill(disk + "/filler");
            QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'x');
            while (fill.write(block) == block.size()) {
            }
        }
        for (int i = 0; i < 1000; ++i)
            QVERIFY(f->session->feedTestSample());
        f->window->saveCsv(path);
        QTRY_VERIFY(!f->session->isSavingCsv());
        QCOMPARE(f->errors.shown,
                 QStringList{ErrorBox::messageText(QStringLiteral("Nelze ulozit CSV do souboru \"%1\": %2").arg(path, reason(ENOSPC)))});
        f->errors.shown.clear();
        QCOMPARE(readFile(path), QByteArray("x;Vstup_1;Vstup_2\n0;1;2\n"));
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "vzorky.csv"}));
    }

    // The window's close finishes the recording's file, whole, before the
    // settings are saved; the file held an older recording before.
    void closeFinishesTheRecordingBeforeTheSettings()
    {
        const QString path = f->dir.filePath("zaznam.bin");
        writeFile(path, QByteArray(8000, 'o')); // an old recording, emptied
        f->window->startRecording(path);
        PseudoTerminal pty;
        openLink(pty);
        const QByteArray fed = mixedBytes(5000);
        feed(pty, fed);

        const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(changes >= 0);
        const auto closeChanges = qScopeGuard([changes] { ::close(changes); });
        QVERIFY(inotify_add_watch(changes, QFile::encodeName(f->dir.path()).constData(), IN_CLOSE_WRITE | IN_MOVED_TO) >= 0);
        // The close waits for the writer, then goes on by itself.
        f->window->close();
        QTRY_VERIFY(!f->window->isVisible());
        QVERIFY(readFile(path) == fed);
        QCOMPARE(SettingsFile::read(f->settingsPath()).port, pty.name());

        // The names written to, in order.
        QStringList written;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(changes, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < got; at += ssize_t(sizeof(inotify_event)) + reinterpret_cast<inotify_event *>(events + at)->len)
                written << QString::fromLocal8Bit(reinterpret_cast<inotify_event *>(events + at)->name);
        const qsizetype recording = written.indexOf(QStringLiteral("zaznam.bin"));
        const qsizetype settings = written.indexOf(QRegularExpression(QStringLiteral("^Dvojstopa\\.ini")));
        QVERIFY2(recording >= 0 && settings > recording, qPrintable(written.join(' ')));
    }
};

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
