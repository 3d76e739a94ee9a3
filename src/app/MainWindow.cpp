// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "ChartView.h"
#include "ErrorBox.h"
#include "LinkIndicator.h"
#include "PortSelector.h"
#include "RangeLabels.h"
#include "Session.h"
#include "SpeedSelector.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The link indicator's colours, and the traces': channel 1 red over channel 2 green.
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Green(0, 128, 0);
constexpr int FontPixels = 11;
constexpr int BevelWidth = 1;

// The parent owns the panel and deletes it. The object name lets findChild and style sheets reach
// it.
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

// The order matters: connectControls needs the widgets that buildWindow makes, and showSession
// fills them from the session. The session is used without a null check and is not deleted here,
// so it must exist before the window and stay alive as long as the window uses it.
MainWindow::MainWindow(Session *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    buildWindow();
    connectControls();
    showSession();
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

    // The control panel has no layout: its children sit at fixed pixel positions, which is why its
    // width is fixed too. The rightmost edge is that of the "Test" box, 10 + 97 = 107 of 113
    // pixels; a wider child or a longer caption has to be checked against that width.
    m_controlPanel = newPanel("controlPanel", this);
    m_controlPanel->setFixedWidth(ControlPanelWidth);
    columns->addWidget(m_controlPanel);

    m_linkIndicator = new LinkIndicator(m_controlPanel);
    m_linkIndicator->setObjectName(QStringLiteral("linkIndicator"));
    m_linkIndicator->setGeometry(40, 8, 25, 33);
    m_portLabel = newLabel("portLabel", QStringLiteral("Port:"), m_controlPanel);
    m_portLabel->move(8, 47);
    m_speedLabel = newLabel("speedLabel", QStringLiteral("Rychlost:"), m_controlPanel);
    m_speedLabel->move(8, 93);
    m_connectButton = new QPushButton(m_controlPanel);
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
    // The stretch factor gives the chart panel all the width the control panel leaves, 625 - 113 =
    // 512 pixels at the design size, bevel included.
    columns->addWidget(m_chartPanel, 1);
    auto *rows = new QVBoxLayout(m_chartPanel);
    rows->setContentsMargins(0, 0, 0, 0); // the frame keeps its bevel out of the layout
    rows->setSpacing(0);
    m_chart = new ChartView(SampleHistory::Length, m_chartPanel);
    m_chart->setObjectName(QStringLiteral("chart"));
    m_chart->setFocusPolicy(Qt::NoFocus);
    // Channel 2 first, so that channel 1 is drawn over it.
    m_channel2Trace = m_chart->addTrace(QStringLiteral("Vstup_2"), Green);
    m_channel1Trace = m_chart->addTrace(QStringLiteral("Vstup_1"), Red);
    // Only the chart stretches in height; the strip below it keeps RangeStripHeight.
    rows->addWidget(m_chart, 1);
    m_rangeStrip = newPanel("rangeStrip", m_chartPanel);
    m_rangeStrip->setFixedHeight(RangeStripHeight);
    rows->addWidget(m_rangeStrip);
    auto *strip = new QHBoxLayout(m_rangeStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    m_oldestSampleLabel = newLabel("oldestSampleLabel", QStringLiteral("N/A"), m_rangeStrip);
    m_newestSampleLabel = newLabel("newestSampleLabel", QStringLiteral("N/A"), m_rangeStrip);
    // As wide as the widest number they show: a new text then only repaints
    // the label, and lays nothing out again at every redraw.
    const QFontMetrics metrics(m_oldestSampleLabel->font());
    // The widest text is either the largest sample number, SampleNumberModulus - 1, or the initial
    // "N/A", so the larger of the two widths is taken. The font is read from the label itself
    // because it inherits the one set on the window above.
    const QSize labelSize(std::max(metrics.horizontalAdvance(QString::number(SampleHistory::SampleNumberModulus - 1)),
                                   metrics.horizontalAdvance(m_oldestSampleLabel->text())),
                          metrics.height());
    m_oldestSampleLabel->setFixedSize(labelSize);
    m_newestSampleLabel->setFixedSize(labelSize);
    m_newestSampleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    strip->addWidget(m_oldestSampleLabel);
    // The stretch between the labels pushes them to the two ends of the strip, under the oldest
    // and the newest sample.
    strip->addStretch(1);
    strip->addWidget(m_newestSampleLabel);

    // Each call puts its second widget right after its first, so the calls must run in this order
    // to give the chain button, "Test", port, speed.
    setTabOrder(m_connectButton, m_testSignalBox);
    setTabOrder(m_testSignalBox, m_portSelector);
    setTabOrder(m_portSelector, m_speedSelector);
    m_connectButton->setFocus();
}

// Controls act on the session, and the session's signals bring the result back to the window. No
// handler of a control changes the indicator, the button's text or the chart itself, so the
// display follows what the session reports and not what was asked for.
void MainWindow::connectControls()
{
    connect(m_connectButton, &QPushButton::clicked, this, &MainWindow::toggleLink);
    // The box drives the session directly; the window has no test timer to start here and draws
    // when redrawDue arrives.
    connect(m_testSignalBox, &QCheckBox::toggled, m_session, &Session::setTestSignalRunning);
    connect(m_portSelector, &PortSelector::portChosen, this, &MainWindow::choosePort);
    connect(m_speedSelector, &SpeedSelector::baudRateChosen, this, &MainWindow::chooseBaudRate);
    connect(m_session, &Session::linkStateChanged, this, &MainWindow::showLinkState);
    connect(m_session, &Session::redrawDue, this, &MainWindow::redraw);
    connect(m_session, &Session::linkFailed, this, &ErrorBox::show);
}

// The session as it stands: the link, its port and speed, and the history.
void MainWindow::showSession()
{
    // Called directly, since the link's present state has to be shown even if it does not change
    // after the window is built.
    showLinkState(m_session->isLinkOpen());
    // The list goes in before the selection, so that the port to select can be found among the
    // entries.
    m_portSelector->setPorts(m_session->ports());
    m_portSelector->selectPort(m_session->port());
    m_speedSelector->selectBaudRate(m_session->baudRate());
    redraw();
}

// Draws the whole history again, not just what is new, so a skipped or repeated call does no harm:
// the next one shows the present state in full.
void MainWindow::redraw()
{
    const SampleHistory &history = m_session->history();
    m_chart->setPoints(m_channel1Trace, history.samples(1));
    m_chart->setPoints(m_channel2Trace, history.samples(2));
    // Read once, so that both labels are worked out from the same number.
    const int32_t number = history.sampleNumber();
    m_oldestSampleLabel->setText(RangeLabels::leftText(number, SampleHistory::Length, SampleHistory::SampleNumberModulus));
    m_newestSampleLabel->setText(RangeLabels::rightText(number));
}

// The indicator shows the state, the button the action a click would take: an open link is lime
// with "Odpojit" (disconnect), a closed one red with "Pripojit" (connect).
void MainWindow::showLinkState(bool open)
{
    m_linkIndicator->setColor(open ? Lime : Red);
    m_connectButton->setText(open ? QStringLiteral("Odpojit") : QStringLiteral("Pripojit"));
}

// Takes the result of a session call and shows the session's error text if it was false. Call it
// straight after that call, before another one can change errorString.
void MainWindow::showFailure(bool succeeded)
{
    if (!succeeded)
        ErrorBox::show(m_session->errorString());
}

void MainWindow::toggleLink()
{
    showFailure(m_session->toggleLink());
}

void MainWindow::choosePort(const QString &port)
{
    showFailure(m_session->choosePort(port));
}

void MainWindow::chooseBaudRate(BaudRate rate)
{
    showFailure(m_session->chooseBaudRate(rate));
}

// close() delivers closeEvent before it returns and gives false when the event was refused, which
// here means that the settings could not be saved.
void MainWindow::closeUnattended()
{
    // Must come before close(): a failed save is reported from within closeEvent, and a modal box
    // there would wait for a click. The presenter is not put back, so after a refused close later
    // errors go to standard error as well.
    ErrorBox::setPresenter(ErrorBox::writeToStandardError);
    if (!close())
        QCoreApplication::exit(1);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close whose save fails is refused, so that nothing chosen is lost.
    const bool saved = m_session->closeLinkAndSaveSettings();
    // The error is shown while the window is still open; only then is the close accepted or
    // refused.
    showFailure(saved);
    event->setAccepted(saved);
}
