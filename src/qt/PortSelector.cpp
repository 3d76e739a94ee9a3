// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSelector.h"

#include "WindowTexts.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

PortSelector::PortSelector(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false); // a drop-down list: only its entries can be picked
    connect(this, &QComboBox::activated, this, [this](int index) {
        setToolTip(itemData(index, Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0));
        emit portChosen(portAt(index));
    });
}

QString PortSelector::portAt(int index) const
{
    return itemData(index, Qt::UserRole).toString();
}

void PortSelector::setPorts(const std::vector<ListedPort> &ports)
{
    std::vector<Session::PortEntry> entries;
    for (const ListedPort &port : ports)
        entries.push_back({port, false});
    setPorts(entries);
}

void PortSelector::setPorts(const std::vector<Session::PortEntry> &ports)
{
    std::vector<Session::PortEntry> sorted = ports;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Session::PortEntry &a, const Session::PortEntry &b) {
        return collator.compare(QString::fromStdString(a.port.name), QString::fromStdString(b.port.name)) < 0;
    });
    // Filled again as the system's ports change: the user's choice is the
    // port, wherever it stands now.
    const QSignalBlocker quiet(this);
    clear();
    for (const Session::PortEntry &entry : sorted) {
        const QString name = QString::fromStdString(entry.port.name);
        addItem(entry.absent ? name + QString::fromUtf8(WindowTexts::AbsentPortMark) : name, name);
        const std::string tip = entry.absent ? WindowTexts::absentPortTip(entry.port.name) : WindowTexts::portTip(entry.port);
        setItemData(count() - 1, QString::fromStdString(tip), Qt::ToolTipRole);
    }
    // The open list is as wide as its longest entry, however narrow the box.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + view()->frameWidth() * 2);
}

void PortSelector::selectPort(const QString &port)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(findData(port, Qt::UserRole, Qt::MatchFixedString)); // whole name, any case; -1 when absent
    // A port the system does not list (a pseudo-terminal, a name under
    // /dev/serial/by-id, a device not plugged in) is still the one in force.
    if (currentIndex() < 0 && !port.isEmpty())
        setToolTip(QString::fromStdString(WindowTexts::unlistedPortTip(port.toStdString())));
    else
        setToolTip(currentText().endsWith(QString::fromUtf8(WindowTexts::AbsentPortMark))
                       ? QString::fromStdString(WindowTexts::absentPortTip(port.toStdString()))
                       : currentText());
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
