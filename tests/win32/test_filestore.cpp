// SPDX-License-Identifier: GPL-3.0-or-later
// The file store, the settings location, the recording files and the CSV
// file on real files, in a temporary folder of the Wine prefix and on a
// small disk (a tmpfs that with-small-disk.sh mounts, seen through Wine's
// drive Z:).
#include "LinkSettings.h"
#include "SaveJournal.h"
#include "SettingsLocation.h"
#include "SmallDisk.h"
#include "DiskFiles.h"
#include "WideText.h"
#include "Win32CsvFile.h"
#include "Win32FileStore.h"
#include "Win32RecordingFile.h"
#include "Win32RecordingSource.h"
#include "WindowTexts.h"

#include <algorithm>
#include <cstdlib>
#include <doctest/doctest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {
// Checks the file store, the settings location, the recording files and the CSV file against real
// folders and files. A typical test makes a Folder, puts files there with plant, lets one of the
// tested classes work, then compares contents and the sorted listing from namesIn, so that a
// forgotten extra file shows as well as wrong bytes. On the small disk the order matters: what a
// test needs there is made first, then fillWithFiles or fillWithBytes uses up the room. The
// Folder's destructor gives that room back, which the next test on the same disk depends on.
// REQUIRE guards the preparation, CHECK mostly the results.
const std::string Content = "[Serial]\r\nCom=COM3\r\nBaudRate=115200\r\n";

// The names in folder, sorted, without "." and "..".
std::vector<std::string> namesIn(const std::string &folder)
{
    // Stays empty also when the search cannot start, so a missing folder looks like an empty one.
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(toWide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(toUtf8(name));
    } while (FindNextFileW(search, &found));
    // The search is over before the names are returned, so removeTree deletes from a finished list
    // and not under a running search.
    FindClose(search);
    // Sorted by bytes, capitals before small letters; the lists that the tests expect are written
    // in this order.
    std::sort(names.begin(), names.end());
    return names;
}

// Depth first, because RemoveDirectoryW takes only an empty folder. Failures are not reported: a
// file that is still open without delete sharing, or is read-only, stays, and its folder with it.
// A test must therefore close its handles and clear a read-only attribute before its Folder ends.
void removeTree(const std::string &path)
{
    for (const std::string &name : namesIn(path)) {
        const std::string inner = path + "\\" + name;
        const DWORD attributes = GetFileAttributesW(toWide(inner).c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out
        // before the bit is tested.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            removeTree(inner);
        else
            DeleteFileW(toWide(inner).c_str());
    }
    RemoveDirectoryW(toWide(path).c_str());
}

// False for a path that does not exist as well as for a plain file.
bool isFolder(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads through a store of its own that is given no journal folder, so the result comes from the
// file itself. Missing and Unusable both give the marker, which keeps them apart from an empty
// file. The read can also remove leftovers beside the file; bytesOf is there for tests that must
// not disturb them.
std::string contentOf(const std::string &path)
{
    Win32FileStore store;
    std::string bytes;
    return store.read(path, bytes) == FileStore::ReadResult::Read ? bytes : "(unreadable)";
}

// Creates the file at path with bytes, by the system directly; the system's
// code when that fails, 0 when it worked.
DWORD plant(const std::string &path, const std::string &bytes)
{
    // CREATE_ALWAYS empties a file that is already there, so a test can plant the same path again
    // with other content.
    const HANDLE file =
        CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    // Taken before CloseHandle, which may set a code of its own.
    const DWORD code = wrote && written == bytes.size() ? 0 : GetLastError();
    CloseHandle(file);
    return code;
}

// A folder of its own for each test, in the prefix's temporary folder or
// on the small disk; removed with everything in it afterwards.
struct Folder
{
    std::string path;

    explicit Folder(const std::string &parent)
    {
        // The process number keeps apart test programs that run together, the tick count the
        // folders of one run. Two folders with the same parent in the same tick would get one
        // name; CreateDirectoryW then fails, and REQUIRE ends the test before two tests share a
        // folder.
        path = parent + "\\dvojstopa-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
        REQUIRE(CreateDirectoryW(toWide(path).c_str(), nullptr));
    }
    // Runs after the locals declared later in a test, and after the whole body when the folder is
    // a fixture, so handles owned by such locals can be closed by then.
    ~Folder() { removeTree(path); }

    std::string at(const std::string &name) const { return path + "\\" + name; }
};

// The system's path ends in a backslash and Folder adds its own, so the last ones are cut:
// "C:\Temp\" becomes "C:\Temp".
std::string temporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    REQUIRE(length > 0);
    std::wstring path(buffer, length);
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return toUtf8(path);
}

// A fixture must be constructible without arguments. The test body runs as a member of a class
// derived from it, which is why tests use path and at() directly.
struct TemporaryFolder : Folder
{
    TemporaryFolder()
        : Folder(temporaryFolder())
    {
    }
};

// Bytes that show a lost or moved one: i * 7 mod 256.
std::string patternBytes(size_t count)
{
    // 7 is odd, so 256 bytes in a row are all different: index 36 gives 252, index 37 gives 259 -
    // 256 = 3. A shift by a few bytes therefore changes the content, and comparing whole strings
    // catches a wrong length too.
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char(i * 7 % 256);
    return bytes;
}

bool append(RecordingFile &file, const std::string &bytes, std::string &error)
{
    return file.append(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), error);
}

// All of a recording source's bytes.
std::string readSource(Win32RecordingSource &source)
{
    // The size is asked once and exactly that many bytes are read. A failure comes back as the
    // reason in brackets, so the comparison in the test fails and shows it.
    std::string bytes(size_t(source.size()), '\0');
    std::string error;
    if (!source.read(0, reinterpret_cast<uint8_t *>(bytes.data()), bytes.size(), error))
        return "(" + error + ")";
    return bytes;
}

// Fills the disk that holds folder with new empty files until it takes no
// more files.
void fillWithFiles(const Folder &folder)
{
    // The files are empty so that they use up the disk's files and not its bytes: tests still
    // lengthen an existing file afterwards. Any failure of plant counts as full, and the bound
    // makes a disk without such a limit fail the test instead of running on.
    for (int i = 0; i < 100000; ++i)
        if (plant(folder.at("filler-" + std::to_string(i)), "") != 0)
            return;
    FAIL("the disk took every file");
}

// Grows the file at path (made when missing) until the disk takes no more bytes.
void fillWithBytes(const std::string &path)
{
    // OPEN_ALWAYS keeps what the file holds, and an existing file can be grown even where no new
    // one can be made.
    const HANDLE file =
        CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    SetFilePointer(file, 0, nullptr, FILE_END);
    const std::string block(4096, 'x');
    DWORD written = 0;
    // A short write counts as full just as a failed one does; the loop after this one then goes on
    // byte by byte.
    while (WriteFile(file, block.data(), DWORD(block.size()), &written, nullptr) && written == block.size()) {
    }
    // The last bytes that a whole block would not fit.
    while (WriteFile(file, "x", 1, &written, nullptr) && written == 1) {
    }
    CloseHandle(file);
}

// What the file at path holds, read by the system directly (a read of the
// store would remove the new files that killed saves left beside it).
std::string bytesOf(const std::string &path)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened this way, so it gives the
    // marker like a missing file.
    const KernelHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (file.valid() && ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return file.valid() ? bytes : "(unreadable)";
}

// A whole CSV save of text to path: empty when it was saved, otherwise the
// step that failed and why.
std::string saveCsv(const std::string &path, const std::string &text)
{
    // Runs the three steps in the order a save needs. On a failure the function returns without
    // the commit, and the name of the step in front of the reason lets a test tell a refusal at
    // the start from a failure halfway.
    Win32CsvFile file;
    std::string error;
    if (!file.create(path, error))
        return "create: " + error;
    if (!file.append(text.data(), text.size(), error))
        return "append: " + error;
    if (!file.commit(error))
        return "commit: " + error;
    return {};
}

// The folder of this test program, with its last separator.
std::wstring programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // When the buffer is too small, GetModuleFileNameW fills it and returns its full size, so a
    // length equal to the size means a cut path.
    REQUIRE((length > 0 && length < path.size()));
    path.resize(length);
    // The + 1 keeps the separator, so a file name can be put right behind it: "Z:\t\tests.exe"
    // gives "Z:\t\".
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// The system has two codes for a full disk; the tests accept either.
bool isDiskFull(int code)
{
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}
}

TEST_SUITE("file store")
{
    TEST_CASE_FIXTURE(TemporaryFolder, "a save is complete, replaces the old file and leaves no other file")
    {
        Win32FileStore store;
        const std::string file = at("Dvojstopa.ini");
        std::string bytes;
        CHECK(store.read(file, bytes) == FileStore::ReadResult::Missing);

        REQUIRE(store.write(file, "old"));
        // The second save meets an existing file, the first one did not, so both ways are taken
        // before the listing is checked.
        REQUIRE(store.write(file, Content));
        CHECK(store.read(file, bytes) == FileStore::ReadResult::Read);
        CHECK(bytes == Content);
        CHECK(namesIn(path) == std::vector<std::string>{"Dvojstopa.ini"});

        // Every byte as it was, a NUL and a long file included.
        std::string binary(3 << 20, '\0');
        // The pattern has a NUL at index 0 and at each multiple of 256, so content handled as a C
        // string would be cut at once.
        for (size_t i = 0; i < binary.size(); ++i)
            binary[i] = char(i * 7 % 256);
        REQUIRE(store.write(file, binary));
        CHECK(contentOf(file) == binary);
        // From 3 MiB down to nothing: no byte of the longer content may stay. An empty result does
        // mean a successful read, since contentOf marks a failed one.
        REQUIRE(store.write(file, ""));
        CHECK(contentOf(file).empty());
    }

    TEST_CASE_FIXTURE(TemporaryFolder, "folders are made, with names beyond ASCII")
    {
        Win32FileStore store;
        // The literal is split because a hex escape takes as many hex digits as follow: in one
        // piece, \x99 would swallow the "e" of "en".
        const std::string measurements = "M\xc4\x9b\xc5\x99" "en\xc3\xad"; // "Měření" in UTF-8
        const std::string file = at(measurements + "\\" + measurements + "\\Dvojstopa.ini");
        // Neither of the two nested folders exists yet; the save has to make both.
        REQUIRE(store.write(file, Content));
        CHECK(contentOf(file) == Content);
        // The folder has the name itself, not a mangled one.
        CHECK(namesIn(path) == std::vector<std::string>{measurements});
        // The two folder names are spelled in UTF-16 here, without toWide, so an error that toWide
        // and toUtf8 make alike cannot hide itself.
        const DWORD attributes =
            GetFileAttributesW((toWide(path) + L"\\M\u011b\u0159en\u00ed\\M\u011b\u0159en\u00ed").c_str());
        CHECK((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)));
    }

    TEST_CASE_FIXTURE(TemporaryFolder, "a folder or a device at the path is unusable and never written over")
    {
        Win32FileStore store;
        const std::string file = at("Dvojstopa.ini");
        REQUIRE(CreateDirectoryW(toWide(file).c_str(), nullptr));
        // Filled beforehand to show that a read that fails leaves the caller's bytes alone.
        std::string bytes = "kept";
        CHECK(store.read(file, bytes) == FileStore::ReadResult::Unusable);
        CHECK(bytes == "kept");
        CHECK_FALSE(store.write(file, Content));
        CHECK(store.errorCode() != 0);
        CHECK(isFolder(file));
        CHECK(namesIn(path) == std::vector<std::string>{"Dvojstopa.ini"});

        // NUL names the device in whatever folder it is written, so a save that took it for a file
        // could report success and lose the content. The listing after it shows that no file of
        // that name was made either.
        CHECK(store.read(at("NUL"), bytes) == FileStore::ReadResult::Unusable);
        CHECK_FALSE(store.write(at("NUL"), Content));
        CHECK(namesIn(path) == std::vector<std::string>{"Dvojstopa.ini"});
    }

    TEST_CASE("a full disk: the old file stays as it was, and no new file is left")
    {
        const std::string disk = smallDiskOrSkip();
        if (disk.empty())
            return;
        Folder folder(disk);
        Win32FileStore store;
        const std::string file = folder.at("Dvojstopa.ini");
        REQUIRE(store.write(file, Content));
        // Filled after the first save, which needs room, and before the listing, which is to
        // include the filler.
        fillWithBytes(folder.at("filler"));
        const std::vector<std::string> before = namesIn(folder.path);

        // Both the old content and the 20000 bytes more would have to fit, and the disk has no
        // byte left.
        CHECK_FALSE(store.write(file, Content + std::string(20000, ';')));
        CHECK(isDiskFull(store.errorCode()));
        CHECK(contentOf(file) == Content);
        CHECK(namesIn(folder.path) == before);
    }

    TEST_CASE("a folder that takes no new file: the file itself is written, complete or not at all")
    {
        const std::string disk = smallDiskOrSkip();
        if (disk.empty())
            return;
        Folder folder(disk);
        Win32FileStore store;
        const std::string file = folder.at("Dvojstopa.ini");
        // The file must exist before the folder is filled, since afterwards it could not be made.
        REQUIRE(plant(file, Content) == 0);
        fillWithFiles(folder);
        const std::vector<std::string> before = namesIn(folder.path);

        // 37 bytes of Content, 6 of the key, 3000 digits and the line end: 3045 in all. The save
        // of "short" that follows must then cut the file, or 3040 old bytes would stay behind the
        // new five.
        const std::string longer = Content + "Vstup=" + std::string(3000, '1') + "\r\n";
        REQUIRE(store.write(file, longer));
        CHECK(contentOf(file) == longer);
        REQUIRE(store.write(file, "short"));
        CHECK(contentOf(file) == "short");

        // No room for a longer file either: the room is asked for before a
        // byte of the old content changes.
        fillWithBytes(folder.at("filler-0"));
        // A tmpfs gives out whole pages, 4096 bytes on x86, so 3045 bytes might still fit in the
        // page that the file has. Twice as much, 6090, needs a further one.
        CHECK_FALSE(store.write(file, longer + longer));
        CHECK(isDiskFull(store.errorCode()));
        CHECK(contentOf(file) == "short");
        CHECK(namesIn(folder.path) == before);
    }
}

// The same suite name as above: a run filtered by suite takes both blocks.
TEST_SUITE("file store")
{
    TEST_CASE_FIXTURE(TemporaryFolder, "a new settings file ends its lines in CR LF, an existing one keeps its own")
    {
        Win32FileStore store;
        const std::string file = at("Dvojstopa.ini");
        REQUIRE((LinkSettings{"COM3", BaudRate::Baud9600}.write(store, file)));
        CHECK(contentOf(file) == "[Serial]\r\nCom=COM3\r\nBaudRate=9600\r\n");
        // Planted with bare LF and without a baud rate: the port is changed in its own line, the
        // missing key is added with the file's LF, and the user's comment stays.
        REQUIRE(plant(file, "; mine\n[Serial]\nCom=COM1\n") == 0);
        REQUIRE((LinkSettings{"COM3", BaudRate::Baud9600}.write(store, file)));
        CHECK(contentOf(file) == "; mine\n[Serial]\nCom=COM3\nBaudRate=9600\n");
    }

    TEST_CASE_FIXTURE(TemporaryFolder, "a read removes the new files that killed saves left, but not those of a running process")
    {
        const std::string file = at("Dvojstopa.ini");
        REQUIRE(plant(file, "[Serial]\r\nCom=COM2\r\n") == 0);
        // No process has this number: they are multiples of 4, and far smaller.
        const std::string gone = SaveJournal::sideName("Dvojstopa.ini", 0xFFFFFFF1u, 0);
        const std::string running = SaveJournal::sideName("Dvojstopa.ini", GetCurrentProcessId(), 1);
        const std::string other = SaveJournal::sideName("Other.ini", 0xFFFFFFF1u, 0);
        for (const std::string &name : {gone, running, other})
            REQUIRE(plant(at(name), "half a sa") == 0);
        Win32FileStore store;
        // The settings are read through the store, and this read does the clean-up. Of the three
        // leftovers one goes: the second bears the number of this running process, the third
        // belongs to another settings file, although its process is gone too.
        CHECK(LinkSettings::read(store, file).port == "COM2");
        CHECK(namesIn(path) == std::vector<std::string>{"Dvojstopa.ini", running, other});
        // also when the killed save was the first, and there is no file yet
        REQUIRE(DeleteFileW(toWide(file).c_str()));
        REQUIRE(plant(at(gone), "") == 0);
        // COM1 is what LinkSettings gives when there is no file, so the leftover was not taken for
        // the settings.
        CHECK(LinkSettings::read(store, file).port == "COM1");
        CHECK(namesIn(path) == std::vector<std::string>{running, other});
    }

    TEST_CASE_FIXTURE(TemporaryFolder, "the journal of a killed in-place save completes the file at the next read, or is discarded")
    {
        const std::string journals = at("journals");
        REQUIRE(CreateDirectoryW(toWide(journals).c_str(), nullptr));
        const std::string file = at("Dvojstopa.ini");
        // The two contents differ in length, 5024 and 5025 bytes, so everything behind the port is
        // moved by one. The mixed file of the first case, 3000 new bytes and 2024 old ones, is
        // therefore also one byte short of the new content.
        const std::string before = "[Serial]\r\nCom=COM1\r\n; " + std::string(5000, 'x') + "\r\n";
        const std::string after = "[Serial]\r\nCom=COM12\r\n; " + std::string(5000, 'x') + "\r\n";
        size_t offset = 0;
        const std::string journal = SaveJournal::make(file, before, after, offset);
        const std::string journalFile = journals + "\\" + SaveJournal::journalName(file);
        struct Case
        {
            const char *name;
            std::string file;    // as the kill left it
            std::string journal; // as the kill left it
            std::string read;
        };
        // A whole journal wins whatever state the file is in, even when the file is already
        // finished. Half a journal is paired with the untouched old file, because the file is
        // written only once the journal is complete; such a journal is dropped and the old content
        // stands.
        const Case cases[] = {
            {"killed while the file was written", after.substr(0, 3000) + before.substr(3000), journal, after},
            {"killed after the file was written", after, journal, after},
            {"killed while the journal was written", before, journal.substr(0, journal.size() / 2), before},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
            REQUIRE(plant(file, c.file) == 0);
            REQUIRE(plant(journalFile, c.journal) == 0);
            // A new store for each case, made after the planting, as a program started after the
            // kill would have it.
            Win32FileStore store(journals);
            std::string bytes;
            CHECK(store.read(file, bytes) == FileStore::ReadResult::Read);
            CHECK(bytes == c.read);
            // Read again by a store without the journals, to show that the file itself was
            // completed and not just the returned bytes.
            CHECK(contentOf(file) == c.read);
            CHECK(namesIn(journals).empty());
        }
    }
}

TEST_SUITE("settings location")
{
    TEST_CASE("a settings file beside the program, in a folder that takes no new file, is read and saved in place there")
    {
        const std::string disk = smallDiskOrSkip();
        if (disk.empty())
            return;
        // On the ordinary disk, because the small one is about to be full and could not take a
        // journal.
        TemporaryFolder journals;
        Folder folder(disk);
        const std::string file = folder.at("Dvojstopa.ini");
        REQUIRE(plant(file, "; mine\r\n[Serial]\r\nCom=COM7\r\nBaudRate=300\r\n") == 0);
        fillWithFiles(folder);
        // The rest of the test means nothing if the folder still takes files, hence REQUIRE.
        REQUIRE_FALSE(SettingsLocation::folderTakesNewFiles(folder.path));
        const std::vector<std::string> before = namesIn(folder.path);

        // An existing file is chosen although the folder takes no new ones; without the file, the
        // choice falls on the application data, as a later test shows.
        REQUIRE(SettingsLocation::filePathFor(folder.path, "Dvojstopa.ini") == file);
        Win32FileStore store(journals.path);
        const LinkSettings settings = LinkSettings::read(store, file);
        CHECK(settings.port == "COM7");
        CHECK(settings.baudRate == BaudRate::Baud300);
        // The new values make the text 4 bytes longer, one for the port and three for the baud
        // rate, so the file has to grow in place.
        CHECK((LinkSettings{"COM12", BaudRate::Baud115200}.write(store, file)));
        CHECK(contentOf(file) == "; mine\r\n[Serial]\r\nCom=COM12\r\nBaudRate=115200\r\n");
        CHECK(namesIn(folder.path) == before);
        // A journal that stayed after a finished save would be applied again at a later read.
        CHECK(namesIn(journals.path).empty());
    }

    TEST_CASE("beside the program when its folder takes new files, leaving nothing there")
    {
        const std::string program = SettingsLocation::programFolder();
        REQUIRE_FALSE(program.empty());
        // Listed before and after the call, since finding out whether a folder takes new files
        // must not leave a trial file there.
        const std::vector<std::string> before = namesIn(program);
        CHECK(SettingsLocation::filePath("Dvojstopa.ini") == program + "\\Dvojstopa.ini");
        CHECK(namesIn(program) == before);
    }

    TEST_CASE("in the roaming application data when the program's folder takes no new file")
    {
        const std::string appData = SettingsLocation::roamingAppData();
        REQUIRE_FALSE(appData.empty());
        const std::string expected = appData + "\\Dvojstopa\\Dvojstopa.ini";
        // A folder that does not exist takes no files either, so this half works without the small
        // disk.
        CHECK(SettingsLocation::filePathFor(temporaryFolder() + "\\no such folder", "Dvojstopa.ini") == expected);

        // Not smallDiskOrSkip, whose message would say that the test is skipped when its first
        // half has already run.
        const std::string disk = smallDisk();
        if (disk.empty()) {
            MESSAGE("a full folder skipped: no small disk");
            return;
        }
        Folder folder(disk);
        fillWithFiles(folder);
        CHECK_FALSE(SettingsLocation::folderTakesNewFiles(folder.path));
        CHECK(SettingsLocation::filePathFor(folder.path, "Dvojstopa.ini") == expected);
    }
}

TEST_SUITE("recording files")
{
    TEST_CASE("the system's words for a code, without their line end")
    {
        const std::string message = systemMessage(ERROR_FILE_NOT_FOUND);
        CHECK_FALSE(message.empty());
        CHECK(message.find_first_of("\r\n") == std::string::npos);
        CHECK(message != systemMessage(ERROR_DISK_FULL));
        // A code that the system has no words for gives its number in decimal: 0x2badc0de is
        // 732807390.
        CHECK(systemMessage(0x2badc0de) == "(win error code: 732807390)");
    }

    TEST_CASE_FIXTURE(TemporaryFolder, "a recording holds every byte appended; one being written can be opened")
    {
        const std::string file = at("zaznam.bin");
        // Content left over from this older file would show in the comparisons of size and bytes
        // below.
        REQUIRE(plant(file, "an older file, emptied") == 0);
        Win32RecordingFile recording;
        std::string error;
        REQUIRE(recording.create(file, error));
        const std::string bytes = patternBytes((3 << 20) + 5); // more than one write can take
        REQUIRE(append(recording, bytes.substr(0, 1000), error));

        // Opened and read while it grows.
        Win32RecordingSource growing;
        REQUIRE_MESSAGE(growing.open(file, error), error);
        // The bytes are there for a reader right after append, without finish; both sides must
        // also open the file so that the other may have it open.
        CHECK(growing.size() == 1000);
        CHECK(readSource(growing) == bytes.substr(0, 1000));

        REQUIRE(append(recording, bytes.substr(1000), error));
        // Appending nothing succeeds and changes nothing.
        REQUIRE(append(recording, "", error));
        REQUIRE(recording.finish(error));
        CHECK(contentOf(file) == bytes);

        // Reads at any offset, whatever was read before.
        Win32RecordingSource source;
        REQUIRE(source.open(file, error));
        CHECK(source.size() == int64_t(bytes.size()));
        uint8_t some[3] = {};
        // The end is read first and then offset 7, so a source that merely read on from its last
        // position would fail. Offset 7 holds 49, 56 and 63.
        REQUIRE(source.read(int64_t(bytes.size()) - 3, some, 3, error));
        CHECK(std::string(reinterpret_cast<const char *>(some), 3) == bytes.substr(bytes.size() - 3));
        REQUIRE(source.read(7, some, 3, error));
        CHECK(std::string(reinterpret_cast<const char *>(some), 3) == bytes.substr(7, 3));
        // Past the end: a short read is a failure.
        CHECK_FALSE(source.read(int64_t(bytes.size()) - 1, some, 2, error));
        CHECK(error == systemMessage(ERROR_HANDLE_EOF));
    }

    TEST_CASE_FIXTURE(TemporaryFolder, "what cannot be opened as a recording says why")
    {
        REQUIRE(CreateDirectoryW(toWide(at("folder.bin")).c_str(), nullptr));
        REQUIRE(plant(at("locked.bin"), "x") == 0);
        // Opened with no sharing, so another open fails with a sharing violation. The handle has
        // to live until the loop below is done.
        const KernelHandle locked(CreateFileW(toWide(at("locked.bin")).c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        REQUIRE(locked.valid());
        const struct
        {
            std::string path;
            std::string reason;
        } cases[] = {
            {at("folder.bin"), WindowTexts::NotRegularFile},
            {at("NUL"), WindowTexts::NotRegularFile},
            {at("missing.bin"), systemMessage(ERROR_FILE_NOT_FOUND)},
            {at("no folder\\x.bin"), systemMessage(ERROR_PATH_NOT_FOUND)},
            {at("locked.bin"), systemMessage(ERROR_SHARING_VIOLATION)},
        };
        for (const auto &item : cases) {
            CAPTURE(item.path);
            Win32RecordingSource source;
            std::string error;
            CHECK_FALSE(source.open(item.path, error));
            CHECK(error == item.reason);
        }

        // A recording is not started where no file can be made.
        Win32RecordingFile recording;
        std::string error;
        CHECK_FALSE(recording.create(at("no folder\\x.bin"), error));
        CHECK(error == systemMessage(ERROR_PATH_NOT_FOUND));
        // Unlike open above, create reports a folder with the system's own code, access denied.
        CHECK_FALSE(recording.create(at("folder.bin"), error));
        CHECK(error == systemMessage(ERROR_ACCESS_DENIED));
    }

    TEST_CASE("a full disk: the append fails with the system's reason and the file keeps a prefix")
    {
        const std::string disk = smallDiskOrSkip();
        if (disk.empty())
            return;
        Folder folder(disk);
        const std::string file = folder.at("zaznam.bin");
        Win32RecordingFile recording;
        std::string error;
        REQUIRE(recording.create(file, error));
        const std::string bytes = patternBytes(64 << 10);
        bool appended = true;
        int batches = 0;
        // The step also runs after the append that fails, so batches counts that one too and
        // batches - 1 were taken whole. With 64 KiB each, a disk of 256 KiB holds at most four, so
        // the bound of 10 is reached only if failures go unreported.
        for (; appended && batches < 10; ++batches)
            appended = append(recording, bytes, error);
        REQUIRE_FALSE(appended);
        CHECK((error == systemMessage(ERROR_DISK_FULL) || error == systemMessage(ERROR_HANDLE_DISK_FULL)));
        CHECK(recording.finish(error));

        const std::string kept = contentOf(file);
        // The failed batch may have been written in part, so the size has a lower limit and no
        // exact value; the comparison with all that was fed then covers such a part as well.
        CHECK(kept.size() >= size_t(batches - 1) * bytes.size());
        std::string fed;
        for (int i = 0; i < batches; ++i)
            fed += bytes;
        CHECK(fed.compare(0, kept.size(), kept) == 0);
    }
}

TEST_SUITE("CSV file")
{
    TEST_CASE_FIXTURE(TemporaryFolder, "what stands at the path is replaced whole, or refused at once with nothing written")
    {
        const std::string text = "x;Vstup_1;Vstup_2\r\n0;1;2\r\n";
        REQUIRE(plant(at("old.csv"), "older") == 0);
        REQUIRE(plant(at("readonly.csv"), "older") == 0);
        REQUIRE(SetFileAttributesW(toWide(at("readonly.csv")).c_str(), FILE_ATTRIBUTE_READONLY));
        REQUIRE(CreateDirectoryW(toWide(at("folder.csv")).c_str(), nullptr));
        // The refusals must come from create, before any text is handed over, which the step in
        // front of the reason proves.
        const struct
        {
            std::string name;
            std::string said;    // empty: saved
            std::string content; // afterwards
        } cases[] = {
            {"new.csv", "", text},
            {"old.csv", "", text},
            {"readonly.csv", std::string("create: ") + WindowTexts::ReadOnlyFile, "older"},
            {"folder.csv", std::string("create: ") + WindowTexts::NotRegularFile, "(unreadable)"},
        };
        for (const auto &item : cases) {
            CAPTURE(item.name);
            CHECK(saveCsv(at(item.name), text) == item.said);
            CHECK(bytesOf(at(item.name)) == item.content);
        }
        CHECK((GetFileAttributesW(toWide(at("readonly.csv")).c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
        // Neither the saves nor the refusals left a file of their own beside these four.
        CHECK(namesIn(path) == std::vector<std::string>{"folder.csv", "new.csv", "old.csv", "readonly.csv"});
        REQUIRE(SetFileAttributesW(toWide(at("readonly.csv")).c_str(), FILE_ATTRIBUTE_NORMAL)); // to be removed
    }

    TEST_CASE_FIXTURE(TemporaryFolder, "a killed save leaves nothing beside the file; what an ended process left is removed at the next save")
    {
        const std::string file = at("vzorky.csv");
        REQUIRE(plant(file, "older") == 0);
        // Both paths are quoted because they may hold spaces. The string is not const, since
        // CreateProcessW may write into the command line it is given.
        std::wstring command = L"\"" + programFolder() + L"csv_killed_save.exe\" \"" + toWide(file) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        REQUIRE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
        // Windows gives a process number to no other process while a handle to the old one is
        // open, so the number used further down still means the ended one.
        const KernelHandle process(started.hProcess);
        const KernelHandle thread(started.hThread);
        REQUIRE(WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0);
        DWORD code = 0;
        REQUIRE(GetExitCodeProcess(process.get(), &code));
        // The 9 must equal KilledExitCode in csv_killed_save.cpp. A 1 would mean that create or
        // append failed, a 2 wrong arguments, and then the checks below would prove nothing.
        REQUIRE(code == 9); // killed once it had written
        CHECK(bytesOf(file) == "older");
        CHECK(namesIn(path) == std::vector<std::string>{"vzorky.csv"});

        // What saves left all the same: of the ended process, of this one
        // (a save that runs), of another file.
        const std::string ended = SaveJournal::sideName("vzorky.csv", started.dwProcessId, 0);
        const std::string running = SaveJournal::sideName("vzorky.csv", GetCurrentProcessId(), 7);
        const std::string other = SaveJournal::sideName("jine.csv", started.dwProcessId, 0);
        for (const std::string &name : {ended, running, other})
            REQUIRE(plant(at(name), "half a sa") == 0);
        CHECK(saveCsv(file, "x;Vstup_1;Vstup_2\r\n") == "");
        CHECK(bytesOf(file) == "x;Vstup_1;Vstup_2\r\n");
        // The save removed just the leftover of the ended process for this very file, and kept the
        // one with this process's own number.
        CHECK(namesIn(path) == std::vector<std::string>{other, "vzorky.csv", running});
    }
}
