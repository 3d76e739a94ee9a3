#pragma once

#include <QComboBox>
#include <exception>
#include <functional>

class TComPort;

// What a port-aware combo box lists and sets.
enum TComProperty { cpNone, cpPort, cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl };

// A drop-down list bound to a serial port component: it lists the system's
// serial ports (cpPort) or the 16 speeds (cpBaudRate) and selects the
// component's current value. A choice made by the user is applied to the
// component at once (AutoApply), and OnChange runs when that succeeded.
// Selections made by the program apply nothing and run nothing.
class TComComboBox : public QComboBox
{
    Q_OBJECT

public:
    // The names by which the port component opens the system's serial ports.
    using TPortLister = std::function<QStringList()>;

    explicit TComComboBox(QWidget *parent, TPortLister listPorts = {});

    void SetComPort(TComPort *comPort) { BoundPort = comPort; }
    TComPort *ComPort() const { return BoundPort; }

    // Fills the list and selects the entry of the component's current value.
    void SetComProperty(TComProperty property);
    TComProperty ComProperty() const { return Property; }

    bool AutoApply = false;
    std::function<void()> OnChange;
    // What a failed choice raised; the choice stops there.
    std::function<void(std::exception_ptr)> OnError;

    // The text of the latest choice.
    QString Value() const { return Chosen; }

    // The user picked the entry at index.
    void ApplyChoice(int index);

    // The system's serial ports, each by the name the port component opens.
    static QStringList SystemPorts();
    // Sorted by a case-insensitive, locale-aware comparison; equal names kept.
    static QStringList SortedPorts(QStringList ports);

protected:
    // Long device paths are cut at the front ("…ttyUSB0"), where they differ.
    void paintEvent(QPaintEvent *event) override;

private:
    void HandleActivated(int index);

    TPortLister ListPorts;
    TComPort *BoundPort = nullptr;
    TComProperty Property = cpNone;
    QString Chosen;
};
