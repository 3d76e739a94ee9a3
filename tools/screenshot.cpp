// Renders the main window to a PNG for the README: the window as it stands
// after start-up, or with the test signal running for a number of ticks.
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [TICKS]\n", argv[0]);
        return 2;
    }
    TForm1 form;
    form.show();
    const int ticks = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    form.CheckBox1->setChecked(ticks > 0);
    for (int i = 0; i < ticks; ++i)
        form.Timer1Timer();
    QApplication::processEvents();
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
