#pragma once

#include <QString>

class TComPort;

// The port name and speed, kept from one run to the next in the settings file.
namespace ComPortSettings {
constexpr const char *FileName = "Dvojstopa.ini";
constexpr const char *Section = "Serial";
constexpr const char *PortKey = "Com";
constexpr const char *BaudRateKey = "BaudRate";
constexpr const char *DefaultPort = "COM1";
constexpr const char *DefaultBaudRate = "19200";

// The settings file beside the executable.
QString DefaultPath();

// Sets the port and speed of comPort from the file; a missing file or key
// gives the defaults, a speed text that names no speed 9600.
void Load(TComPort &comPort, const QString &path);

// Writes the port and then the speed. Throws EIniFileException.
void Save(const TComPort &comPort, const QString &path);
}
