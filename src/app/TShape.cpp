/*
 * Paints the indicator circle, and repaints only when SetBrushColor brings a new colour.
 */
#include "TShape.h"

#include <QPainter>

TShape::TShape(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TShape::SetBrushColor(const QColor &colour)
{
    if (colour == Brush)
        return;
    Brush = colour;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Brush);
    // One pixel is left for the outline: a 25 by 33 widget gets diameter 24, at x 0 and y 4.
    const int diameter = qMin(width(), height()) - 1;
    const QRect circle((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    painter.drawEllipse(circle);
}
