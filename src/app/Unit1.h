#pragma once

#include "SampleHistory.h"
#include "TestSignal.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class TChart;
class TShape;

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

    explicit TForm1(QWidget *parent = nullptr);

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

    void PridejData(int32_t sampleByte) { Samples.PridejData(sampleByte); }
    void PrekresliGraf();

    // Event handlers.
    void FormCreate();
    void FormClose();
    void CheckBox1Click();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildWindowDefinition();
    void BuildChart();
};
