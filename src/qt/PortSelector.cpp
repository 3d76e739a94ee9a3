// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSelector.h"

#include "WindowTexts.h"

#include <QAbstractItemView>
#include <QCollator>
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

void PortSelector::setPorts(const std::vector<ListedPort> &ports)
{
    std::vector<ListedPort> sorted = ports;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const ListedPort &a, const ListedPort &b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    clear();
    for (const ListedPort &port : sorted) {
        addItem(QString::fromStdString(port.name));
        setItemData(count() - 1, QString::fromStdString(WindowTexts::portTip(port)), Qt::ToolTipRole);
    }
    // The open list is as wide as its longest entry, however narrow the box.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + view()->frameWidth() * 2);
}

void PortSelector::selectPort(const QString &port)
{
    setCurrentIndex(findText(port, Qt::MatchFixedString)); // whole text, any case; -1 when absent
    // A port the system does not list (a pseudo-terminal, a name under
    // /dev/serial/by-id, a device not plugged in) is still the one in force.
    if (currentIndex() < 0 && !port.isEmpty())
        setToolTip(QString::fromStdString(WindowTexts::unlistedPortTip(port.toStdString())));
    else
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
