// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a fuzz target over every file of the folders and files named on the
// command line, as an ordinary test: the seed corpus and every input that
// once failed. A failing input aborts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
int replay(const std::filesystem::path &file)
{
    if (!std::filesystem::is_regular_file(file)) {
        std::fprintf(stderr, "not a file: %s\n", file.string().c_str());
        return 1;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 0;
}
}

int main(int argc, char **argv)
{
    int inputs = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        if (std::filesystem::is_directory(named)) {
            for (const auto &entry : std::filesystem::directory_iterator(named)) {
                // Every entry is an input: one that is no file (a name the
                // system keeps for a device, such as NUL on Windows) fails.
                failures += replay(entry.path());
                ++inputs;
            }
        } else {
            failures += replay(named);
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    return failures == 0 && inputs > 0 ? 0 : 1;
}
