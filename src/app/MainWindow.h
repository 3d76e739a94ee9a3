// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"
#include "SampleHistory.h"
#include "TestSignal.h"

#include <QByteArray>
#include <QWidget>
#include <functional>

class ChartView;
class LinkIndicator;
class PortSelector;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class SerialDevice;
class SerialLink;
class SpeedSelector;

// The main window: a control panel on the left (link indicator, port and
// speed selectors, connect button, "Test" box) and the chart with its two
// range labels on the right.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 625;
    static constexpr int DesignHeight = 481;
    static constexpr int ControlPanelWidth = 113;
    static constexpr int RangeStripHeight = 24;
    // Received bytes reach the chart within this time while "Test" is clear.
    static constexpr int ReceivedRedrawMs = 100;

    // What the window takes from its surroundings; tests put their own in.
    struct Environment
    {
        // Makes the serial device of the link; empty: Qt Serial Port.
        std::function<SerialDevice *()> newSerialDevice;
        // The settings file; empty: the program's own.
        QString settingsPath;
        // Lists the serial ports; empty: the system's.
        std::function<QStringList()> listPorts;
    };

    explicit MainWindow(Environment environment = {}, QWidget *parent = nullptr);

    const SampleHistory &history() const { return m_history; }
    SerialLink *link() const { return m_link; }
    ChartView *chart() const { return m_chart; }

public slots:
    // Takes one sample byte into the history; the chart shows it at the next redraw.
    void addSample(int32_t sampleByte) { m_history.addSample(sampleByte); }
    // Draws the history and the range labels anew.
    void redraw();
    // Opens a closed link, closes an open one.
    void toggleLink();
    // Closes the link, then writes the port and speed into the settings
    // file; shows why and returns false when the file could not be written.
    bool closeLinkAndSaveSettings();
    // Closes the window as its close button does, for a termination signal:
    // no one may be there to click an error box away, so errors go to
    // standard error, and a close that is refused ends the program with
    // status 1 all the same.
    void closeUnattended();
    // Takes in one byte of the test signal and redraws.
    void feedTestSample();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void connectControls();
    void startUp();
    void buildChart();
    void createLink();
    void readSettings();
    void connectLink();
    void fillSelectors();
    QString settingsPath() const;

    void choosePort(const QString &port);
    void chooseBaudRate(BaudRate rate);
    void setTestSignalRunning(bool running);
    void handleLinkOpened();
    void handleLinkClosed();
    void takeReceivedBytes(int count);
    void redrawReceivedSoon();
    void redrawReceived();

    Environment m_environment;
    SampleHistory m_history;
    TestSignal m_testSignal;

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
    QTimer *m_testTimer = nullptr;
    QTimer *m_receivedRedrawTimer = nullptr; // redraws received bytes while "Test" is clear

    ChartView *m_chart = nullptr;
    int m_channel1Trace = 0;
    int m_channel2Trace = 0;
    SerialLink *m_link = nullptr;

    QByteArray m_receiveBuffer; // reused by every receive notification
    bool m_receivedSinceRedraw = false;
};
