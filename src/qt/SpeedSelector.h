// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BaudRate.h"

#include <QComboBox>

// A drop-down list of the 16 line speeds by their texts. A choice made by
// the user is said by baudRateChosen; selections made by the program say
// nothing.
class SpeedSelector : public QComboBox
{
    Q_OBJECT

public:
    explicit SpeedSelector(QWidget *parent = nullptr);

    void selectBaudRate(BaudRate rate);

signals:
    void baudRateChosen(BaudRate rate);
};
