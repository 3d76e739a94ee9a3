// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "ChartView.h"
#include "ErrorBox.h"
#include "LinkIndicator.h"
#include "LinkSettings.h"
#include "PortSelector.h"
#include "RangeLabels.h"
#include "SerialLink.h"
#include "SpeedSelector.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Green(0, 128, 0);
constexpr int FontPixels = 11;
constexpr int BevelWidth = 1;

QFrame *newPanel(const char *name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(BevelWidth);
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel *newLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}
}

MainWindow::MainWindow(Environment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    buildWindow();
    connectControls();
    ErrorBox::guarded([this] { startUp(); });
}

void MainWindow::buildWindow()
{
    setWindowTitle(QStringLiteral("Dvojstopa"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(FontPixels);
    setFont(windowFont);
    resize(DesignWidth, DesignHeight);

    auto *columns = new QHBoxLayout(this);
    columns->setSizeConstraint(QLayout::SetNoConstraint); // no minimum size beyond Qt's own
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    m_controlPanel = newPanel("controlPanel", this);
    m_controlPanel->setFixedWidth(ControlPanelWidth);
    columns->addWidget(m_controlPanel);

    m_linkIndicator = new LinkIndicator(m_controlPanel);
    m_linkIndicator->setObjectName(QStringLiteral("linkIndicator"));
    m_linkIndicator->setGeometry(40, 8, 25, 33);
    m_linkIndicator->setColor(Red);
    m_portLabel = newLabel("portLabel", QStringLiteral("Port:"), m_controlPanel);
    m_portLabel->move(8, 47);
    m_speedLabel = newLabel("speedLabel", QStringLiteral("Rychlost:"), m_controlPanel);
    m_speedLabel->move(8, 93);
    m_connectButton = new QPushButton(QStringLiteral("Pripojit"), m_controlPanel);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setGeometry(8, 147, 81, 25);
    m_connectButton->setAutoDefault(false);
    m_testSignalBox = new QCheckBox(QStringLiteral("Test"), m_controlPanel);
    m_testSignalBox->setObjectName(QStringLiteral("testSignalBox"));
    m_testSignalBox->setGeometry(10, 184, 97, 17);
    m_portSelector = new PortSelector(m_controlPanel);
    m_portSelector->setObjectName(QStringLiteral("portSelector"));
    m_portSelector->setGeometry(7, 66, 82, 21);
    m_speedSelector = new SpeedSelector(m_controlPanel);
    m_speedSelector->setObjectName(QStringLiteral("speedSelector"));
    m_speedSelector->setGeometry(7, 112, 82, 21);

    m_chartPanel = newPanel("chartPanel", this);
    columns->addWidget(m_chartPanel, 1);
    auto *rows = new QVBoxLayout(m_chartPanel);
    rows->setContentsMargins(0, 0, 0, 0); // the frame keeps its bevel out of the layout
    rows->setSpacing(0);
    m_rangeStrip = newPanel("rangeStrip", m_chartPanel);
    m_rangeStrip->setFixedHeight(RangeStripHeight);
    rows->addStretch(1); // the chart takes this place at start-up
    rows->addWidget(m_rangeStrip);
    auto *strip = new QHBoxLayout(m_rangeStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    m_oldestSampleLabel = newLabel("oldestSampleLabel", QStringLiteral("N/A"), m_rangeStrip);
    m_newestSampleLabel = newLabel("newestSampleLabel", QStringLiteral("N/A"), m_rangeStrip);
    // As wide as the widest number they show: a new text then only repaints
    // the label, and lays nothing out again at every redraw.
    const QFontMetrics metrics(m_oldestSampleLabel->font());
    const QSize labelSize(std::max(metrics.horizontalAdvance(QString::number(SampleHistory::SampleNumberModulus - 1)),
                                   metrics.horizontalAdvance(m_oldestSampleLabel->text())),
                          metrics.height());
    m_oldestSampleLabel->setFixedSize(labelSize);
    m_newestSampleLabel->setFixedSize(labelSize);
    m_newestSampleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    strip->addWidget(m_oldestSampleLabel);
    strip->addStretch(1);
    strip->addWidget(m_newestSampleLabel);

    m_testTimer = new QTimer(this);
    m_testTimer->setObjectName(QStringLiteral("testTimer"));
    m_testTimer->setInterval(TestSignal::IntervalMs);
    m_receivedRedrawTimer = new QTimer(this);
    m_receivedRedrawTimer->setSingleShot(true);
    m_receivedRedrawTimer->setTimerType(Qt::PreciseTimer);
    m_receivedRedrawTimer->setInterval(ReceivedRedrawMs);

    setTabOrder(m_connectButton, m_testSignalBox);
    setTabOrder(m_testSignalBox, m_portSelector);
    setTabOrder(m_portSelector, m_speedSelector);
    m_connectButton->setFocus();
}

void MainWindow::connectControls()
{
    connect(m_connectButton, &QPushButton::clicked, this, ErrorBox::guard(this, &MainWindow::toggleLink));
    connect(m_testSignalBox, &QCheckBox::toggled, this, ErrorBox::guard(this, &MainWindow::setTestSignalRunning));
    connect(m_testTimer, &QTimer::timeout, this, ErrorBox::guard(this, &MainWindow::feedTestSample));
    connect(m_receivedRedrawTimer, &QTimer::timeout, this, ErrorBox::guard(this, &MainWindow::redrawReceived));
    connect(m_portSelector, &PortSelector::portChosen, this, ErrorBox::guard(this, &MainWindow::choosePort));
    connect(m_speedSelector, &SpeedSelector::baudRateChosen, this, ErrorBox::guard(this, &MainWindow::chooseBaudRate));
}

// If a step fails, start-up stops there: the error is shown and the window
// opens with what was set up so far.
void MainWindow::startUp()
{
    m_history.resetSampleNumber();
    buildChart();
    createLink();
    readSettings();
    connectLink();
    fillSelectors();
    m_history.clear();
    redraw();
}

void MainWindow::buildChart()
{
    m_chart = new ChartView(SampleHistory::Length, m_chartPanel);
    m_chart->setObjectName(QStringLiteral("chart"));
    m_chart->setFocusPolicy(Qt::NoFocus);
    auto *rows = static_cast<QVBoxLayout *>(m_chartPanel->layout());
    std::unique_ptr<QLayoutItem> keptPlace(rows->takeAt(0)); // the stretch that held the chart's place
    rows->insertWidget(0, m_chart, 1);
    // Channel 2 first, so that channel 1 is drawn over it.
    m_channel2Trace = m_chart->addTrace(QStringLiteral("Vstup_2"), Green);
    m_channel1Trace = m_chart->addTrace(QStringLiteral("Vstup_1"), Red);
}

void MainWindow::createLink()
{
    m_link = new SerialLink(m_environment.newSerialDevice ? m_environment.newSerialDevice() : nullptr, this);
    const LinkSettings defaults;
    m_link->setPort(defaults.port);
    m_link->setBaudRate(defaults.baudRate);
}

void MainWindow::connectLink()
{
    connect(m_link, &SerialLink::opened, this, ErrorBox::guard(this, &MainWindow::handleLinkOpened));
    connect(m_link, &SerialLink::closed, this, ErrorBox::guard(this, &MainWindow::handleLinkClosed));
    connect(m_link, &SerialLink::failed, this, &ErrorBox::showMessage);
    // What escapes the receive handler fails the link, as a failed read does.
    connect(m_link, &SerialLink::bytesWaiting, this, [this](int count) noexcept {
        try {
            takeReceivedBytes(count);
        } catch (...) {
            ErrorBox::guarded([&] { m_link->fail(ErrorBox::messageOf(std::current_exception())); });
        }
    });
}

QString MainWindow::settingsPath() const
{
    return m_environment.settingsPath.isEmpty() ? LinkSettings::defaultPath() : m_environment.settingsPath;
}

void MainWindow::readSettings()
{
    const LinkSettings settings = LinkSettings::read(settingsPath());
    m_link->setPort(settings.port);
    m_link->setBaudRate(settings.baudRate);
}

void MainWindow::fillSelectors()
{
    m_portSelector->setPorts(m_environment.listPorts ? m_environment.listPorts() : PortSelector::systemPorts());
    m_portSelector->selectPort(m_link->port());
    m_speedSelector->selectBaudRate(m_link->baudRate());
}

bool MainWindow::closeLinkAndSaveSettings()
{
    m_link->setOpen(false); // the indicator shows the closed link before anything is written
    QString error;
    if (LinkSettings{m_link->port(), m_link->baudRate()}.write(settingsPath(), &error))
        return true;
    ErrorBox::showMessage(error);
    return false;
}

void MainWindow::closeUnattended()
{
    ErrorBox::setPresenter(ErrorBox::writeToStandardError);
    if (!close())
        QCoreApplication::exit(1);
}

void MainWindow::choosePort(const QString &port)
{
    m_link->setPort(port);
    closeLinkAndSaveSettings();
}

void MainWindow::chooseBaudRate(BaudRate rate)
{
    m_link->setBaudRate(rate);
    closeLinkAndSaveSettings();
}

void MainWindow::redraw()
{
    m_receivedSinceRedraw = false;
    m_chart->setPoints(m_channel1Trace, m_history.samples(1));
    m_chart->setPoints(m_channel2Trace, m_history.samples(2));
    const int32_t number = m_history.sampleNumber();
    m_oldestSampleLabel->setText(RangeLabels::leftText(number, SampleHistory::Length, SampleHistory::SampleNumberModulus));
    m_newestSampleLabel->setText(RangeLabels::rightText(number));
}

void MainWindow::takeReceivedBytes(int count)
{
    // Runs on the event loop's thread, like every other handler: the history
    // needs no lock.
    m_link->read(m_receiveBuffer, count);
    for (const char byte : std::as_const(m_receiveBuffer))
        addSample(static_cast<unsigned char>(byte));
    redrawReceivedSoon();
}

void MainWindow::handleLinkOpened()
{
    m_link->setDtr(true);
    m_link->setRts(false);
    m_linkIndicator->setColor(Lime);
    m_connectButton->setText(QStringLiteral("Odpojit"));
}

void MainWindow::handleLinkClosed()
{
    m_linkIndicator->setColor(Red);
    m_connectButton->setText(QStringLiteral("Pripojit"));
}

void MainWindow::toggleLink()
{
    m_link->setOpen(!m_link->isOpen());
}

void MainWindow::redrawReceivedSoon()
{
    // While "Test" is checked its tick redraws; otherwise received bytes are
    // drawn at most ReceivedRedrawMs after they came, and never more often.
    m_receivedSinceRedraw = true;
    if (!m_testSignalBox->isChecked() && !m_receivedRedrawTimer->isActive())
        m_receivedRedrawTimer->start();
}

void MainWindow::redrawReceived()
{
    if (m_receivedSinceRedraw && !m_testSignalBox->isChecked())
        redraw();
}

void MainWindow::setTestSignalRunning(bool running)
{
    if (running) {
        m_testTimer->start();
    } else {
        m_testTimer->stop();
        if (m_receivedSinceRedraw)
            redrawReceivedSoon(); // bytes taken in since the last tick
    }
}

void MainWindow::feedTestSample()
{
    addSample(m_testSignal.nextByte());
    redraw();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    bool saved = false;
    ErrorBox::guarded([&] { saved = closeLinkAndSaveSettings(); });
    if (saved)
        event->accept();
    else
        event->ignore();
}
