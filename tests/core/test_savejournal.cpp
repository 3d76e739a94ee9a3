// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveJournal.h"

#include <doctest/doctest.h>
#include <string>

namespace {
// Checks a journal from which a half-written file can be completed: it is made from a path and the
// old and new content, then judged against the file as found. A helper turns the verdict into a
// string, either the finished content or a marker for a refused journal, so the cases compare
// plain text. The last case covers the names of new files put beside the target, from which a
// process id is read back.
const std::string Path = "/etc/Dvojstopa/Dvojstopa.ini";
const std::string Old = "[Serial]\nCom=COM1\n; a note\n";
const std::string New = "[Serial]\nCom=/dev/ttyUSB0\n; a note\n";

// The file as the journal would complete it, or "(discard)", "(other)".
std::string completed(const std::string &journal, const std::string &path, const std::string &file)
{
    SaveJournal::Completion completion;
    switch (SaveJournal::judge(journal, path, file, completion)) {
    case SaveJournal::Verdict::Discard:
        return "(discard)";
    case SaveJournal::Verdict::Other:
        return "(other)";
    case SaveJournal::Verdict::Complete:
        break;
    }
    // The file keeps its bytes before the offset and the journal supplies the rest, so anything
    // half written after the offset is dropped. The completion is read only after a Complete
    // verdict.
    std::string result = file.substr(0, completion.offset) + std::string(completion.tail);
    CHECK(result.size() == completion.size);
    return result;
}
}

TEST_SUITE("save journal")
{
    TEST_CASE("a complete journal completes the file from its first changed byte, whatever was written of it")
    {
        size_t offset = 0;
        const std::string journal = SaveJournal::make(Path, Old, New, offset);
        CHECK(offset == std::string("[Serial]\nCom=").size());
        // The kill came before the file was touched, in the middle of its
        // write, or after it.
        for (size_t written = 0; written <= New.size() - offset; ++written) {
            std::string file = Old;
            // The count replaced is cut off at the end of the file, so once written exceeds the 14
            // old bytes after offset 13 the file grows, up to New itself at 22.
            file.replace(offset, written, New, offset, written);
            CHECK(completed(journal, Path, file) == New);
        }
        // Shorter, and the same bytes (nothing to write).
        CHECK(completed(SaveJournal::make(Path, New, Old, offset), Path, New) == Old);
        CHECK(completed(SaveJournal::make(Path, Old, Old, offset), Path, Old) == Old);
        // An empty file has no bytes to keep, so the tail must carry the whole of New.
        CHECK(completed(SaveJournal::make(Path, "", New, offset), Path, "") == New);
    }

    TEST_CASE("a journal cut short, damaged, of another file or of another version tells nothing")
    {
        size_t offset = 0;
        const std::string journal = SaveJournal::make(Path, Old, New, offset);
        for (size_t length = 0; length < journal.size(); ++length) {
            INFO(length);
            CHECK(completed(journal.substr(0, length), Path, Old) == "(discard)");
        }
        for (size_t at = 0; at < journal.size(); ++at) {
            INFO(at);
            std::string damaged = journal;
            // Flipping one bit always changes the byte. Wherever it falls, the answer must be a
            // discard and not the verdict for another file's journal.
            damaged[at] = char(damaged[at] ^ 0x10);
            CHECK(completed(damaged, Path, Old) == "(discard)");
        }
        CHECK(completed(journal + "x", Path, Old) == "(discard)");
        CHECK(completed(journal, "/other/Dvojstopa.ini", Old) == "(other)");
        // Changed since by another hand before the offset, or shorter than it.
        CHECK(completed(journal, Path, "[serial]\nCom=COM1\n; a note\n") == "(discard)");
        // These 8 bytes end before the offset of 13, so the tail would have nothing to join onto.
        CHECK(completed(journal, Path, "[Serial]") == "(discard)");
    }

    TEST_CASE("the names of new files beside the file tell their process")
    {
        CHECK(SaveJournal::sideName("Dvojstopa.ini", 4711, 2) == "Dvojstopa.ini.new-4711-2");
        struct Case
        {
            const char *name;
            bool ours;
            uint64_t pid;
        };
        // A pid counts only where ours is true. The twenty nines exceed the 64-bit maximum and
        // must be refused, not wrapped to some other pid.
        const Case cases[] = {
            {"Dvojstopa.ini.new-4711-2", true, 4711},
            {"Dvojstopa.ini.new-1-0", true, 1},
            {"Dvojstopa.ini", false, 0},
            {"Dvojstopa.ini.new-", false, 0},
            {"Dvojstopa.ini.new-4711", false, 0},
            {"Dvojstopa.ini.new-4711-", false, 0},
            {"Dvojstopa.ini.new--2", false, 0},
            {"Dvojstopa.ini.new-47x1-2", false, 0},
            {"Dvojstopa.ini.new-4711-2.bak", false, 0},
            {"Other.ini.new-4711-2", false, 0},
            {"Dvojstopa.ini.new-99999999999999999999-2", false, 0},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            uint64_t pid = 0;
            CHECK(SaveJournal::isSideName(c.name, "Dvojstopa.ini", pid) == c.ours);
            if (c.ours)
                CHECK(pid == c.pid);
        }
    }
}
