// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

// A filled circle with a black outline, as large as fits the widget: shows
// whether the serial link is open.
class LinkIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit LinkIndicator(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::white;
};
