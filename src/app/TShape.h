#pragma once

#include <QColor>
#include <QWidget>

// A filled circle with a black outline, as large as fits the widget: the link
// indicator.
class TShape : public QWidget
{
    Q_OBJECT

public:
    explicit TShape(QWidget *parent);

    QColor BrushColor() const { return Brush; }
    void SetBrushColor(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor Brush = Qt::white;
};
