// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "ChartView.h"
#include "ErrorBox.h"
#include "LinkIndicator.h"
#include "PortSelector.h"
#include "RangeLabels.h"
#include "SessionDriver.h"
#include "SpeedSelector.h"
#include "WindowLayout.h"
#include "WindowTexts.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A raised frame whose bevel is WindowLayout::BevelWidth pixels wide. The frame keeps that bevel
// out of its contents rectangle, which placeRangeLabels() relies on to keep the range labels off
// the edge.
QFrame *newPanel(const char *name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(WindowLayout::BevelWidth);
    panel->setAutoFillBackground(true);
    return panel;
}

// Gives widget a new accessible name and tells assistive technology, so that
// a screen reader speaks the change.
void announceName(QWidget *widget, const QString &name)
{
    // redraw() comes here for each new set of points, mostly with a name that may not have
    // changed. The early return keeps a screen reader from being told the same name again, so the
    // comparison has to come before the name is set.
    if (widget->accessibleName() == name)
        return;
    widget->setAccessibleName(name);
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// A text of the core, UTF-8.
QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Qt takes left, top, width and height in this order, so the third and fourth numbers are a size,
// not the right and bottom edges.
QRect rectOf(const WindowLayout::Rect &rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

// QColor made from a QRgb ignores the alpha byte and is opaque, so a colour of the model needs
// only its red, green and blue.
QColor colorOf(Rgb rgb)
{
    return QColor(QRgb(rgb));
}

QLabel *newLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

}

// The order matters. The platform gets its window first; buildWindow() makes the widgets that
// buildChartActions() and connectControls() use as senders and receivers, and these would still be
// null before it. showSession() comes last and fills in what the driver already holds, since
// signals sent before the connections were made are not repeated.
MainWindow::MainWindow(SessionDriver *driver, QWidget *parent)
    : QWidget(parent)
    , m_driver(driver)
{
    m_driver->platform().setWindow(this);
    buildWindow();
    buildChartActions();
    connectControls();
    showSession();
}

// Called from buildWindow() once the control panel exists and before the tab order, which names
// these controls. Each control starts from the model's settings, and any change by the user goes
// through chooseTrigger(), which reads all five of them back together.
void MainWindow::buildTriggerControls()
{
    const Trigger::Settings &settings = m_driver->model().trigger().settings();
    QLabel *caption = newLabel("triggerLabel", text(WindowTexts::TriggerCaption), m_controlPanel);
    caption->move(rectOf(WindowLayout::TriggerLabel).topLeft());
    // The position of an entry in its list is what chooseTrigger() turns back into a setting, so
    // the texts must stay in the order of the values they stand for. The signal is activated,
    // which Qt sends for the user's choice alone: setting the index from the program does not
    // write the settings back.
    const auto selector = [this](const char *name, const WindowLayout::Rect &rect, const auto &texts, int chosen) {
        auto *box = new QComboBox(m_controlPanel);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(rectOf(rect));
        for (const char *entry : texts)
            box->addItem(text(entry));
        box->setCurrentIndex(chosen);
        connect(box, qOverload<int>(&QComboBox::activated), this, &MainWindow::chooseTrigger);
        return box;
    };
    // The mode's number is used directly as the index, and chooseTrigger() casts the index back to
    // Trigger::Mode. The entries of TriggerModes must therefore follow the enum's values, starting
    // from 0.
    m_triggerMode = selector("triggerMode", WindowLayout::TriggerModeSelector, WindowTexts::TriggerModes, int(settings.mode));
    // Channels count from 1 in the settings and from 0 in the list: channel 2 is shown as index 1,
    // and chooseTrigger() adds the 1 again.
    m_triggerChannel = selector("triggerChannel", WindowLayout::TriggerChannelSelector, WindowTexts::TriggerChannels,
                                settings.channel - 1);
    m_triggerEdge = selector("triggerEdge", WindowLayout::TriggerEdgeSelector, WindowTexts::TriggerEdges,
                             settings.crossing.edge == TriggerSearch::Edge::Falling ? 1 : 0);
    caption->setBuddy(m_triggerMode);
    const auto number = [this](const char *name, const char *captionText, const char *labelName,
                               const WindowLayout::Rect &labelRect, const WindowLayout::Rect &rect, int maximum,
                               int value) {
        QLabel *label = newLabel(labelName, text(captionText), m_controlPanel);
        label->move(rectOf(labelRect).topLeft());
        auto *box = new QSpinBox(m_controlPanel);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(rectOf(rect));
        // Range and value are set before the signal is connected. Otherwise a level other than 0
        // would call chooseTrigger() while the holdoff box is still a null pointer. The range
        // comes before the value, because a spin box limits a value to the range it has at that
        // moment.
        box->setRange(0, maximum);
        box->setValue(value);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Without this each typed digit would count as a new value: typing 100 would set 1, then
        // 10, then 100. Now the value is reported once, when Enter is pressed or the box loses the
        // focus.
        box->setKeyboardTracking(false);
        label->setBuddy(box);
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::chooseTrigger);
        return box;
    };
    m_triggerLevel = number("triggerLevel", WindowTexts::TriggerLevelCaption, "triggerLevelLabel",
                            WindowLayout::TriggerLevelLabel, WindowLayout::TriggerLevelBox, 127, settings.crossing.level);
    m_triggerHoldoff = number("triggerHoldoff", WindowTexts::TriggerHoldoffCaption, "triggerHoldoffLabel",
                              WindowLayout::TriggerHoldoffLabel, WindowLayout::TriggerHoldoffBox,
                              int(Trigger::MaxHoldoff), int(settings.holdoff));
    // The two buttons differ only in their texts, their place and the direction, which the lambda
    // holds by value because the parameter is gone when the click comes.
    const auto step = [this](const char *name, const char *label, const char *accessible,
                             const WindowLayout::Rect &rect, bool forward) {
        auto *button = new QPushButton(text(label), m_controlPanel);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(rectOf(rect));
        button->setAutoDefault(false);
        button->setAccessibleName(text(accessible));
        connect(button, &QPushButton::clicked, this, [this, forward] { m_driver->stepTrigger(forward); });
        return button;
    };
    m_triggerBack = step("triggerBack", WindowTexts::TriggerBack, WindowTexts::TriggerBackName,
                         WindowLayout::TriggerBackButton, false);
    m_triggerForward = step("triggerForward", WindowTexts::TriggerForward, WindowTexts::TriggerForwardName,
                            WindowLayout::TriggerForwardButton, true);
}

// Starts from a copy of the model's settings, so that what has no control in the panel, such as
// the position dragged on the chart, keeps its value. The controls then overwrite their own
// fields, and the whole set goes to the driver in one call.
void MainWindow::chooseTrigger()
{
    Trigger::Settings settings = m_driver->model().trigger().settings();
    settings.mode = Trigger::Mode(m_triggerMode->currentIndex());
    settings.channel = m_triggerChannel->currentIndex() + 1;
    // Index 1 is the falling edge; any other index, even the -1 of a list with nothing chosen,
    // gives the rising one.
    settings.crossing.edge = m_triggerEdge->currentIndex() == 1 ? TriggerSearch::Edge::Falling : TriggerSearch::Edge::Rising;
    settings.crossing.level = m_triggerLevel->value();
    settings.holdoff = m_triggerHoldoff->value();
    if (!m_driver->setTriggerSettings(settings))
        m_driver->platform().showError(m_driver->model().session().errorString());
    // Done after a failure as well: the chart's marks and the level box then show what the model
    // holds, not what was asked for.
    showTriggerMarks();
}

// Both ways of changing the trigger, the panel and a drag on the chart, end here, so the marks and
// the level box agree. The marks are drawn only when the mode is not Off.
void MainWindow::showTriggerMarks()
{
    const Trigger::Settings &settings = m_driver->model().trigger().settings();
    m_chart->setTriggerMarks({settings.mode != Trigger::Mode::Off, settings.crossing.level, settings.position});
    // Setting the level would send valueChanged and call chooseTrigger() again, which calls this
    // method. The blocker breaks that circle and lets signals through again when it goes out of
    // scope.
    const QSignalBlocker blocker(m_triggerLevel);
    m_triggerLevel->setValue(settings.crossing.level);
}

// Creates every widget, parent first, and leaves the signals between them and the driver to
// connectControls(). The controls of the left panel have fixed rectangles from WindowLayout; only
// the chart's side grows with the window. Parents own their children, so the pointers kept here
// are never deleted by hand.
void MainWindow::buildWindow()
{
    setWindowTitle(text(WindowTexts::ProgramName));
    QFont windowFont(text(WindowLayout::FontName));
    // The size is in pixels, not points, because the rectangles of WindowLayout are in pixels too:
    // text and boxes keep their proportions at any font resolution. The child widgets inherit this
    // font.
    windowFont.setPixelSize(WindowLayout::FontPixels);
    setFont(windowFont);
    resize(WindowLayout::DesignWidth, WindowLayout::DesignHeight);

    auto *columns = new QHBoxLayout(this);
    columns->setSizeConstraint(QLayout::SetNoConstraint); // no minimum size beyond Qt's own
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    m_controlPanel = newPanel("controlPanel", this);
    m_controlPanel->setFixedWidth(WindowLayout::ControlPanelWidth);
    columns->addWidget(m_controlPanel);

    m_linkIndicator = new LinkIndicator(m_controlPanel);
    m_linkIndicator->setObjectName(QStringLiteral("linkIndicator"));
    m_linkIndicator->setGeometry(rectOf(WindowLayout::LinkIndicator));
    m_linkIndicator->setAccessibleDescription(text(WindowTexts::LinkDescription));
    m_portLabel = newLabel("portLabel", text(WindowTexts::PortCaption), m_controlPanel);
    // Only the corner of the rectangle is used: a label outside a layout takes the size of its own
    // text when it is first shown.
    m_portLabel->move(rectOf(WindowLayout::PortLabel).topLeft());
    m_speedLabel = newLabel("speedLabel", text(WindowTexts::SpeedCaption), m_controlPanel);
    m_speedLabel->move(rectOf(WindowLayout::SpeedLabel).topLeft());
    // Made without a text; showLinkState() gives it one, which changes with the link.
    m_connectButton = new QPushButton(m_controlPanel);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setGeometry(rectOf(WindowLayout::ConnectButton));
    m_connectButton->setAutoDefault(false);
    m_testSignalBox = new QCheckBox(text(WindowTexts::TestSignal), m_controlPanel);
    m_testSignalBox->setObjectName(QStringLiteral("testSignalBox"));
    m_testSignalBox->setGeometry(rectOf(WindowLayout::TestSignalBox));
    m_reconnectBox = new QCheckBox(text(WindowTexts::Reconnect), m_controlPanel);
    m_reconnectBox->setObjectName(QStringLiteral("reconnectBox"));
    m_reconnectBox->setGeometry(rectOf(WindowLayout::ReconnectBox));
    m_reconnectBox->setToolTip(text(WindowTexts::ReconnectTip));
    // Set before connectControls() connects the toggled signal, so that showing the stored choice
    // does not count as the user making it.
    m_reconnectBox->setChecked(m_driver->reconnects());
    m_portSelector = new PortSelector(m_controlPanel);
    m_portSelector->setObjectName(QStringLiteral("portSelector"));
    m_portSelector->setGeometry(rectOf(WindowLayout::PortSelector));
    m_speedSelector = new SpeedSelector(m_controlPanel);
    m_speedSelector->setObjectName(QStringLiteral("speedSelector"));
    m_speedSelector->setGeometry(rectOf(WindowLayout::SpeedSelector));
    // While recording: what, to which file, how much so far.
    m_recordingIndicator = new QWidget(m_controlPanel);
    m_recordingIndicator->setObjectName(QStringLiteral("recordingIndicator"));
    m_recordingIndicator->setGeometry(rectOf(WindowLayout::RecordingIndicator));
    auto *recordingLines = new QVBoxLayout(m_recordingIndicator);
    recordingLines->setContentsMargins(0, 0, 0, 0);
    recordingLines->setSpacing(0);
    recordingLines->addWidget(newLabel("recordingCaption", text(WindowTexts::RecordingCaption), m_recordingIndicator));
    m_recordingFileLabel = newLabel("recordingFileLabel", QString(), m_recordingIndicator);
    recordingLines->addWidget(m_recordingFileLabel);
    m_recordingSizeLabel = newLabel("recordingSizeLabel", QString(), m_recordingIndicator);
    recordingLines->addWidget(m_recordingSizeLabel);
    recordingLines->addStretch();
    // Hidden until showRecording() finds a recording in progress.
    m_recordingIndicator->hide();
    buildTriggerControls();
    // A screen reader names each list by its caption.
    m_portLabel->setBuddy(m_portSelector);
    m_speedLabel->setBuddy(m_speedSelector);

    m_chartPanel = newPanel("chartPanel", this);
    // The stretch of 1 gives this panel all the width that the fixed control panel leaves.
    columns->addWidget(m_chartPanel, 1);
    auto *rows = new QVBoxLayout(m_chartPanel);
    rows->setContentsMargins(0, 0, 0, 0); // the frame keeps its bevel out of the layout
    rows->setSpacing(0);
    m_chart = new ChartView(SampleHistory::Length, m_chartPanel);
    m_chart->setObjectName(QStringLiteral("chart"));
    // The chart gives each trace a number of its own, which is kept at the model's index. redraw()
    // goes through that table, so the two numberings need not be the same.
    for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace) {
        const WindowModel::Trace &shown = WindowModel::Traces[trace];
        m_traces[trace] = m_chart->addTrace(text(shown.name), colorOf(shown.color), text(shown.label));
    }
    m_chart->followHistory(&m_driver->historyView(), WindowModel::traceChannels());
    m_chart->setAccessibleName(text(m_driver->model().chartName()));
    m_chart->setAccessibleDescription(text(WindowTexts::chartDescription(SampleHistory::Length)));
    rows->addWidget(m_chart, 1);
    m_rangeStrip = newPanel("rangeStrip", m_chartPanel);
    m_rangeStrip->setFixedHeight(WindowLayout::RangeStripHeight);
    rows->addWidget(m_rangeStrip);
    m_oldestSampleLabel = newLabel("oldestSampleLabel", text(m_driver->model().oldestSampleText()), m_rangeStrip);
    m_newestSampleLabel = newLabel("newestSampleLabel", text(m_driver->model().newestSampleText()), m_rangeStrip);
    // As wide as the widest text they show: a new text then only repaints
    // the label, and lays nothing out again at every redraw.
    const QFontMetrics metrics(m_oldestSampleLabel->font());
    // Both labels get the width of the widest text either may show: if the widest texts measured
    // 40 and 52 pixels, both would be 52 wide. A text that is missing from widestSampleTexts() and
    // is wider than these would be cut off.
    int labelWidth = 0;
    for (const std::string &widest : WindowModel::widestSampleTexts())
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(text(widest)));
    const QSize labelSize(labelWidth, metrics.height());
    m_oldestSampleLabel->setFixedSize(labelSize);
    m_newestSampleLabel->setFixedSize(labelSize);
    m_newestSampleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_oldestSampleLabel->setAccessibleDescription(text(WindowTexts::OldestSampleDescription));
    m_newestSampleLabel->setAccessibleDescription(text(WindowTexts::NewestSampleDescription));
    // Between them, centred: each channel's samples a second.
    m_rateLabel = newLabel("rateLabel", text(m_driver->model().rateText()), m_rangeStrip);
    m_rateLabel->setAlignment(Qt::AlignCenter);
    m_rateLabel->setAccessibleDescription(text(WindowTexts::RateDescription));
    // Placed at the strip's ends at each resize (eventFilter): whole, the
    // newest over the oldest when the strip is too narrow for both.
    m_newestSampleLabel->raise();
    // Installed after the three labels are made, because a resize of the strip leads to
    // placeRangeLabels(), which uses all of them.
    m_rangeStrip->installEventFilter(this);

    setAcceptDrops(true); // a recording dropped on the window opens


    // Each call puts its second widget right after its first, so the calls form one chain and have
    // to run in this order. A new control goes in by splitting a pair: the one before it to the
    // new one, and the new one to the one after.
    setTabOrder(m_connectButton, m_testSignalBox);
    setTabOrder(m_testSignalBox, m_reconnectBox);
    setTabOrder(m_reconnectBox, m_portSelector);
    setTabOrder(m_portSelector, m_speedSelector);
    setTabOrder(m_speedSelector, m_triggerMode);
    setTabOrder(m_triggerMode, m_triggerChannel);
    setTabOrder(m_triggerChannel, m_triggerEdge);
    setTabOrder(m_triggerEdge, m_triggerLevel);
    setTabOrder(m_triggerLevel, m_triggerHoldoff);
    setTabOrder(m_triggerHoldoff, m_triggerBack);
    setTabOrder(m_triggerBack, m_triggerForward);
    setTabOrder(m_triggerForward, m_chart);
    // A key that moves through the history, pressed in a list, is the
    // chart's: it takes the focus and moves; the list keeps its choice.
    m_portSelector->installEventFilter(this);
    m_speedSelector->installEventFilter(this);
    // The first focus is on the connect button, so that the space bar toggles the link as soon as
    // the window opens.
    m_connectButton->setFocus();
}

// The chart's commands, by their shortcuts anywhere in the window and in
// the chart's menu.
void MainWindow::buildChartActions()
{
    // One action for each menu entry, in the model's order. showMenu() and the loop that fills the
    // menu find an action by the same index, so m_actions must not be sorted or have entries left
    // out.
    for (const WindowModel::MenuEntry &entry : m_driver->model().menu()) {
        auto *action = new QAction(this);
        action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut.text()), QKeySequence::PortableText));
        // The command is copied into the lambda: entry refers to a list that lives only as long as
        // this loop, while the action may be triggered at any time later.
        connect(action, &QAction::triggered, this, [this, command = entry.command] { runCommand(command); });
        m_actions.push_back(action);
    }
    showMenu();
    // The driver learns of each change of the visible range, since what the model offers may
    // depend on whether the chart is zoomed.
    connect(m_chart, &ChartView::rangeChanged, this, [this] { m_driver->setChartZoomed(m_chart->isZoomed()); });
    // The level or the pre-trigger position dragged on the chart.
    connect(m_chart, &ChartView::triggerMoved, this, [this] {
        // As in chooseTrigger(), a copy of the current settings is changed, here only in the two
        // values that a drag can move. The marks are shown again afterwards, so a refused change
        // puts them back where the model has them.
        Trigger::Settings settings = m_driver->model().trigger().settings();
        settings.crossing.level = m_chart->triggerMarks().level;
        settings.position = m_chart->triggerMarks().position;
        if (!m_driver->setTriggerSettings(settings))
            m_driver->platform().showError(m_driver->model().session().errorString());
        showTriggerMarks();
    });
    showTriggerMarks();
    // The actions are added to the window itself as well as to the menu: a shortcut works only
    // through a widget that holds its action, and the menu is hidden most of the time.
    addActions({m_actions.begin(), m_actions.end()});

    m_chartMenu = new QMenu(this);
    const std::vector<WindowModel::MenuEntry> entries = m_driver->model().menu();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].separatorBefore)
            m_chartMenu->addSeparator();
        m_chartMenu->addAction(m_actions[i]);
    }
    // popup() returns at once, unlike exec(), so no second event loop runs while the menu is open
    // and samples keep arriving as usual.
    connect(m_chart, &ChartView::menuRequested, m_chartMenu, [this](const QPoint &at) { m_chartMenu->popup(at); });
}

// Runs again whenever the driver reports a changed menu. Only texts and enabled states are
// renewed; shortcuts, commands and separators stay as built. The model must thus return the same
// entries in the same order each time, or a text would land on the action of another command.
void MainWindow::showMenu()
{
    const std::vector<WindowModel::MenuEntry> entries = m_driver->model().menu();
    for (size_t i = 0; i < entries.size(); ++i) {
        m_actions[i]->setText(text(entries[i].text));
        m_actions[i]->setEnabled(entries[i].enabled);
    }
}

// Copying and the original scale need the chart widget, so they are done here. Every other command
// goes to the driver, and a new command of the model needs no case of its own.
void MainWindow::runCommand(WindowModel::Command command)
{
    switch (command) {
    case WindowModel::Command::Copy:
        copyChart();
        break;
    case WindowModel::Command::OriginalScale:
        m_chart->originalScale();
        break;
    default: // the model's, with its dialogs
        m_driver->runCommand(command);
        break;
    }
}

// Gives no result back. The path goes over as UTF-8, and a failure arrives through the driver's
// fileFailed signal, which opens the error box.
void MainWindow::startRecording(const QString &path)
{
    m_driver->fileWork().startRecording(path.toStdString());
}

void MainWindow::openRecording(const QString &path)
{
    m_driver->fileWork().openRecording(path.toStdString());
}

void MainWindow::saveCsv(const QString &path)
{
    m_driver->fileWork().saveCsv(path.toStdString());
}

// Called at the start and at each recordingChanged. The full name stays in the tool tip and the
// accessible name, because the visible one may be shortened to the indicator's width.
void MainWindow::showRecording()
{
    const WindowModel &model = m_driver->model();
    if (!model.isRecording()) {
        m_recordingIndicator->hide();
        return;
    }
    // The name's both ends, which tell files apart best.
    const QFontMetrics metrics(m_recordingFileLabel->font());
    m_recordingFileLabel->setText(metrics.elidedText(text(model.recordingFileText()), Qt::ElideMiddle, m_recordingIndicator->width()));
    m_recordingSizeLabel->setText(text(model.recordingSizeText()));
    const QString name = text(model.recordingName());
    m_recordingIndicator->setToolTip(name);
    announceName(m_recordingIndicator, name);
    m_recordingIndicator->show();
}

// The test signal was stopped for a recording to be seen alone.
void MainWindow::showTestSignal()
{
    // The box only follows the driver here. Without the blocker its toggled signal would call
    // setTestSignalRunning() in reply to the driver's own change.
    const QSignalBlocker quiet(m_testSignalBox);
    m_testSignalBox->setChecked(m_driver->isTestSignalRunning());
}

// Accepts exactly one local file, and only while the driver takes drops. An event that is not
// accepted here shows the user that dropping is not possible.
void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile() && m_driver->acceptsDrop())
        event->acceptProposedAction();
}

// Checks the number and kind of the files again before taking the drop. The path is copied into
// the queued call, as the event and its data are gone by the time it runs; with the window as its
// context, the call is dropped if the window is destroyed first.
void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    // Opened once the drop has returned, so that the source of the drag
    // does not wait for the load's start.
    QMetaObject::invokeMethod(this, [this, path = urls.front().toLocalFile()] { m_driver->openDroppedFile(path); },
                              Qt::QueuedConnection);
}

// User actions go from the widgets to the driver, and changes come back as the driver's signals,
// which call the show methods. These read the state from the model instead of carrying it along,
// so calling one once too often does no harm.
void MainWindow::connectControls()
{
    connect(m_connectButton, &QPushButton::clicked, this, &MainWindow::toggleLink);
    connect(m_testSignalBox, &QCheckBox::toggled, m_driver, &SessionDriver::setTestSignalRunning);
    connect(m_reconnectBox, &QCheckBox::toggled, this, &MainWindow::setReconnect);
    connect(m_driver, &SessionDriver::portListChanged, this, &MainWindow::showPorts);
    connect(m_portSelector, &PortSelector::portChosen, this, &MainWindow::choosePort);
    connect(m_speedSelector, &SpeedSelector::baudRateChosen, this, &MainWindow::chooseBaudRate);
    connect(m_driver, &SessionDriver::linkStateChanged, this, &MainWindow::showLinkState);
    connect(m_driver, &SessionDriver::pointsChanged, this, &MainWindow::redraw);
    connect(m_driver, &SessionDriver::frozenChanged, this, &MainWindow::showFrozen);
    connect(m_driver, &SessionDriver::menuChanged, this, &MainWindow::showMenu);
    connect(m_driver, &SessionDriver::linkFailed, this, &ErrorBox::show);
    connect(m_driver, &SessionDriver::fileFailed, this, &ErrorBox::show);
    connect(m_driver, &SessionDriver::recordingChanged, this, &MainWindow::showRecording);
    connect(m_driver, &SessionDriver::testSignalChanged, this, &MainWindow::showTestSignal);
    // A recording is seen as a new history is: in the original scale.
    connect(m_driver, &SessionDriver::loadEnded, m_chart, &ChartView::originalScale);
    // The second half of a close that had to wait: close() sends a new close event, and
    // closeEvent() asks the model again.
    connect(m_driver, &SessionDriver::closeReady, this, &QWidget::close);
    connect(m_driver, &SessionDriver::rateChanged, this, &MainWindow::showRate);
    // Told from inside a redraw: the box opens from the event loop.
    connect(m_driver, &SessionDriver::memoryShort, this, &ErrorBox::show, Qt::QueuedConnection);
}

// The session as it stands: the link, its port and speed, and the history.
void MainWindow::showSession()
{
    showLinkState();
    showRecording();
    showPorts();
    m_speedSelector->selectBaudRate(m_driver->baudRate());
    redraw();
}

// The system's ports as they are now, the chosen one still chosen.
void MainWindow::showPorts()
{
    // The list is replaced before the port is chosen, since a choice made first would belong to
    // the old list.
    m_portSelector->setPorts(m_driver->portEntries());
    m_portSelector->selectPort(m_driver->port());
}

void MainWindow::setReconnect(bool on)
{
    showFailure(m_driver->setReconnect(on));
}

// Takes points and range texts from the model at each pointsChanged. It runs often while samples
// come in, so it sets texts in labels of fixed size and announces only names that differ.
void MainWindow::redraw()
{
    const WindowModel &model = m_driver->model();
    for (size_t trace = 0; trace < m_traces.size(); ++trace)
        m_chart->setPoints(m_traces[trace], model.points(trace));
    // Digits only: Latin-1 reads them as UTF-8 does, and at less cost.
    m_oldestSampleLabel->setText(QString::fromLatin1(model.oldestSampleText()));
    m_newestSampleLabel->setText(QString::fromLatin1(model.newestSampleText()));
    // A screen reader hears the numbers with what they are.
    announceName(m_oldestSampleLabel, text(model.oldestSampleName()));
    announceName(m_newestSampleLabel, text(model.newestSampleName()));
    announceChart();
}

// The chart's name, and where its view stands in the history outside the
// default view.
void MainWindow::announceChart()
{
    // Both redraw() and showFrozen() call this, because new points and a held picture can each
    // change the name. With an empty mark the name is the chart's alone; otherwise the mark
    // follows it after a comma.
    const WindowModel &model = m_driver->model();
    const std::string mark = model.historyMarkName();
    announceName(m_chart, text(model.chartName()) + (mark.empty() ? QString() : QStringLiteral(", ") + text(mark)));
}

void MainWindow::showLinkState()
{
    const WindowModel &model = m_driver->model();
    announceName(m_linkIndicator, text(model.linkName()));
    m_linkIndicator->setColor(colorOf(model.linkColor()));
    m_connectButton->setText(text(model.connectText()));
}

bool MainWindow::isFrozen() const
{
    return m_driver->isFrozen();
}

// Changes only the driver. The chart follows when frozenChanged calls showFrozen(), so a freeze
// from the menu and one from here take the same way.
void MainWindow::setFrozen(bool frozen)
{
    m_driver->setFrozen(frozen);
}

void MainWindow::showFrozen()
{
    m_chart->setFrozen(m_driver->isFrozen());
    announceChart();
}

void MainWindow::copyChart()
{
    // The object has no parent and is not deleted here: setMimeData() hands it to the clipboard,
    // which owns it from then on.
    auto *mime = new QMimeData;
    const QImage image = m_chart->picture().toImage();
    mime->setImageData(image);
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG bytes are an extra form for programs that look for that type. If encoding fails, the
    // image and the text still go to the clipboard.
    if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
        mime->setData(QStringLiteral("image/png"), png);
    mime->setText(m_chart->copyText());
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Call it straight after the driver's call whose result it gets: the text is read from the driver
// only now, and another call in between could replace it.
void MainWindow::showFailure(bool succeeded)
{
    if (!succeeded)
        ErrorBox::show(m_driver->errorString());
}

void MainWindow::toggleLink()
{
    showFailure(m_driver->toggleLink());
}

void MainWindow::choosePort(const QString &port)
{
    showFailure(m_driver->choosePort(port));
    // Another choice takes an absent port out of the list; a close that
    // failed kept the old one.
    showPorts();
}

void MainWindow::chooseBaudRate(BaudRate rate)
{
    showFailure(m_driver->chooseBaudRate(rate));
}

// Watches the range strip for resizes and the two lists for keys. A resize is only noted and still
// reaches the strip.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rangeStrip && event->type() == QEvent::Resize)
        placeRangeLabels();
    // The type is tested before the cast, as only a KeyPress event is a QKeyEvent. The same event
    // is sent on to the chart, and returning true keeps it from the list, which would otherwise
    // change its choice as well.
    if ((watched == m_portSelector || watched == m_speedSelector) && event->type() == QEvent::KeyPress
        && ChartView::isHistoryKey(*static_cast<QKeyEvent *>(event))) {
        m_chart->setFocus(Qt::OtherFocusReason);
        QApplication::sendEvent(m_chart, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The labels at the ends of the strip, inside its bevel and centred in its
// height; a label never shrinks, so a number is never cut short.
void MainWindow::placeRangeLabels()
{
    const QRect inside = m_rangeStrip->contentsRect();
    // The width and height of the oldest label serve for all three, since buildWindow() gives the
    // two range labels one fixed size.
    const int top = inside.top() + (inside.height() - m_oldestSampleLabel->height()) / 2;
    m_oldestSampleLabel->move(inside.left(), top);
    // QRect::right() is the last pixel inside, hence the 1. For example, with left 2, width 300
    // and labels 60 wide, right() is 301 and the label starts at 302 - 60 = 242, ending on pixel
    // 301.
    m_newestSampleLabel->move(inside.right() + 1 - m_newestSampleLabel->width(), top);
    // The rest of the strip, between the two.
    const int left = inside.left() + m_oldestSampleLabel->width();
    // In the same example the rate gets 300 - 60 - 60 = 180 pixels, from 62 on. In a strip 100
    // wide the difference would be -20, so the limit makes it 0 and the rate disappears before the
    // range labels do.
    const int width = std::max(0, inside.width() - m_oldestSampleLabel->width() - m_newestSampleLabel->width());
    m_rateLabel->setGeometry(left, top, width, m_oldestSampleLabel->height());
}

void MainWindow::showRate()
{
    m_rateLabel->setText(text(m_driver->model().rateText()));
}

void MainWindow::closeUnattended()
{
    // Set before anything is closed, so that a close event from here on takes the path without
    // questions. The presenter is changed before the boxes go, so that an error that comes
    // meanwhile opens no new one.
    m_unattended = true;
    ErrorBox::setPresenter(ErrorBox::writeToStandardError);
    // Nothing open may wait for a click: the boxes and menus go first, and
    // any other modal window with them (each gone at once, or left alone).
    ErrorBox::closeOpenBoxes();
    for (QWidget *popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    // Closing one modal window can bring another to the front, so the active one is asked for
    // again each time. The loop ends at a window that refuses to close, or that is still active
    // after closing, since it would otherwise never end.
    for (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this; modal = QApplication::activeModalWidget()) {
        if (!modal->close() || QApplication::activeModalWidget() == modal)
            break;
    }
    // close() returns false when closeEvent() did not accept the event.
    if (!close())
        QCoreApplication::exit(1);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // No one may be there to answer a box: every file is finished, then the
    // settings saved, or their failure written out.
    if (m_unattended) {
        // Finishes everything before it returns, unlike requestClose(), which may answer Wait. The
        // result both decides the close and, when false, has the error written to standard error.
        const bool saved = m_driver->closeNow();
        showFailure(saved);
        event->setAccepted(saved);
        return;
    }
    // The model finishes what the user asked to keep first (FileWork), then
    // saves the settings; a close whose save fails is refused, so that
    // nothing chosen is lost, and its box comes once the close has
    // returned.
    switch (m_driver->requestClose()) {
    case WindowModel::CloseAnswer::Close:
        event->accept();
        return;
    case WindowModel::CloseAnswer::Wait:
        break; // closeReady() closes again
    case WindowModel::CloseAnswer::Refused:
        // The box is opened through the platform and not by showFailure(), which would show it
        // while the close event is still being handled.
        m_driver->platform().showError(m_driver->model().session().errorString());
        break;
    }
    // Reached by Wait and Refused alike: the window stays open, either until closeReady or until
    // the user closes it again.
    event->ignore();
}
