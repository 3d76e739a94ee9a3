/*
 * Offers serial ports or line speeds in a drop-down list and carries the user's pick to the bound
 * port component. SetComProperty fills the list and selects the component's current value, so the
 * component has to be bound before that call. A pick arrives through the activated signal at
 * HandleActivated, which runs ApplyChoice and passes whatever it throws to OnError, keeping
 * exceptions out of Qt's signal delivery.
 */
#include "TComComboBox.h"

#include "BaudRate.h"
#include "TComPort.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QSerialPortInfo>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QtDebug>
#include <algorithm>

TComComboBox::TComComboBox(QWidget *parent, TPortLister listPorts)
    : QComboBox(parent)
    , ListPorts(listPorts ? std::move(listPorts) : TPortLister(SystemPorts))
{
    setEditable(false); // a drop-down list: only its entries can be picked
    connect(this, &QComboBox::activated, this, &TComComboBox::HandleActivated);
}

QStringList TComComboBox::SystemPorts()
{
    QStringList ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports << info.systemLocation();
    return ports;
}

QStringList TComComboBox::SortedPorts(QStringList ports)
{
    // Numeric mode is left off, so digits compare one at a time and ttyUSB10 comes before ttyUSB2.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return ports;
}

void TComComboBox::SetComProperty(TComProperty property)
{
    Property = property;
    clear();
    QString current;
    if (Property == cpPort) {
        addItems(SortedPorts(ListPorts()));
        current = BoundPort ? BoundPort->Port() : QString();
    } else if (Property == cpBaudRate) {
        // The loop counter is cast to the enumeration, which relies on its values running from 0
        // to BaudRateCount - 1 without gaps.
        for (int rate = 0; rate < BaudRateCount; ++rate)
            addItem(BaudRateToText(TBaudRate(rate)));
        current = BoundPort ? BaudRateToText(BoundPort->BaudRate()) : QString();
    }
    // The open list is as wide as its longest entry, however narrow the box.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + view()->frameWidth() * 2);
    if (count() == 0)
        return;
    setCurrentIndex(findText(current, Qt::MatchFixedString)); // whole text, any case; -1 when absent
    setToolTip(currentText());
}

void TComComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only the painted copy is shortened, to the width of the text field without the arrow; the
    // item and the tooltip keep the full text.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideLeft, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TComComboBox::ApplyChoice(int index)
{
    if (index < 0 || index >= count())
        return;
    // Recorded before it is applied, so after a refused choice Value() still returns the refused
    // text, while OnChange is skipped.
    Chosen = itemText(index);
    setToolTip(Chosen);
    if (AutoApply && BoundPort) {
        if (Property == cpPort)
            BoundPort->SetPort(Chosen);
        else if (Property == cpBaudRate)
            BoundPort->SetBaudRate(BaudRateFromText(Chosen));
    }
    if (OnChange)
        OnChange();
}

void TComComboBox::HandleActivated(int index)
{
    try {
        ApplyChoice(index);
    } catch (...) {
        if (OnError)
            OnError(std::current_exception());
        else
            qWarning("Dvojstopa: a choice failed with nobody to tell");
    }
}
