// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListedPort.h"
#include "Session.h"

#include <QComboBox>
#include <vector>

// A drop-down list of serial ports, each by the name the serial link opens.
// A choice made by the user is said by portChosen; selections made by the
// program say nothing.
class PortSelector : public QComboBox
{
    Q_OBJECT

public:
    explicit PortSelector(QWidget *parent = nullptr);

    // Lists the ports by their names, sorted by a case-insensitive,
    // locale-aware comparison (equal names kept); each entry's tooltip is
    // WindowTexts::portTip. An absent port's name is followed by
    // WindowTexts::AbsentPortMark, its tip WindowTexts::absentPortTip.
    void setPorts(const std::vector<Session::PortEntry> &ports);
    void setPorts(const std::vector<ListedPort> &ports);
    // Selects the entry whose whole name is port in any letter case; none
    // when it is not listed, and then the tooltip names port as the one
    // the connect button opens.
    void selectPort(const QString &port);
    // The port an entry names.
    QString portAt(int index) const;

signals:
    void portChosen(const QString &port);

protected:
    // Long device paths are cut at the front ("…ttyUSB0"), where they differ.
    void paintEvent(QPaintEvent *event) override;

};
