/*
 * Builds the window, then runs FormCreate to add the chart, the serial port and the selectors
 * bound to it. Samples come from two sources, bytes received by ComPortRxChar and one test byte
 * per tick of Timer1, and both go through PridejData into the same history. PrekresliGraf draws
 * that history whole. ReceivedSinceRedraw links the two paths: it marks received bytes not yet
 * drawn, so that either the test tick or the one-shot RxRedrawTimer draws them. Handlers of Qt
 * signals are wrapped by Guard, which sends their errors to the error box.
 */
#include "Unit1.h"

#include "ComPortSettings.h"
#include "ErrorBox.h"
#include "RangeLabels.h"
#include "TChart.h"
#include "TComComboBox.h"
#include "TComPort.h"
#include "TShape.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

// These three constants are kept in separate headers; the build stops here if one is changed
// without its partner.
static_assert(TChart::PointCount == TSampleHistory::HistoryLength, "the chart shows the whole history");
static_assert(RangeLabels::Span == TSampleHistory::HistoryLength, "the range labels span the whole history");
static_assert(RangeLabels::LastSampleNumber + 1 == TSampleHistory::SampleNumberModulus, "one wrap for labels and history");

namespace {
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Green(0, 128, 0);
constexpr int FontPixels = 11;
constexpr int BevelWidth = 1;

QFrame *NewPanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(BevelWidth);
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel *NewLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QComboBox *NewPlaceholder(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("ComboBox1"));
    return combo;
}
}

TForm1::TForm1(TFormEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , Environment(std::move(environment))
{
    BuildWindowDefinition();
    // Guarded, so an error during start-up is shown and the constructor still completes. The steps
    // of FormCreate after the failing one are then not run.
    Guard(&TForm1::FormCreate)();
}

void TForm1::BuildWindowDefinition()
{
    setWindowTitle(QStringLiteral("Dvojstopa"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(FontPixels);
    setFont(windowFont);
    resize(ClientWidth, ClientHeight);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    Panel1 = NewPanel(this);
    Panel1->setFixedWidth(Panel1Width);
    columns->addWidget(Panel1);

    Shape1 = new TShape(Panel1);
    Shape1->setGeometry(40, 8, 25, 33);
    Shape1->SetBrushColor(Red);
    Label1 = NewLabel(QStringLiteral("Port:"), Panel1);
    Label1->move(8, 47);
    Label2 = NewLabel(QStringLiteral("Rychlost:"), Panel1);
    Label2->move(8, 93);
    Button1 = new QPushButton(QStringLiteral("Pripojit"), Panel1);
    Button1->setGeometry(8, 147, 81, 25);
    Button1->setAutoDefault(false);
    // The two combo boxes only hold the place and size of the selectors until ReplacePlaceholder
    // takes them over.
    ComboBox1 = NewPlaceholder(Panel1);
    ComboBox1->setGeometry(7, 66, 82, 21);
    ComboBox2 = NewPlaceholder(Panel1);
    ComboBox2->setGeometry(7, 112, 82, 21);
    CheckBox1 = new QCheckBox(QStringLiteral("Test"), Panel1);
    CheckBox1->setGeometry(10, 184, 97, 17);

    Panel2 = NewPanel(this);
    columns->addWidget(Panel2, 1);
    auto *rows = new QVBoxLayout(Panel2);
    rows->setContentsMargins(0, 0, 0, 0); // the frame keeps its bevel out of the layout
    rows->setSpacing(0);
    Panel3 = NewPanel(Panel2);
    Panel3->setFixedHeight(Panel3Height);
    // BuildChart removes this stretch as item 0 of the layout, so it must stay the first item
    // added.
    rows->addStretch(1); // the chart takes this place at start-up
    rows->addWidget(Panel3);
    auto *strip = new QHBoxLayout(Panel3);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    Label3 = NewLabel(QStringLiteral("N/A"), Panel3);
    Label4 = NewLabel(QStringLiteral("N/A"), Panel3);
    strip->addWidget(Label3);
    strip->addStretch(1);
    strip->addWidget(Label4);

    // Only set up here; CheckBox1Click starts and stops it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(TTestSignal::IntervalMs);
    RxRedrawTimer = new QTimer(this);
    // Single shot: each start gives one redraw, and nothing runs while no bytes arrive.
    RxRedrawTimer->setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, which could exceed the promised
    // delay.
    RxRedrawTimer->setTimerType(Qt::PreciseTimer);
    RxRedrawTimer->setInterval(ReceivedRedrawMs);

    setTabOrder(Button1, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, CheckBox1);
    Button1->setFocus();

    for (QComboBox *placeholder : {ComboBox1, ComboBox2})
        connect(placeholder, &QComboBox::activated, this, Guard(&TForm1::ComboBox2Change));
    connect(Button1, &QPushButton::clicked, this, Guard(&TForm1::Button1Click));
    connect(CheckBox1, &QCheckBox::toggled, this, Guard(&TForm1::CheckBox1Click));
    connect(Timer1, &QTimer::timeout, this, Guard(&TForm1::Timer1Timer));
    connect(RxRedrawTimer, &QTimer::timeout, this, Guard(&TForm1::RedrawReceived));
}

// Wraps a member function as a slot without parameters. Signals that carry arguments, such as
// toggled, can still be connected to it, because Qt drops the arguments a slot does not take;
// handlers read the control's state instead.
std::function<void()> TForm1::Guard(void (TForm1::*handler)())
{
    return [this, handler] { ErrorBox::Guarded([this, handler] { (this->*handler)(); }); };
}

// The order of the steps matters. The port must exist before ReadSettings fills it, and its events
// are bound only afterwards, so loading cannot set off these handlers. The selectors come next,
// attached to a port that already has its settings, and the history is cleared before the first
// drawing.
void TForm1::FormCreate()
{
    Samples.ResetSampleNumber();
    BuildChart();
    CreateComPort();
    ReadSettings();
    BindComPortEvents();
    PortSelector = ReplacePlaceholder(ComboBox1, cpPort);
    BaudSelector = ReplacePlaceholder(ComboBox2, cpBaudRate);
    // Moves the selectors behind the "Test" box; the placeholders stood before it in the tab
    // order.
    setTabOrder(CheckBox1, PortSelector);
    setTabOrder(PortSelector, BaudSelector);
    Samples.Clear();
    PrekresliGraf();
}

void TForm1::BuildChart()
{
    Chart = new TChart(Panel2);
    Chart->setFocusPolicy(Qt::NoFocus);
    auto *rows = static_cast<QVBoxLayout *>(Panel2->layout());
    // takeAt gives up ownership of the item, so the unique_ptr deletes it when the function ends.
    std::unique_ptr<QLayoutItem> keptPlace(rows->takeAt(0)); // the stretch that held the chart's place
    rows->insertWidget(0, Chart, 1);
    Series2 = Chart->AddSeries(QStringLiteral("Vstup_2"), Green);
    Series1 = Chart->AddSeries(QStringLiteral("Vstup_1"), Red);
    Chart->HideLegend();
}

void TForm1::CreateComPort()
{
    // Calling an empty std::function would throw, so the device is only asked for when the
    // environment supplies a maker.
    ComPort = new TComPort(this, Environment.NewSerialDevice ? Environment.NewSerialDevice() : nullptr);
    // Starting values, set before ReadSettings so that loaded ones can replace them.
    ComPort->SetPort(QStringLiteral("COM1"));
    ComPort->SetBaudRate(br19200);
}

void TForm1::BindComPortEvents()
{
    // The port component is the boundary of its own events: what escapes the
    // receive handler closes the link and comes back through OnError.
    ComPort->OnAfterOpen = [this] { ComPortAfterOpen(); };
    ComPort->OnAfterClose = [this] { ComPortAfterClose(); };
    ComPort->OnRxChar = [this](int count) { ComPortRxChar(count); };
    ComPort->OnError = ErrorBox::HandleException;
}

QString TForm1::SettingsPath() const
{
    // Loading and saving both ask here, so they use the same file.
    return Environment.SettingsPath.isEmpty() ? ComPortSettings::DefaultPath() : Environment.SettingsPath;
}

void TForm1::ReadSettings()
{
    ComPortSettings::Load(*ComPort, SettingsPath());
}

// Serves both closing the window and choosing in a selector, so a new port or speed also closes an
// open link. If Save throws, the link is already closed and stays so.
void TForm1::SaveSettings()
{
    ComPort->SetConnected(false); // the indicator shows the closed link before anything is written
    ComPortSettings::Save(*ComPort, SettingsPath());
}

// Takes the member pointer by reference, so ComboBox1 or ComboBox2 itself becomes null and cannot
// be left pointing at the deleted widget.
TComComboBox *TForm1::ReplacePlaceholder(QComboBox *&placeholder, TComProperty property)
{
    auto *selector = new TComComboBox(Panel1, Environment.ListPorts);
    selector->setGeometry(placeholder->geometry());
    selector->OnChange = [this] { ComboBox2Change(); }; // the placeholder's handler
    selector->OnError = ErrorBox::HandleException;
    selector->SetComPort(ComPort);
    selector->SetComProperty(property);
    selector->AutoApply = true;
    selector->show();
    // Hidden at once, because deleteLater deletes it only when control is back in the event loop.
    placeholder->hide();
    placeholder->deleteLater();
    placeholder = nullptr;
    return selector;
}

void TForm1::PrekresliGraf()
{
    // The drawing below covers the whole history, including any received bytes still waiting.
    ReceivedSinceRedraw = false;
    Chart->SetPoints(Series1, Samples.Channel(1));
    Chart->SetPoints(Series2, Samples.Channel(2));
    Label3->setText(RangeLabels::LeftText(Samples.SampleNumber()));
    Label4->setText(RangeLabels::RightText(Samples.SampleNumber()));
}

void TForm1::ComPortRxChar(int count)
{
    // Runs on the event loop's thread, like every other handler: the history
    // needs no lock.
    ComPort->ReadStr(RxBuffer, count);
    // The cast matters where char is signed: byte 0x85 would arrive as -123 and count as channel
    // 1, while as 133 it is channel 2 with value 5.
    for (const char byte : std::as_const(RxBuffer))
        PridejData(static_cast<unsigned char>(byte));
    // Asked for once per batch, not per byte.
    RedrawReceivedSoon();
}

void TForm1::ComPortAfterOpen()
{
    // An error from either line call leaves the indicator and the button as they were.
    ComPort->SetDTR(true);
    ComPort->SetRTS(false);
    Shape1->SetBrushColor(Lime);
    Button1->setText(QStringLiteral("Odpojit"));
}

void TForm1::ComPortAfterClose()
{
    Shape1->SetBrushColor(Red);
    Button1->setText(QStringLiteral("Pripojit"));
}

void TForm1::FormClose()
{
    SaveSettings();
}

void TForm1::ComboBox2Change()
{
    SaveSettings();
}

// Only asks the port to change. The indicator and the button's text follow from ComPortAfterOpen
// and ComPortAfterClose, so an open that fails leaves them showing a closed link.
void TForm1::Button1Click()
{
    ComPort->SetConnected(!ComPort->Connected());
}

void TForm1::RedrawReceivedSoon()
{
    // While "Test" is checked its tick redraws; otherwise received bytes are
    // drawn at most ReceivedRedrawMs after they came, and never more often.
    ReceivedSinceRedraw = true;
    // A running timer is not restarted, or a steady stream would keep putting the redraw off. With
    // 100 ms set, bytes at 0, 40 and 80 ms share the one redraw at 100 ms.
    if (!CheckBox1->isChecked() && !RxRedrawTimer->isActive())
        RxRedrawTimer->start();
}

void TForm1::RedrawReceived()
{
    // The timer may still fire after "Test" was checked or after a tick has drawn the bytes; in
    // both cases there is nothing to do here.
    if (ReceivedSinceRedraw && !CheckBox1->isChecked())
        PrekresliGraf();
}

void TForm1::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        Timer1->start();
    } else {
        Timer1->stop();
        if (ReceivedSinceRedraw)
            RedrawReceivedSoon(); // bytes taken in since the last tick
    }
}

void TForm1::Timer1Timer()
{
    // One test byte per tick; the redraw also shows bytes received since the last one.
    PridejData(TestSignal.NextByte());
    PrekresliGraf();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Guarded shows an error and returns normally, so this flag is the only sign that FormClose
    // got through. It stays false when saving throws, and the window then stays open.
    bool closed = false;
    ErrorBox::Guarded([&] {
        FormClose();
        closed = true;
    });
    if (closed)
        event->accept();
    else
        event->ignore();
}
