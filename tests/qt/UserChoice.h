// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QTest>

// The user picks the entry with text, as a click in the open list does.
inline void pick(QComboBox *selector, const QString &text)
{
    const int index = selector->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    selector->setCurrentIndex(index);
    emit selector->activated(index);
}
