// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the settings file: reading and editing never crash, take time
// in proportion to the input, write back unchanged what they read, and
// read back what they wrote.
#include "IniFile.h"

#include <cstdint>
#include <cstdlib>

namespace {
const QString FileName = QStringLiteral("Dvojstopa.ini");
const QString Section = QStringLiteral("Serial");
const QString PortKey = QStringLiteral("Com");
const QString RateKey = QStringLiteral("BaudRate");
// No value holds a line end: the default that tells a missing key.
const QString Missing = QStringLiteral("\n");

void check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    IniFile same(FileName, bytes);
    const QString port = same.value(Section, PortKey, Missing);
    const QString rate = same.value(Section, RateKey, Missing);
    const QByteArray before = same.content();
    if (port != Missing && rate != Missing) {
        same.setValue(Section, PortKey, port);
        same.setValue(Section, RateKey, rate);
        check(same.content() == before);
    }

    IniFile changed(FileName, bytes);
    changed.setValue(Section, PortKey, QStringLiteral("/dev/ttyUSB0"));
    changed.setValue(Section, RateKey, QStringLiteral("115200"));
    const IniFile reread(FileName, changed.content());
    check(reread.value(Section, PortKey, Missing) == QStringLiteral("/dev/ttyUSB0"));
    check(reread.value(Section, RateKey, Missing) == QStringLiteral("115200"));
    return 0;
}
