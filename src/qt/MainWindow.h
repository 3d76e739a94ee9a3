// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "WindowModel.h"

#include <array>

#include <QWidget>
#include <vector>

class ChartView;
class LinkIndicator;
class PortSelector;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QComboBox;
class QSpinBox;
class SessionDriver;
class SpeedSelector;

// The main window, a view of the window's model (see WindowModel): a
// control panel on the left (link indicator, port and speed selectors,
// connect button, "Test" box) and the chart with its two range labels on the
// right. It shows what the model holds, and runs the chart's commands, from
// their shortcuts anywhere in the window and from the menu that a right
// click on the chart opens. What fails is shown in the error box.
//
// The chart's commands that work with files (recording, opening a
// recording, saving CSV) and a file dropped on the window are the model's,
// which asks for the file and shows the progress through the driver's
// platform.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(SessionDriver *driver, QWidget *parent = nullptr);

    // Closes the window as its close button does, for a termination signal:
    // no one may be there to click an error box away, so the boxes and
    // menus open are closed, errors go to standard error, and a close that
    // is refused ends the program with status 1 all the same.
    void closeUnattended();

    // Holds the picture, or releases it (see WindowModel::setFrozen).
    void setFrozen(bool frozen);
    bool isFrozen() const;
    // Puts the chart on the clipboard: its picture, and its points as text
    // (ChartModel::copyText).
    void copyChart();

    // What the menu's dialogs lead to once a file is chosen (see FileWork);
    // a failure is shown in the error box.
    void startRecording(const QString &path);
    void openRecording(const QString &path);
    void saveCsv(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildWindow();
    void buildChartActions();
    void placeRangeLabels();
    void showRate();
    void connectControls();
    void showSession();
    void redraw();
    void showLinkState();
    void showFrozen();
    void announceChart();
    void showMenu();
    void runCommand(WindowModel::Command command);
    void toggleLink();
    void choosePort(const QString &port);
    void chooseBaudRate(BaudRate rate);
    void showFailure(bool succeeded);
    void showRecording();
    void showTestSignal();
    void buildTriggerControls();
    // The trigger's settings as its controls have them, to the model.
    void chooseTrigger();
    // The trigger's marks on the chart, as its settings are.
    void showTriggerMarks();
    void showPorts();
    void setReconnect(bool on);

    SessionDriver *m_driver;
    QFrame *m_controlPanel = nullptr;
    QFrame *m_chartPanel = nullptr;
    QFrame *m_rangeStrip = nullptr;
    LinkIndicator *m_linkIndicator = nullptr;
    QLabel *m_portLabel = nullptr;
    QLabel *m_speedLabel = nullptr;
    PortSelector *m_portSelector = nullptr;
    SpeedSelector *m_speedSelector = nullptr;
    QPushButton *m_connectButton = nullptr;
    QCheckBox *m_testSignalBox = nullptr;
    QCheckBox *m_reconnectBox = nullptr;
    QLabel *m_oldestSampleLabel = nullptr;
    QLabel *m_newestSampleLabel = nullptr;
    QLabel *m_rateLabel = nullptr;
    ChartView *m_chart = nullptr;
    std::array<int, WindowModel::Traces.size()> m_traces{}; // the chart's, for the model's
    std::vector<QAction *> m_actions; // the model's menu entries, in its order
    QMenu *m_chartMenu = nullptr;
    QWidget *m_recordingIndicator = nullptr;
    QLabel *m_recordingFileLabel = nullptr;
    QLabel *m_recordingSizeLabel = nullptr;
    QComboBox *m_triggerMode = nullptr;
    QComboBox *m_triggerChannel = nullptr;
    QComboBox *m_triggerEdge = nullptr;
    QSpinBox *m_triggerLevel = nullptr;
    QSpinBox *m_triggerHoldoff = nullptr;
    QPushButton *m_triggerBack = nullptr;
    QPushButton *m_triggerForward = nullptr;
    bool m_unattended = false; // closing for a termination signal
};
