// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "ChartView.h"
#include "ErrorBox.h"
#include "LinkIndicator.h"
#include "PortSelector.h"
#include "RangeLabels.h"
#include "SessionDriver.h"
#include "SpeedSelector.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The link indicator's colours, and the traces': channel 1 red over channel 2 green.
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

// Gives widget a new accessible name and tells assistive technology, so that
// a screen reader speaks the change.
void announceName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() == name)
        return;
    widget->setAccessibleName(name);
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QLabel *newLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}
}

MainWindow::MainWindow(SessionDriver *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    buildWindow();
    buildChartActions();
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

    m_controlPanel = newPanel("controlPanel", this);
    m_controlPanel->setFixedWidth(ControlPanelWidth);
    columns->addWidget(m_controlPanel);

    m_linkIndicator = new LinkIndicator(m_controlPanel);
    m_linkIndicator->setObjectName(QStringLiteral("linkIndicator"));
    m_linkIndicator->setGeometry(40, 8, 25, 33);
    m_linkIndicator->setAccessibleDescription(QStringLiteral("Stav spojeni se seriovym portem"));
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
    // A screen reader names each list by its caption.
    m_portLabel->setBuddy(m_portSelector);
    m_speedLabel->setBuddy(m_speedSelector);

    m_chartPanel = newPanel("chartPanel", this);
    columns->addWidget(m_chartPanel, 1);
    auto *rows = new QVBoxLayout(m_chartPanel);
    rows->setContentsMargins(0, 0, 0, 0); // the frame keeps its bevel out of the layout
    rows->setSpacing(0);
    m_chart = new ChartView(SampleHistory::Length, m_chartPanel);
    m_chart->setObjectName(QStringLiteral("chart"));
    m_chart->setFocusPolicy(Qt::NoFocus);
    // Channel 2 first, so that channel 1 is drawn over it.
    m_channel2Trace = m_chart->addTrace(QStringLiteral("Vstup_2"), Green, QStringLiteral("Kanal 2"));
    m_channel1Trace = m_chart->addTrace(QStringLiteral("Vstup_1"), Red, QStringLiteral("Kanal 1"));
    m_chart->setAccessibleName(QStringLiteral("Graf"));
    m_chart->setAccessibleDescription(QStringLiteral("Poslednich %1 vzorku: kanal 1 cervene, kanal 2 zelene").arg(SampleHistory::Length));
    rows->addWidget(m_chart, 1);
    m_rangeStrip = newPanel("rangeStrip", m_chartPanel);
    m_rangeStrip->setFixedHeight(RangeStripHeight);
    rows->addWidget(m_rangeStrip);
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
    m_oldestSampleLabel->setAccessibleDescription(QStringLiteral("Cislo nejstarsiho vzorku v grafu"));
    m_newestSampleLabel->setAccessibleDescription(QStringLiteral("Cislo nejnovejsiho vzorku v grafu"));
    // Placed at the strip's ends at each resize (eventFilter): whole, the
    // newest over the oldest when the strip is too narrow for both.
    m_newestSampleLabel->raise();
    m_rangeStrip->installEventFilter(this);

    setTabOrder(m_connectButton, m_testSignalBox);
    setTabOrder(m_testSignalBox, m_portSelector);
    setTabOrder(m_portSelector, m_speedSelector);
    m_connectButton->setFocus();
}

// What the chart offers beyond the mouse: freeze, copy and the original
// scale, by their shortcuts anywhere in the window, and in its menu.
void MainWindow::buildChartActions()
{
    m_freezeAction = new QAction(QStringLiteral("Zmrazit"), this);
    m_freezeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(m_freezeAction, &QAction::triggered, this, [this] { setFrozen(!isFrozen()); });
    m_copyAction = new QAction(QStringLiteral("Kopirovat"), this);
    m_copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(m_copyAction, &QAction::triggered, this, &MainWindow::copyChart);
    m_homeAction = new QAction(QStringLiteral("Puvodni meritko"), this);
    m_homeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_homeAction->setEnabled(false);
    connect(m_homeAction, &QAction::triggered, m_chart, &ChartView::undoZoom);
    connect(m_chart, &ChartView::rangeChanged, m_homeAction, [this] { m_homeAction->setEnabled(m_chart->isZoomed()); });
    addActions({m_freezeAction, m_copyAction, m_homeAction});

    m_chartMenu = new QMenu(this);
    m_chartMenu->addActions({m_freezeAction, m_copyAction, m_homeAction});
    connect(m_chart, &ChartView::menuRequested, m_chartMenu, [this](const QPoint &at) { m_chartMenu->popup(at); });
}

void MainWindow::connectControls()
{
    connect(m_connectButton, &QPushButton::clicked, this, &MainWindow::toggleLink);
    connect(m_testSignalBox, &QCheckBox::toggled, m_session, &SessionDriver::setTestSignalRunning);
    connect(m_portSelector, &PortSelector::portChosen, this, &MainWindow::choosePort);
    connect(m_speedSelector, &SpeedSelector::baudRateChosen, this, &MainWindow::chooseBaudRate);
    connect(m_session, &SessionDriver::linkStateChanged, this, &MainWindow::showLinkState);
    connect(m_session, &SessionDriver::redrawDue, this, &MainWindow::redraw);
    connect(m_session, &SessionDriver::linkFailed, this, &ErrorBox::show);
}

// The session as it stands: the link, its port and speed, and the history.
void MainWindow::showSession()
{
    showLinkState(m_session->isLinkOpen());
    m_portSelector->setPorts(m_session->ports());
    m_portSelector->selectPort(m_session->port());
    m_speedSelector->selectBaudRate(m_session->baudRate());
    redraw();
}

void MainWindow::redraw()
{
    if (isFrozen())
        return; // the session goes on; the picture holds
    const SampleHistory &history = m_session->history();
    m_chart->setPoints(m_channel1Trace, history.samples(1));
    m_chart->setPoints(m_channel2Trace, history.samples(2));
    const int32_t number = history.sampleNumber();
    // Digits only: Latin-1 reads them as UTF-8 does, and at less cost.
    m_oldestSampleLabel->setText(QString::fromLatin1(RangeLabels::leftText(number, SampleHistory::Length, SampleHistory::SampleNumberModulus)));
    m_newestSampleLabel->setText(QString::fromLatin1(RangeLabels::rightText(number)));
    // A screen reader hears the numbers with what they are.
    announceName(m_oldestSampleLabel, QStringLiteral("Vzorek vlevo: %1").arg(m_oldestSampleLabel->text()));
    announceName(m_newestSampleLabel, QStringLiteral("Vzorek vpravo: %1").arg(m_newestSampleLabel->text()));
}

void MainWindow::showLinkState(bool open)
{
    announceName(m_linkIndicator, open ? QStringLiteral("Pripojeno") : QStringLiteral("Odpojeno"));
    m_linkIndicator->setColor(open ? Lime : Red);
    m_connectButton->setText(open ? QStringLiteral("Odpojit") : QStringLiteral("Pripojit"));
}

bool MainWindow::isFrozen() const
{
    return m_chart->isFrozen();
}

void MainWindow::setFrozen(bool frozen)
{
    if (frozen == isFrozen())
        return;
    m_chart->setFrozen(frozen);
    m_freezeAction->setText(frozen ? QStringLiteral("Rozmrazit") : QStringLiteral("Zmrazit"));
    announceName(m_chart, frozen ? QStringLiteral("Graf, zmrazeno") : QStringLiteral("Graf"));
    redraw();
}

void MainWindow::copyChart()
{
    auto *mime = new QMimeData;
    const QImage image = m_chart->picture().toImage();
    mime->setImageData(image);
    QByteArray png;
    QBuffer buffer(&png);
    if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
        mime->setData(QStringLiteral("image/png"), png);
    mime->setText(m_chart->copyText());
    QGuiApplication::clipboard()->setMimeData(mime);
}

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
    m_portSelector->selectPort(m_session->port()); // a close that failed kept the old one
}

void MainWindow::chooseBaudRate(BaudRate rate)
{
    showFailure(m_session->chooseBaudRate(rate));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rangeStrip && event->type() == QEvent::Resize)
        placeRangeLabels();
    return QWidget::eventFilter(watched, event);
}

// The labels at the ends of the strip, inside its bevel and centred in its
// height; a label never shrinks, so a number is never cut short.
void MainWindow::placeRangeLabels()
{
    const QRect inside = m_rangeStrip->contentsRect();
    const int top = inside.top() + (inside.height() - m_oldestSampleLabel->height()) / 2;
    m_oldestSampleLabel->move(inside.left(), top);
    m_newestSampleLabel->move(inside.right() + 1 - m_newestSampleLabel->width(), top);
}

void MainWindow::closeUnattended()
{
    m_unattended = true;
    ErrorBox::setPresenter(ErrorBox::writeToStandardError);
    // Nothing open may wait for a click: the boxes and menus go first, and
    // any other modal window with them (each gone at once, or left alone).
    ErrorBox::closeOpenBoxes();
    for (QWidget *popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    for (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this; modal = QApplication::activeModalWidget()) {
        if (!modal->close() || QApplication::activeModalWidget() == modal)
            break;
    }
    if (!close())
        QCoreApplication::exit(1);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close whose save fails is refused, so that nothing chosen is lost.
    // Its box comes once the close has returned, so that nothing waits for
    // it inside the close.
    const bool saved = m_session->closeLinkAndSaveSettings();
    if (!saved && m_unattended) {
        showFailure(saved);
    } else if (!saved) {
        QMetaObject::invokeMethod(this, [message = m_session->errorString()] { ErrorBox::show(message); }, Qt::QueuedConnection);
    }
    event->setAccepted(saved);
}
