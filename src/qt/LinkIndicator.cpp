// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkIndicator.h"

#include <QPainter>

// Draws the circle in the colour last given to setColor(), which schedules a repaint only when the
// colour differs.
LinkIndicator::LinkIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void LinkIndicator::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void LinkIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_color);
    // One less leaves room for the outline: a 20 x 16 widget gives diameter 15 at (2, 0).
    const int diameter = qMin(width(), height()) - 1;
    const QRect circle((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    painter.drawEllipse(circle);
}
