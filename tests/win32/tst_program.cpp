// SPDX-License-Identifier: GPL-3.0-or-later
// Dvojstopa.exe itself under Wine, driven from another process as a user
// would drive it: a copy of the program in a folder of its own with its
// settings file beside it, its port a pseudo-terminal that pty_peer.py
// serves, its controls found by their ids and clicked, its texts read back,
// and its real error box read and closed.
//
//   tst_program PATH-OF-Dvojstopa.exe
#include "LinkSettings.h"
#include "MainWindow.h"
#include "MemoryFileStore.h"
#include "PtyPeer.h"
#include "RangeLabels.h"
#include "WideText.h"
#include "Win32FileStore.h"

#define DOCTEST_CONFIG_IMPLEMENT
#include <cstdio>
#include <dbt.h>
#include <doctest/doctest.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

using Id = MainWindow::ControlId;

// Set by main before the tests run. ProgramRun copies this file for each run, while the resource
// test reads the icon, version and manifest from it in place.
std::wstring programPath; // the program under test, as Windows names it

// Waits until done() holds, looking every few milliseconds: the program
// runs in a process of its own, whose events this one does not see.
template <typename Condition>
bool waitUntil(Condition done, DWORD guardMs = 30000)
{
    const ULONGLONG end = GetTickCount64() + guardMs;
    // The condition is tried before the clock is looked at, so it runs at least once even with a
    // guard of 0. Callers also use it to store a handle they were waiting for.
    while (!done()) {
        if (GetTickCount64() >= end)
            return false;
        Sleep(20);
    }
    return true;
}

// The send blocks until the program's window has answered, and the system carries the text across
// the process border. At most 511 characters come back; a send that fails leaves the zeroed
// buffer, thus an empty string.
std::wstring textOf(HWND window)
{
    wchar_t text[512] = {};
    // Sent, not read from this process's copy: the control's own text.
    SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string readFile(const std::wstring &path)
{
    Win32FileStore store;
    std::string bytes;
    // A failed read gives a marker instead of an empty string, so a missing file cannot pass for
    // an empty one in a comparison.
    if (store.read(toUtf8(path), bytes) != FileStore::ReadResult::Read)
        return "(no file)";
    return bytes;
}

// Has LinkSettings write to an empty store in memory, so the expected bytes come from the settings
// writer and not from a second spelling of the format.
std::string settingsFileOf(const std::string &port, BaudRate rate)
{
    MemoryFileStore memory;
    memory.lineEnd = "\r\n"; // a new file, as Windows writes it
    REQUIRE(LinkSettings{port, rate}.write(memory, "settings"));
    return memory.files["settings"];
}

// Carries the question into the EnumWindows callback and the answer out of it, through the one
// LPARAM the callback is given. found stays null when nothing matches.
struct WindowSearch
{
    DWORD process;
    const wchar_t *className;
    HWND found;
};

// A top-level window of the process, of the class.
HWND windowOf(DWORD process, const wchar_t *className)
{
    WindowSearch search{process, className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto &state = *reinterpret_cast<WindowSearch *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            // Hidden windows are passed over, so whoever waits on windowOf waits until the window
            // is shown and not merely created.
            if (owner != state.process || std::wstring(name) != state.className || !IsWindowVisible(window))
                return TRUE;
            state.found = window;
            // FALSE ends the enumeration at the first match and makes EnumWindows itself return
            // FALSE, so the result is taken from found and not from the call.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A copy of the program in a folder of its own, run there.
struct ProgramRun
{
    std::wstring folder;
    std::wstring settingsPath;
    // Zeroed until start() succeeds; the destructor takes a null hProcess to mean that nothing was
    // run.
    PROCESS_INFORMATION process{};
    HWND window = nullptr;

    std::wstring exeName;

    // The program copied into a folder of its own as exeName.
    explicit ProgramRun(const std::string &settings, std::wstring exe = L"Dvojstopa.exe")
        : exeName(std::move(exe))
    {
        wchar_t base[MAX_PATH + 1] = {};
        REQUIRE(GetTempPathW(MAX_PATH + 1, base) > 0);
        static unsigned counter = 0;
        // The process id keeps test programs running side by side apart, the counter the runs
        // within one: the third run of process 420 gets dvojstopa-program-420-3.
        folder = std::wstring(base) + L"dvojstopa-program-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(++counter);
        REQUIRE(CreateDirectoryW(folder.c_str(), nullptr));
        // The settings name does not follow exeName: the run as MERAK.V2.EXE expects this same
        // Dvojstopa.ini.
        settingsPath = folder + L"\\Dvojstopa.ini";
        REQUIRE(CopyFileW(programPath.c_str(), (folder + L"\\" + exeName).c_str(), TRUE));
        // Empty settings leave the path free, which lets a test put something else there before
        // start().
        if (!settings.empty()) {
            Win32FileStore store;
            REQUIRE(store.write(toUtf8(settingsPath), settings));
        }
    }

    ~ProgramRun()
    {
        if (process.hProcess) {
            // A test that stops early leaves the program running. It has to be gone before the
            // deletions below, since Windows does not delete the file of a running executable.
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 99);
                WaitForSingleObject(process.hProcess, 10000);
            }
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        // A test may have left a directory or a file at this path, so both removals are tried and
        // the one that does not fit simply fails. The folder goes last because it must be empty.
        RemoveDirectoryW(settingsPath.c_str());
        DeleteFileW(settingsPath.c_str());
        DeleteFileW((folder + L"\\" + exeName).c_str());
        RemoveDirectoryW(folder.c_str());
    }

    void start()
    {
        // Quoted because the temporary path may contain spaces. The string is a local, writable
        // one, as CreateProcessW may modify its command line buffer.
        std::wstring commandLine = L"\"" + folder + L"\\" + exeName + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        REQUIRE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                               &startup, &process));
        // The assignment inside the condition fills window, on which control() and the tests
        // depend; it is set once the main window is visible.
        REQUIRE(waitUntil([&] { return (window = windowOf(process.dwProcessId, MainWindow::ClassName)) != nullptr; }));
    }

    HWND control(int id) const { return GetDlgItem(window, id); }

    // Ends with the exit code, or -1 when it has not ended in time.
    long exitCode(DWORD guardMs = 30000)
    {
        if (WaitForSingleObject(process.hProcess, guardMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return long(code);
    }

    // A timeout of 0 asks for the state now, without waiting.
    bool ended() { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }
};

// Turns "/tmp/a.exe" into "Z:\tmp\a.exe" and "build/a.exe" into "build\a.exe"; a path with a drive
// letter and backslashes comes through unchanged.
std::wstring windowsPath(const char *path)
{
    std::wstring wide = toWide(path);
    // A path of the build machine: Wine's drive Z: is its root.
    if (!wide.empty() && wide[0] == L'/')
        wide = L"Z:" + wide;
    for (wchar_t &c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

} // namespace

TEST_SUITE("program")
{
    TEST_CASE("the port of the settings file is listed and opened by a click; bytes and Test are drawn; closing saves")
    {
        PtyPeer peer;
        REQUIRE_MESSAGE(peer.connected(), "run under pty_peer.py, which serves the far end");
        REQUIRE(peer.tell("open"));
        const std::string port = PtyPeer::portName();
        // Written with bare line feeds, whereas a new file gets CR LF. The comparison after
        // closing expects the same bytes, so saving has to keep the line ends it found.
        ProgramRun run("[Serial]\nCom=" + port + "\nBaudRate=57600\n");
        run.start();

        CHECK(textOf(run.window) == L"Dvojstopa");
        // The port list is the system's, where Wine lists the test's port.
        CHECK(textOf(run.control(Id::PortSelectorId)) == toWide(port));
        CHECK(textOf(run.control(Id::SpeedSelectorId)) == L"57600");
        CHECK(textOf(run.control(Id::LinkIndicatorId)) == L"Odpojeno");
        CHECK(textOf(run.control(Id::OldestSampleLabelId)) == L"9487");
        CHECK(textOf(run.control(Id::NewestSampleLabelId)) == L"0");

        SendMessageW(run.control(Id::ConnectButtonId), BM_CLICK, 0, 0);
        CHECK(waitUntil([&] { return textOf(run.control(Id::LinkIndicatorId)) == L"Pripojeno"; }));
        CHECK(textOf(run.control(Id::ConnectButtonId)) == L"Odpojit");

        const size_t count = 1000;
        REQUIRE(peer.tell("send " + std::to_string(count)));
        int32_t channel1 = 0;
        // Bytes below 128 are channel 1's samples and the rest channel 2's. The label numbers
        // samples of channel 1, not bytes: 5, 200, 127 would count as 2.
        for (const uint8_t byte : PtyPeer::pattern(0, count))
            channel1 += byte < 128;
        // Waits for the exact number, so a lost or doubled byte of channel 1 ends in a timeout.
        // This must come before the test signal, which moves the count on.
        CHECK(waitUntil([&] { return textOf(run.control(Id::NewestSampleLabelId)) == std::to_wstring(channel1); }));
        CHECK(textOf(run.control(Id::OldestSampleLabelId))
              == toWide(RangeLabels::leftText(channel1, SampleHistory::Length, SampleHistory::SampleNumberModulus)));

        SendMessageW(run.control(Id::TestSignalBoxId), BM_CLICK, 0, 0);
        CHECK(waitUntil([&] {
            // The signal keeps running while the label is read, so only a lower bound can be
            // checked; two more samples show that it repeats.
            return std::stoi(textOf(run.control(Id::NewestSampleLabelId))) >= channel1 + 2;
        }));

        PostMessageW(run.window, WM_CLOSE, 0, 0);
        CHECK(run.exitCode() == 0);
        CHECK(readFile(run.settingsPath) == "[Serial]\nCom=" + port + "\nBaudRate=57600\n");
    }

    TEST_CASE("the port list is the system's again at its news of a change")
    {
        ProgramRun run("[Serial]\nCom=COM1\nBaudRate=57600\n");
        run.start();
        const HWND ports = run.control(Id::PortSelectorId);
        const LRESULT before = SendMessageW(ports, CB_GETCOUNT, 0, 0);
        REQUIRE(before > 0);

        // A driver's port, where the system keeps it; Wine tells no window.
        HKEY key = nullptr;
        REQUIRE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS);
        const wchar_t *value = L"\\Device\\DvojstopaTestPort";
        const std::wstring port = L"COM47";
        // The length is in bytes and includes the terminator: "COM47" is 5 + 1 characters of 2
        // bytes, thus 12.
        REQUIRE(RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(port.c_str()),
                               DWORD((port.size() + 1) * sizeof(wchar_t)))
                == ERROR_SUCCESS);
        // Sent, not posted: it returns once the window has handled the message, so the list is
        // counted at once without waitUntil.
        SendMessageW(run.window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        CHECK(SendMessageW(ports, CB_GETCOUNT, 0, 0) == before + 1);
        CHECK(SendMessageW(ports, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(port.c_str())) != CB_ERR);

        // The registry outlives both processes, so the value is taken out again; the second
        // message then has to bring the list back to its first length with COM1 still selected.
        CHECK(RegDeleteValueW(key, value) == ERROR_SUCCESS);
        RegCloseKey(key);
        SendMessageW(run.window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        CHECK(SendMessageW(ports, CB_GETCOUNT, 0, 0) == before);
        CHECK(textOf(ports) == L"COM1");

        PostMessageW(run.window, WM_CLOSE, 0, 0);
        CHECK(run.exitCode() == 0);
    }

    TEST_CASE("a settings file that cannot be written keeps the window open with the error box; the next close ends")
    {
        // The box's caption is the title of the executable's name.
        const std::pair<const wchar_t *, const wchar_t *> names[] = {{L"Dvojstopa.exe", L"Dvojstopa"},
                                                                     {L"MERAK.V2.EXE", L"Merak"}};
        // The second name shows that the caption stops at the first dot and changes case:
        // "MERAK.V2.EXE" gives "Merak", not "Merak.v2".
        for (const auto &[exe, caption] : names) {
            INFO(toUtf8(exe));
            ProgramRun run("", exe);
            // A directory in the file's place makes the write fail without touching any
            // permissions.
            REQUIRE(CreateDirectoryW(run.settingsPath.c_str(), nullptr));
            run.start();

            // Posted, because the error box runs its own message loop inside the close; a sent
            // message would not return until the box was dismissed, and this test is what
            // dismisses it.
            PostMessageW(run.window, WM_CLOSE, 0, 0);
            HWND box = nullptr;
            // #32770 is the system's window class for dialogs, message boxes included.
            REQUIRE(waitUntil([&] { return (box = windowOf(run.process.dwProcessId, L"#32770")) != nullptr; }));
            CHECK(textOf(box) == caption);
            // The box's text is its static control 0xFFFF.
            CHECK(textOf(GetDlgItem(box, 0xFFFF)) == L"Unable to write to " + run.settingsPath + L".");
            CHECK(GetWindow(box, GW_OWNER) == run.window);
            CHECK_FALSE(run.ended());
            CHECK(IsWindowVisible(run.window));

            PostMessageW(box, WM_COMMAND, IDOK, 0);
            REQUIRE(waitUntil([&] { return !IsWindow(box); }));
            CHECK_FALSE(run.ended());

            // With the directory gone the next close can write. No settings were ever read in this
            // run, so the file must hold the defaults, COM1 and 19200.
            REQUIRE(RemoveDirectoryW(run.settingsPath.c_str()));
            PostMessageW(run.window, WM_CLOSE, 0, 0);
            CHECK(run.exitCode() == 0);
            CHECK(readFile(run.settingsPath) == settingsFileOf("COM1", BaudRate::Baud19200));
        }
    }

    TEST_CASE("the program carries its icon, version and manifest")
    {
        // Loaded as data only: the resources can be read, but none of the program's code runs in
        // this process.
        const HMODULE image = LoadLibraryExW(programPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        REQUIRE(image);
        CHECK(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) != nullptr); // RT_MANIFEST
        for (const int size : {16, 32, 48, 256}) {
            CAPTURE(size);
            const HICON icon = static_cast<HICON>(LoadImageW(image, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
            CHECK(icon != nullptr);
            ICONINFO info{};
            if (icon && GetIconInfo(icon, &info)) {
                BITMAP bitmap{};
                GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
                CHECK(bitmap.bmWidth == size);
                // GetIconInfo hands out new bitmaps that belong to the caller, apart from the
                // icon, so they are deleted separately from it.
                DeleteObject(info.hbmColor);
                DeleteObject(info.hbmMask);
            }
            if (icon)
                DestroyIcon(icon);
        }
        FreeLibrary(image);

        DWORD ignored = 0;
        // The size is 0 when there is no version resource, which leaves the vector empty for the
        // check that follows.
        std::vector<BYTE> version(GetFileVersionInfoSizeW(programPath.c_str(), &ignored));
        REQUIRE_FALSE(version.empty());
        REQUIRE(GetFileVersionInfoW(programPath.c_str(), 0, DWORD(version.size()), version.data()));
        // Will point into the version buffer, so it is valid only as long as that vector and is
        // not freed.
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        REQUIRE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
        REQUIRE(fixed);
        // Each DWORD packs two 16-bit numbers: version 2.5.1 has 0x00020005 in MS and 0x00010000
        // in LS.
        CHECK(HIWORD(fixed->dwFileVersionMS) == DVOJSTOPA_VERSION_MAJOR);
        CHECK(LOWORD(fixed->dwFileVersionMS) == DVOJSTOPA_VERSION_MINOR);
        CHECK(HIWORD(fixed->dwFileVersionLS) == DVOJSTOPA_VERSION_PATCH);
    }
}

int main(int argc, char **argv)
{
    doctest::Context context;
    context.applyCommandLine(argc, argv);
    // The first argument that is no option of doctest names the program.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            programPath = windowsPath(argv[i]);
    // Checked before any test starts, since the tests have nothing to copy or load without a path;
    // the exit code 2 marks wrong usage.
    if (programPath.empty()) {
        std::fprintf(stderr, "usage: tst_program PATH-OF-Dvojstopa.exe\n");
        return 2;
    }
    return context.run();
}
