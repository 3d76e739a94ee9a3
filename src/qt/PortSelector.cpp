// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSelector.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QSerialPortInfo>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

PortSelector::PortSelector(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false); // a drop-down list: only its entries can be picked
    connect(this, &QComboBox::activated, this, [this](int index) {
        setToolTip(itemText(index));
        emit portChosen(itemText(index));
    });
}

QStringList PortSelector::sortedPorts(QStringList ports)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return ports;
}

QString PortSelector::describe(const QString &port, const QList<QSerialPortInfo> &known)
{
    QStringList lines{port};
    const auto info = std::find_if(known.cbegin(), known.cend(), [&](const QSerialPortInfo &candidate) {
        return candidate.systemLocation() == port || candidate.portName() == port;
    });
    if (info == known.cend())
        return port;
    const auto add = [&](const char *what, const QString &value) {
        if (!value.isEmpty())
            lines << QLatin1String(what) + value;
    };
    add("Description: ", info->description());
    add("Manufacturer: ", info->manufacturer());
    add("Serial number: ", info->serialNumber());
    if (info->hasVendorIdentifier() && info->hasProductIdentifier())
        add("USB id: ", QStringLiteral("%1:%2").arg(info->vendorIdentifier(), 4, 16, QLatin1Char('0')).arg(info->productIdentifier(), 4, 16, QLatin1Char('0')));
    return lines.join(QLatin1Char('\n'));
}

void PortSelector::setPorts(const QStringList &ports)
{
    clear();
    addItems(sortedPorts(ports));
    // One look at the system for all entries: each QSerialPortInfo made by
    // name would list every port again.
    const QList<QSerialPortInfo> known = QSerialPortInfo::availablePorts();
    for (int i = 0; i < count(); ++i)
        setItemData(i, describe(itemText(i), known), Qt::ToolTipRole);
    // The open list is as wide as its longest entry, however narrow the box.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + view()->frameWidth() * 2);
}

void PortSelector::selectPort(const QString &port)
{
    setCurrentIndex(findText(port, Qt::MatchFixedString)); // whole text, any case; -1 when absent
    setToolTip(currentText());
}

void PortSelector::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideLeft, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
