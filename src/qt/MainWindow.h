// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"

#include <QWidget>

class ChartView;
class LinkIndicator;
class PortSelector;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class SessionDriver;
class SpeedSelector;

// The main window, a view of a session: a control panel on the left (link
// indicator, port and speed selectors, connect button, "Test" box) and the
// chart with its two range labels on the right. What fails is shown in the
// error box.
//
// The chart's picture can be frozen (Ctrl+P) while the session goes on
// taking samples, and copied (Ctrl+C) as an image and as text; a right click
// on the chart offers both, and the original scale (Escape).
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 625;
    static constexpr int DesignHeight = 481;
    static constexpr int ControlPanelWidth = 113;
    static constexpr int RangeStripHeight = 24;

    explicit MainWindow(SessionDriver *session, QWidget *parent = nullptr);

    // Closes the window as its close button does, for a termination signal:
    // no one may be there to click an error box away, so the boxes and
    // menus open are closed, errors go to standard error, and a close that
    // is refused ends the program with status 1 all the same.
    void closeUnattended();

    // Holds the picture: the traces and range labels stay as they are until
    // it is released, and are then drawn from the history at once.
    void setFrozen(bool frozen);
    bool isFrozen() const;
    // Puts the chart on the clipboard: its picture, and its points as text
    // with a line "x<TAB>Vstup_1<TAB>Vstup_2" and then a line a point.
    void copyChart();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildChartActions();
    void placeRangeLabels();
    void connectControls();
    void showSession();
    void redraw();
    void showLinkState(bool open);
    void toggleLink();
    void choosePort(const QString &port);
    void chooseBaudRate(BaudRate rate);
    void showFailure(bool succeeded);

    SessionDriver *m_session;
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
    QLabel *m_oldestSampleLabel = nullptr;
    QLabel *m_newestSampleLabel = nullptr;
    ChartView *m_chart = nullptr;
    int m_channel1Trace = 0;
    int m_channel2Trace = 0;
    QAction *m_freezeAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_homeAction = nullptr;
    QMenu *m_chartMenu = nullptr;
    bool m_unattended = false; // closing for a termination signal
};
