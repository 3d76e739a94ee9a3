// Renders the main window to a PNG for the README: as it stands after
// start-up, or with the test signal running for a number of ticks. The port
// list and settings are staged, so the picture looks as it would beside a
// plugged-in board.
#include "TIniFile.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [TICKS]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    TFormEnvironment environment;
    environment.SettingsPath = dir.filePath(QStringLiteral("Dvojstopa.ini"));
    environment.ListPorts = [] { return QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyACM0")}; };
    TIniFile settings(environment.SettingsPath);
    settings.WriteString(QStringLiteral("Serial"), QStringLiteral("Com"), QStringLiteral("/dev/ttyUSB0"));
    settings.WriteString(QStringLiteral("Serial"), QStringLiteral("BaudRate"), QStringLiteral("115200"));
    settings.UpdateFile();

    TForm1 form(environment);
    form.show();
    const int ticks = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    form.CheckBox1->blockSignals(true); // checked for the picture; the ticks come from here
    form.CheckBox1->setChecked(ticks > 0);
    form.CheckBox1->blockSignals(false);
    for (int i = 0; i < ticks; ++i)
        form.Timer1Timer();
    QApplication::processEvents();
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
