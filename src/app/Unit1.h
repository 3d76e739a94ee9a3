#pragma once

#include "SampleHistory.h"
#include "TComComboBox.h"
#include "TestSignal.h"

#include <QByteArray>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class TChart;
class TComPort;
class TSerialDevice;
class TShape;

// What the window takes from its surroundings; tests put their own in.
struct TFormEnvironment
{
    // Makes the serial device for the port component; empty: Qt Serial Port.
    std::function<TSerialDevice *()> NewSerialDevice;
    // The settings file; empty: Dvojstopa.ini beside the executable.
    QString SettingsPath;
    // Lists the serial ports; empty: the system's.
    std::function<QStringList()> ListPorts;
};

// The main window: a control panel on the left (link indicator, port and
// speed selectors, connect button, "Test" box) and the chart with its two
// range labels on the right.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 625;
    static constexpr int ClientHeight = 481;
    static constexpr int Panel1Width = 113;
    static constexpr int Panel3Height = 24;

    explicit TForm1(TFormEnvironment environment = {}, QWidget *parent = nullptr);

    // Controls of the window definition.
    QFrame *Panel1 = nullptr;
    QFrame *Panel2 = nullptr;
    TShape *Shape1 = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QTimer *Timer1 = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

    // Set up by the start-up sequence.
    TSampleHistory Samples;
    TTestSignal TestSignal;
    TChart *Chart = nullptr;
    QLineSeries *Series1 = nullptr;
    QLineSeries *Series2 = nullptr;
    TComPort *ComPort = nullptr;
    TComComboBox *PortSelector = nullptr;
    TComComboBox *BaudSelector = nullptr;

    void PridejData(int32_t sampleByte) { Samples.PridejData(sampleByte); }
    void PrekresliGraf();

    // Event handlers.
    void FormCreate();
    void ComPortRxChar(int count);
    void ComPortAfterOpen();
    void ComPortAfterClose();
    void FormClose();
    void Button1Click();
    void ComboBox2Change();
    void CheckBox1Click();
    void Timer1Timer();

    // Received bytes reach the chart within this time while "Test" is clear.
    static constexpr int ReceivedRedrawMs = 100;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildWindowDefinition();
    void BuildChart();
    void CreateComPort();
    void BindComPortEvents();
    void ReadSettings();
    void SaveSettings();
    QString SettingsPath() const;
    TComComboBox *ReplacePlaceholder(QComboBox *&placeholder, TComProperty property);
    // The handler as an event boundary: what escapes it goes to the error box.
    std::function<void()> Guard(void (TForm1::*handler)());
    void RedrawReceivedSoon();
    void RedrawReceived();

    TFormEnvironment Environment;
    QByteArray RxBuffer;             // reused by every receive notification
    QTimer *RxRedrawTimer = nullptr; // redraws received bytes while "Test" is clear
    bool ReceivedSinceRedraw = false;
};
