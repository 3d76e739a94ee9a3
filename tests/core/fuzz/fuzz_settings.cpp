// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the settings file: reading and editing never crash, take time
// in proportion to the input, write back unchanged what they read (without
// a write at all), and read back what they wrote.
#include "IniFile.h"
#include "MemoryFileStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
const std::string Path = "Dvojstopa.ini";
const char *const Section = "Serial";
const char *const PortKey = "Com";
const char *const RateKey = "BaudRate";
// No value holds a line end: the default that tells a missing key.
const char *const Missing = "\n";

void check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemoryFileStore store;
    store.files[Path].assign(reinterpret_cast<const char *>(data), size);

    IniFile same(store, Path);
    const std::string port = same.value(Section, PortKey, Missing);
    const std::string rate = same.value(Section, RateKey, Missing);
    const std::string before = same.content();
    if (port != Missing && rate != Missing) {
        same.setValue(Section, PortKey, port);
        same.setValue(Section, RateKey, rate);
        check(same.content() == before);
        check(same.save() && store.writes == 0);
    }

    IniFile changed(store, Path);
    changed.setValue(Section, PortKey, "/dev/ttyUSB0");
    changed.setValue(Section, RateKey, "115200");
    const std::string written = changed.content();
    MemoryFileStore other;
    other.files[Path] = written;
    const IniFile reread(other, Path);
    check(reread.value(Section, PortKey, Missing) == "/dev/ttyUSB0");
    check(reread.value(Section, RateKey, Missing) == "115200");
    if (changed.save()) {
        check(store.files[Path] == written);
    } else {
        // Only what is not ours is refused, and it is left as it was.
        check(store.writes == 0);
        check(store.files[Path] == std::string(reinterpret_cast<const char *>(data), size));
    }
    return 0;
}
