// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpeedSelector.h"

SpeedSelector::SpeedSelector(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false); // a drop-down list: only its entries can be picked
    for (int rate = 0; rate < BaudRateCount; ++rate)
        addItem(QString::fromStdString(baudRateToText(BaudRate(rate))));
    connect(this, &QComboBox::activated, this, [this](int index) { emit baudRateChosen(BaudRate(index)); });
}

void SpeedSelector::selectBaudRate(BaudRate rate)
{
    setCurrentIndex(int(rate));
}
