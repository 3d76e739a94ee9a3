#pragma once

#include "TComComboBox.h"

#include <QTest>

// The user picks the entry with text, as a click in the open list does.
inline void Pick(TComComboBox *selector, const QString &text)
{
    const int index = selector->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    selector->setCurrentIndex(index);
    emit selector->activated(index);
}
