// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the settings file: reading and editing never crash, take time
// in proportion to the input, write back unchanged what they read (without
// a write at all), and a save to a store that takes it always succeeds,
// reads back as the values saved and keeps every byte around them.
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
const char *const Port = "/dev/ttyUSB0";
const char *const Rate = "115200";

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// True when every byte of part stands in whole, in the same order.
bool isSubsequence(const std::string &part, const std::string &whole)
{
    size_t at = 0;
    for (const char c : whole)
        if (at < part.size() && part[at] == c)
            ++at;
    return at == part.size();
}

// The content of the file at Path in store with the two values set to port
// and rate, where they are not Missing.
std::string withValues(MemoryFileStore &store, const std::string &port, const std::string &rate)
{
    IniFile ini(store, Path);
    if (port != Missing)
        ini.setValue(Section, PortKey, port);
    if (rate != Missing)
        ini.setValue(Section, RateKey, rate);
    return ini.content();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string original(reinterpret_cast<const char *>(data), size);
    for (const char *lineEnd : {"\n", "\r\n"}) {
        MemoryFileStore store;
        store.lineEnd = lineEnd;
        store.files[Path] = original;

        IniFile same(store, Path);
        const std::string port = same.value(Section, PortKey, Missing);
        const std::string rate = same.value(Section, RateKey, Missing);
        const std::string before = same.content();
        check(before == original);
        if (port != Missing && rate != Missing) {
            same.setValue(Section, PortKey, port);
            same.setValue(Section, RateKey, rate);
            check(same.content() == before);
            check(same.save() && store.writes == 0);
        }
        // Whether the values read come back as the same bytes when written.
        MemoryFileStore scratch;
        scratch.files[Path] = withValues(store, port == Missing ? Missing : Port, rate == Missing ? Missing : Rate);
        const bool valuesRoundTrip = withValues(scratch, port, rate) == original;

        // Whatever the file holds, the save succeeds and reads back.
        IniFile changed(store, Path);
        changed.setValue(Section, PortKey, Port);
        changed.setValue(Section, RateKey, Rate);
        check(changed.save());
        const std::string saved = store.files[Path];
        check(saved == changed.content());
        const IniFile reread(store, Path);
        check(reread.value(Section, PortKey, Missing) == Port);
        check(reread.value(Section, RateKey, Missing) == Rate);

        // Every other byte kept: with the old values put back, the saved file
        // holds the original as it was, with at most the lines the save added.
        const std::string restored = withValues(store, port, rate);
        if (valuesRoundTrip)
            check(isSubsequence(original, restored));
        if (valuesRoundTrip && port != Missing && rate != Missing)
            check(restored == original);
    }
    return 0;
}
