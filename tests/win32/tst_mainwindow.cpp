// SPDX-License-Identifier: GPL-3.0-or-later
// The main window under Wine: its controls, layout and scale, the session
// driven through its controls on a real pseudo-terminal that pty_peer.py
// serves as a COM port, the settings file on disk, and the close sequence.
// Recording what arrives, opening a recording and saving CSV, on real files
// and on a small full disk (with-small-disk.sh).
// The error box is replaced by a recorder, so that no box waits for a click.
#include "DiskFiles.h"
#include "ErrorBox.h"
#include "ErrorText.h"
#include "FailingAllocations.h"
#include "FakeDevice.h"
#include "LinkSettings.h"
#include "MainWindow.h"
#include "MemoryFileStore.h"
#include "MenuReader.h"
#include "MessagePump.h"
#include "PortList.h"
#include "PtyPeer.h"
#include "RangeLabels.h"
#include "Recorder.h"
#include "SmallDisk.h"
#include "TimesFile.h"
#include "WideText.h"
#include "Win32FileStore.h"
#include "Win32SerialDevice.h"
#include "WindowTexts.h"

#include <algorithm>
#include <commctrl.h>
#include <dbt.h>
#include <winioctl.h>
#include <doctest/doctest.h>
#include <functional>
#include <shellapi.h>
#include <shlobj.h>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using Id = MainWindow::ControlId;

// Takes the place of the modal error box for as long as it lives and keeps
// what would have been shown; whileShown, when set, is what happens while
// the box is open.
struct ErrorRecorder
{
    // Holds the box texts in the order they came, in step with captions. Tests compare the whole
    // vector or its size, so one box too many fails as surely as a wrong text. A test that waits
    // for a further box has to clear it first, because errorShown() is satisfied by what is
    // already here.
    std::vector<std::wstring> shown;
    std::vector<std::wstring> captions;
    // Called from inside the presenter, after the text was stored, so code run here can already
    // find its box in shown. The presenter returns when this does, which is what makes it stand
    // for the time a modal box stays open.
    std::function<void()> whileShown;

    // Installs a presenter that captures this, so the recorder has to stay at one address for as
    // long as the presenter is set. It must also exist before the code whose errors are to be
    // caught.
    ErrorRecorder()
    {
        ErrorBox::setPresenter([this](HWND, const std::wstring &caption, const std::wstring &text) {
            captions.push_back(caption);
            shown.push_back(text);
            if (whileShown)
                whileShown();
        });
    }
    // Clears the presenter, whose lambda points into this object. It does not put an earlier
    // presenter back, so after the recorder made last has gone, none is set.
    ~ErrorRecorder() { ErrorBox::setPresenter(nullptr); }
    // A copy would not be what the presenter writes to, yet its destructor would clear the
    // presenter under the original.
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;
};

// A folder of its own under the temporary folder, or under parent,
// removed with what it holds.
struct TemporaryFolder
{
    // Without a backslash at its end; callers append one with the name, as in path +
    // L"\\zaznam.bin".
    std::wstring path;

    // Makes the folder at once and ends the test if that fails. GetTempPathW gives a path that
    // ends with a backslash, while a given parent is expected without one and gets it added, so
    // both ways lead to the same form of parent.
    explicit TemporaryFolder(std::wstring parent = {})
    {
        if (parent.empty()) {
            wchar_t base[MAX_PATH + 1] = {};
            REQUIRE(GetTempPathW(MAX_PATH + 1, base) > 0);
            parent = base;
        } else {
            parent += L"\\";
        }
        // The process id keeps test runs side by side apart, and the counter keeps the folders of
        // one run apart: process 320 makes dvojstopa-window-320-1, then dvojstopa-window-320-2.
        // CreateDirectoryW refuses a name that exists, so a folder left by another run ends the
        // test and is not used again.
        static unsigned counter = 0;
        path = parent + L"dvojstopa-window-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(++counter);
        REQUIRE(CreateDirectoryW(path.c_str(), nullptr));
    }
    // Failures on the way are passed over, since a destructor has no good way to report them. A
    // file still open without shared deletion keeps its folder on the disk, so whatever holds
    // files here should go before this object does.
    ~TemporaryFolder() { remove(path); }

    // Goes depth first, because RemoveDirectoryW takes empty folders only: files are deleted as
    // they are found, inner folders are emptied by the same function, and the folder itself goes
    // last.
    static void remove(const std::wstring &folder)
    {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // These two entries name the folder itself and its parent. Following them would
                // recurse without end and reach files outside the folder.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring inner = folder + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove(inner);
                else
                    DeleteFileW(inner.c_str());
            } while (FindNextFileW(search, &found));
            // The search holds the folder open, so it is closed before the folder is removed.
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
};

// Gives "(no file)" for whatever result is not Read, a missing file as well as one that could not
// be read. As it does not end the test, it can be called again and again from a pump condition
// until the contents are as expected.
std::string readFile(const std::wstring &path)
{
    Win32FileStore store;
    std::string bytes;
    if (store.read(toUtf8(path), bytes) != FileStore::ReadResult::Read)
        return "(no file)";
    return bytes;
}

// The settings file as the core writes it anew with these values.
std::string settingsFileOf(const std::string &port, BaudRate rate)
{
    // Lets LinkSettings write into memory, so that the expected bytes come from the same writer as
    // the real file and the format is not spelled out here. The members after port and rate keep
    // their initial values, so the result matches a window whose other settings were left alone.
    MemoryFileStore memory;
    memory.lineEnd = "\r\n"; // a new file, as Windows writes it
    REQUIRE(LinkSettings{port, rate}.write(memory, "settings"));
    return memory.files["settings"];
}

// The buffer starts zeroed, so a null handle or a window without text gives an empty string. A
// text longer than 255 characters comes back cut.
std::wstring textOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// An empty selection is CB_ERR and comes back as "(none)", which no test lists as an entry.
// CB_GETLBTEXT is told no buffer size, so an entry has to fit in 255 characters and its closing
// zero.
std::wstring selectedText(HWND selector)
{
    const LRESULT index = SendMessageW(selector, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return L"(none)";
    wchar_t text[256] = {};
    SendMessageW(selector, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Returns the entries in the order the list shows them, so comparing the result checks the order
// too. CB_GETCOUNT answers CB_ERR, which is -1, when it fails; the loop then does not run and the
// result is empty.
std::vector<std::wstring> entriesOf(HWND selector)
{
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(selector, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(selector, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// The tooltip text of a control of the window: the port selector's unless
// another is named.
std::wstring portTipOf(HWND window, int id = MainWindow::PortSelectorId)
{
    // Carries the owner in and the tooltip out through the LPARAM of the enumeration, because a
    // lambda that captures cannot be passed as a Windows callback.
    struct Search
    {
        HWND owner;
        HWND tip;
    } search{window, nullptr};
    // A tooltip is a popup owned by the window and not its child, so GetDlgItem would not find it.
    // It is looked for among the thread's windows by its class and its owner; the owner matters
    // where a test has two main windows at once.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM data) -> BOOL {
            auto &state = *reinterpret_cast<Search *>(data);
            wchar_t name[64] = {};
            GetClassNameW(candidate, name, 64);
            if (std::wstring(name) != TOOLTIPS_CLASSW || GetWindow(candidate, GW_OWNER) != state.owner)
                return TRUE;
            state.tip = candidate;
            // FALSE ends the enumeration at the first match.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.tip)
        return L"(no tooltip)";
    wchar_t text[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    // The tool is named by the window's handle together with the control's handle as its id. A
    // control that was not registered that way leaves the zeroed buffer as it is, and the result
    // is empty.
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(window, id));
    tool.lpszText = text;
    // For this message WPARAM is the size of the buffer in characters, which bounds what is
    // written to text.
    SendMessageW(search.tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// A control's place in its parent's client area.
RECT placeOf(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    // Two points are mapped in one call, the rectangle's top left and bottom right corners, which
    // is why a RECT can be passed as an array of POINT. The parent's client area is the origin,
    // the same one the layout's measures count from.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// The pixel at the middle of a control, as the control paints itself.
COLORREF middlePixel(HWND control)
{
    // The control is asked to draw into a bitmap of its own size, so the result does not depend on
    // whether the window is covered, off the screen or not yet painted.
    RECT client{};
    GetClientRect(control, &client);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's context and not from the memory one: a new memory context holds a
    // monochrome bitmap of one pixel, and a bitmap compatible with it would have no colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    const COLORREF pixel = GetPixel(memory, client.right / 2, client.bottom / 2);
    // A bitmap cannot be deleted while it is selected into a context, so the earlier one goes back
    // in first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixel;
}

// Clicks a button as a user would, through the button itself.
void click(HWND button)
{
    // The message is sent, not posted, so the parent has had its BN_CLICKED when this returns.
    // Tests can therefore check at once what the window does directly, and pump messages only for
    // what comes later.
    SendMessageW(button, BM_CLICK, 0, 0);
}

// The far end of the pseudo-terminal that pty_peer.py serves, opened.
void openFarEnd(PtyPeer &peer)
{
    // Without the script the test ends here with a hint, before a port is touched. Tests call this
    // before they click the connect button, because a port without its far end would not open.
    REQUIRE_MESSAGE(peer.connected(), "run under pty_peer.py, which serves the far end");
    REQUIRE(peer.tell("open"));
}

// A file dialog of the system's as it opened: its title, the name it
// offered and the kinds of file it lists. A timer reads it from inside the
// dialog's own loop, types answer as the file's name and confirms it (an
// empty answer cancels).
struct DialogSeen
{
    // Set before the timer starts, since the callback acts on it the first time it finds the
    // dialog. It is a whole path, so the file lands in the test's folder whatever folder the
    // dialog shows.
    std::wstring answer;
    // Set as soon as the dialog is found. It keeps a later tick from answering twice, and it tells
    // the test that a dialog came at all.
    bool seen = false;
    std::wstring title;
    std::wstring name;
    std::vector<std::wstring> kinds;
};
// A timer callback gets no pointer of the caller's, so the request is reached through this global.
// askWith points it at its own local for the time of the call and sets it back to null; while it
// is null, answerDialog does nothing.
DialogSeen *dialogSeen = nullptr;

// The dialog's controls: the name's field in its combo box and the list of
// the kinds of file (the dialog's templates' cmb13 and cmb1).
constexpr int DialogNameId = 0x47c;
constexpr int DialogKindsId = 0x470;

// Runs on each tick until the dialog is there. The test's own code is blocked in the dialog's
// modal loop at that time, and that loop is what delivers the ticks, so the callback has to do the
// reading and the answering.
void CALLBACK answerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(candidate, name, 64);
            // "#32770" is the class of the system's dialogs. One that is not visible yet is passed
            // over and left to a later tick.
            if (std::wstring(name) != L"#32770" || !IsWindowVisible(candidate))
                return TRUE;
            *reinterpret_cast<HWND *>(found) = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    // Leaving here keeps the timer alive, so the search is made again at the next tick, 50 ms
    // later.
    if (!dialog || !dialogSeen || dialogSeen->seen)
        return;
    // Stopped before the dialog is read and answered, so that no further ticks are set off for a
    // dialog that is about to close.
    KillTimer(nullptr, timer);
    DialogSeen &seen = *dialogSeen;
    seen.seen = true;
    seen.title = textOf(dialog);
    const HWND nameBox = GetDlgItem(dialog, DialogNameId);
    // The field for the name lies two levels inside the control with the dialog's id: a combo box
    // in it, and an edit field in that one. Neither is reached by GetDlgItem on the dialog, so
    // both are looked up by class.
    const HWND field = FindWindowExW(FindWindowExW(nameBox, nullptr, L"ComboBox", nullptr), nullptr, L"Edit", nullptr);
    seen.name = textOf(field);
    seen.kinds = entriesOf(GetDlgItem(dialog, DialogKindsId));
    if (seen.answer.empty()) {
        // Posted, so that the dialog handles its closing from its own loop after this callback has
        // returned, and not from within it.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The text has to stand in the field before the OK command is handled, since the dialog takes
    // the file's name from there.
    SetWindowTextW(field, seen.answer.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// The kinds of file a dialog lists: those named, then every file.
std::vector<std::wstring> dialogKinds(const char *files, const char *pattern)
{
    // Spells out the entries as the dialog's list shows them: files "A" with the pattern "*.bin"
    // gives "A (*.bin)", followed by the entry for every file. The order counts, as the result is
    // compared as a whole.
    return {toWide(files) + L" (" + toWide(pattern) + L")", toWide(WindowTexts::AllFiles) + L" (*.*)"};
}

// Whole seconds, with the milliseconds dropped. Two calls around an action give the seconds a name
// stamped in between may carry.
WindowModel::CalendarTime localTime()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// The main window over a real serial device and real files in a folder of
// its own, with the settings file holding settings (none when empty) and
// the port list given. The session's clock is the system's, moved on by
// the test when it lets time pass.
struct WindowFixture
{
    // The order of the members matters. The recorder comes first, so it is in place before the
    // window is made and goes after it; folder, device and files are used by the window through
    // references and paths, so they are declared before it and outlive it.
    ErrorRecorder errors;
    TemporaryFolder folder;
    // Initialised from folder, so it has to stay declared after it.
    std::wstring settingsPath = folder.path + L"\\Dvojstopa.ini";
    Win32SerialDevice device;
    Win32FileStore files;
    std::vector<ListedPort> ports;
    // When set, how the ports are listed instead of ports.
    std::function<std::vector<ListedPort>()> lister;
    // Milliseconds added to the system's tick count. The clock reads it at every call, so a change
    // holds from the next reading on, and since the tests only add to it, the session's time does
    // not run backwards.
    int64_t clockAhead = 0;
    // Made in make(), after the settings file is in place. The functions handed to the session
    // capture this, so the fixture must not be moved or copied while the window lives.
    std::unique_ptr<MainWindow> window;

    // The plain form: a fixed list of ports, COM1 alone by default. The second text of a
    // ListedPort is what the system knows of the port, empty where the test does not care.
    explicit WindowFixture(const std::string &settings = {}, std::vector<ListedPort> listed = {{"COM1", ""}})
        : ports(std::move(listed))
    {
        make(settings);
    }
    // For tests in which the ports change: listPorts is called anew for each listing, so what it
    // reads may differ from one call to the next. The member ports stays empty and is not
    // consulted.
    WindowFixture(const std::string &settings, std::function<std::vector<ListedPort>()> listPorts)
        : lister(std::move(listPorts))
    {
        make(settings);
    }

    void make(const std::string &settings)
    {
        // Written before the window exists, so that the window finds the file when it starts. An
        // empty string writes nothing, which is how a test gets the start without a settings file.
        if (!settings.empty())
            REQUIRE(files.write(toUtf8(settingsPath), settings));
        window = std::make_unique<MainWindow>(Session::Environment{
            device, files, toUtf8(settingsPath), [this] { return lister ? lister() : ports; },
            [this] { return int64_t(GetTickCount64()) + clockAhead; }});
        // If the window cannot be created, the test ends here with the window's own error text,
        // before a null handle is used further on.
        REQUIRE_MESSAGE(window->create(SW_SHOWNORMAL), window->errorString());
        pumpWaiting();
    }

    ~WindowFixture()
    {
        // Done by hand, ahead of the members' own destruction, so that the messages the window
        // leaves behind can be handled while the recorder is still there. A quit message left in
        // the thread's queue would be met by the next test's message loop.
        window.reset();
        pumpWaiting(); // the quit message of the window's end
    }

    HWND handle() const { return window->handle(); }
    HWND control(int id) const { return GetDlgItem(window->handle(), id); }
    Session &session() { return window->session(); }
    // What the menu's commands lead to once their dialogs closed.
    FileWork &work() { return window->model().fileWork(); }

    // Time passes: the session's clock moves on by ms, and the window's
    // timer comes as it does when what it was set for is due. No other
    // message is handled meanwhile.
    void timePasses(int64_t ms)
    {
        // The clock moves first, because the timer's handler asks it what is due. With the order
        // turned round the handler would find nothing due.
        clockAhead += ms;
        SendMessageW(handle(), WM_TIMER, MainWindow::SessionTimerId, 0);
    }

    // Asks the window to close as its close button does.
    void close() { SendMessageW(handle(), WM_CLOSE, 0, 0); }

    // Pumps until the recorder holds a text, and is false if none comes in the time pumpUntil
    // allows. It does not tell a new box from an earlier one, so shown is cleared before waiting
    // for another.
    bool errorShown() { return pumpUntil([&] { return !errors.shown.empty(); }); }

    // Runs the message loop as the program's does, the window's keys
    // included, until done() holds.
    template <typename Condition>
    bool pumpWithKeys(Condition done)
    {
        // Offers each message to the window's translateKeys. Tests of shortcuts and of Escape in
        // the progress window need this form, while plain pumpUntil is enough where no key is
        // involved.
        return pumpUntilWith([this](MSG &message) { return window->translateKeys(message); }, done);
    }

    // A key pressed with Ctrl held where the focus is, as the keyboard
    // would deliver it.
    void pressWithControl(WPARAM key)
    {
        // Posting the key alone is not enough: shortcuts ask the thread's keyboard state whether
        // Ctrl is down, and a posted message does not change that state. So Ctrl is marked as
        // held, the key is posted and handled, and the state is put back.
        BYTE keys[256] = {};
        REQUIRE(GetKeyboardState(keys));
        const BYTE before = keys[VK_CONTROL];
        // The high bit of a key's byte means that the key is down.
        keys[VK_CONTROL] = 0x80;
        REQUIRE(SetKeyboardState(keys));
        // With no focus in this thread the window itself gets the key.
        const HWND focus = GetFocus() ? GetFocus() : handle();
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        // The flags of a released key: a repeat count of 1, with bit 30 for a key that was down
        // before and bit 31 for its release.
        PostMessageW(focus, WM_KEYUP, key, LPARAM(0xC0000001));
        // The keys are handled here, while Ctrl still counts as held. If the command opens a
        // dialog, this does not return until the dialog has closed.
        pumpWithKeys([] { return true; });
        keys[VK_CONTROL] = before;
        REQUIRE(SetKeyboardState(keys));
    }

    // The range labels and every trace's points as shown.
    struct Shown
    {
        std::wstring oldest, newest;
        std::vector<std::vector<int32_t>> points;
        // Compares the labels and every point of every trace, so two equal pictures agree in their
        // whole length and not just in the newest sample.
        bool operator==(const Shown &other) const
        {
            return oldest == other.oldest && newest == other.newest && points == other.points;
        }
    };
    Shown shown()
    {
        Shown now{textOf(control(Id::OldestSampleLabelId)), textOf(control(Id::NewestSampleLabelId)), {}};
        for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace) {
            const int32_t *points = window->model().points(trace);
            // Copies the values, since the pointer leads into the model, whose points change as
            // samples come in.
            now.points.emplace_back(points, points + SampleHistory::Length);
        }
        return now;
    }

    // Opens the recording at path as the menu's entry does once its dialog
    // closed, and waits until it is loaded.
    bool load(const std::wstring &path)
    {
        // False when the opening is refused at once, in which case nothing is waited for, or when
        // the load does not end in time. True says that the load has ended; what it brought is for
        // the caller to check.
        return work().openRecording(toUtf8(path)) && pumpUntil([&] { return !window->model().isLoading(); });
    }

    // Ctrl with key, whose command asks with the file dialog, and what it
    // showed; answer is typed as the file's name (none: the dialog is
    // cancelled). The name offered is stamped with the local time, from
    // askedFrom to askedUntil.
    DialogSeen askWith(WPARAM key, const std::wstring &answer)
    {
        DialogSeen seen;
        seen.answer = answer;
        dialogSeen = &seen;
        // A timer without a window belongs to the thread, so the dialog's own message loop
        // delivers it to answerDialog. It has to be set before the key is pressed, because
        // pressWithControl does not come back while the dialog is open.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, answerDialog);
        REQUIRE(timer);
        askedFrom = localTime();
        pressWithControl(key); // returns once the dialog has closed
        askedUntil = localTime();
        // Needed when no dialog came, since the callback then has not stopped the timer. If it
        // has, this second call fails and does no harm.
        KillTimer(nullptr, timer);
        dialogSeen = nullptr;
        return seen;
    }
    WindowModel::CalendarTime askedFrom{}, askedUntil{};

    // A right click in the middle of the chart, and what its menu showed.
    MenuSeen chartMenu()
    {
        RECT client{};
        GetClientRect(control(Id::ChartId), &client);
        return rightClick(control(Id::ChartId), MAKELPARAM(client.right / 2, client.bottom / 2));
    }
};

// The number of the newest channel 1 sample among bytes, as the right
// range label shows it: they count on from 0, modulo the sample numbers'.
std::wstring newestNumber(const std::vector<uint8_t> &bytes)
{
    // Each byte is one sample, and its high bit names the channel: below 128 it is channel 1. The
    // bytes 5, 0x85, 6, 0x7f, 0x80 hold three of those, so the label reads 3. For long patterns
    // the modulus brings the count round to what the label can show.
    int32_t count = 0;
    for (const uint8_t byte : bytes)
        count += byte < 128;
    return std::to_wstring(count % SampleHistory::SampleNumberModulus);
}

// Every sample the session's history took in since it was new.
int64_t samplesTaken(Session &session)
{
    // Built from count(), which goes on even when the history keeps no samples, so it measures
    // what was received and not what is still stored. Tests wait on it to know that the bytes sent
    // have arrived.
    return session.history().ring(1).count() + session.history().ring(2).count();
}

// Makes the file at path with bytes.
void plantFile(const std::wstring &path, const std::string &bytes)
{
    // Replaces a file that is there already. The file is not shared while it is open, but the
    // handle closes at the end of this function, so the window can open the file right after.
    const KernelHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    REQUIRE(file.valid());
    DWORD written = 0;
    REQUIRE(WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr));
    // WriteFile can succeed with fewer bytes than asked for, so the count is checked on its own.
    REQUIRE(written == bytes.size());
}

std::string asText(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The names in folder, without "." and "..".
std::vector<std::wstring> namesIn(const std::wstring &folder)
{
    // Sorted, so that the result can be compared whatever order the file system lists in. Since
    // folders and files of any name are included, a temporary file left beside the wanted ones
    // shows up too.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Grows the file at path until the disk takes no more bytes.
void fillDisk(const std::wstring &path)
{
    const KernelHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    REQUIRE(file.valid());
    // Whole blocks first for speed, then single bytes for the rest that is smaller than a block:
    // if 10000 bytes fit, two blocks take 8192 and 1808 single bytes follow. Each loop ends when a
    // write fails or falls short. The file stays in place afterwards and keeps the disk full.
    const std::string block(4096, 'x');
    DWORD written = 0;
    while (WriteFile(file.get(), block.data(), DWORD(block.size()), &written, nullptr) && written == block.size()) {
    }
    while (WriteFile(file.get(), "x", 1, &written, nullptr) && written == 1) {
    }
}

// The system's words for a full disk: one of the two codes Windows gives.
bool saysDiskFull(const std::wstring &text)
{
    // Looks for the system's own words anywhere in the text, so the test holds in whatever
    // language the system speaks and whatever the box says around them.
    return text.find(toWide(systemMessage(ERROR_DISK_FULL))) != std::wstring::npos
        || text.find(toWide(systemMessage(ERROR_HANDLE_DISK_FULL))) != std::wstring::npos;
}

// The error box's text for message, as the recorder keeps it.
std::wstring boxText(const std::string &message)
{
    return toWide(errorBoxText(message));
}

// Hands the window a file as Explorer does when it is dropped on it.
void dropFile(HWND window, const std::wstring &path)
{
    // The block is the header, then the path, its closing zero and one more zero that ends the
    // list, hence the two characters added: a path of 10 characters takes 24 bytes after the
    // header.
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GHND, bytes);
    REQUIRE(memory);
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    REQUIRE(drop);
    // The offset from the start of the block to the first path, here right behind the header.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t *>(drop + 1)); // two zeros end the list: GHND zeroed it
    // Unlocked before the message is sent, as the block belongs to the receiver from then on and
    // must not be touched here again.
    GlobalUnlock(memory);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0); // the window frees it (DragFinish)
}

std::string settingsNaming(const std::string &port, const char *rate = "19200")
{
    // Lines end in a bare line feed here, while settingsFileOf ends them as Windows does. A file
    // that still equals this text has therefore not been written anew.
    return "[Serial]\nCom=" + port + "\nBaudRate=" + rate + "\n";
}

} // namespace

TEST_SUITE("main window")
{
    TEST_CASE("at start: link closed, settings shown, flat history, focus on the button")
    {
        // The stored name is in lower case while the list has it in capitals, and COM10 stands
        // before COM2, so both the matching and the order of the list are put to the test.
        WindowFixture fixture(settingsNaming("com2", "115200"), {{"COM1", ""}, {"COM10", ""}, {"COM2", ""}});

        CHECK(textOf(fixture.handle()) == L"Dvojstopa");
        CHECK(textOf(fixture.control(Id::ConnectButtonId)) == L"Pripojit");
        CHECK(textOf(fixture.control(Id::LinkIndicatorId)) == L"Odpojeno");
        CHECK(middlePixel(fixture.control(Id::LinkIndicatorId)) == RGB(255, 0, 0));
        CHECK(SendMessageW(fixture.control(Id::TestSignalBoxId), BM_GETCHECK, 0, 0) == BST_UNCHECKED);
        CHECK(textOf(fixture.control(Id::PortLabelId)) == L"Port:");
        CHECK(textOf(fixture.control(Id::SpeedLabelId)) == L"Rychlost:");
        CHECK(textOf(fixture.control(Id::TestSignalBoxId)) == L"Test");
        CHECK(textOf(fixture.control(Id::ChartId)) == L"Graf");

        // The ports as listed; the stored name selects its entry whatever
        // the letter case, and stays as stored.
        CHECK(entriesOf(fixture.control(Id::PortSelectorId)) == std::vector<std::wstring>{L"COM1", L"COM10", L"COM2"});
        CHECK(selectedText(fixture.control(Id::PortSelectorId)) == L"COM2");
        CHECK(fixture.session().port() == "com2");
        const std::vector<std::wstring> speeds = entriesOf(fixture.control(Id::SpeedSelectorId));
        REQUIRE(speeds.size() == 16);
        // The list starts with the entry that is no number and ends with the fastest rate; with
        // the count of 16 this catches an entry lost at either end.
        CHECK(speeds.front() == L"Custom");
        CHECK(speeds.back() == L"256000");
        CHECK(selectedText(fixture.control(Id::SpeedSelectorId)) == L"115200");

        CHECK(textOf(fixture.control(Id::OldestSampleLabelId)) == L"9487");
        CHECK(textOf(fixture.control(Id::NewestSampleLabelId)) == L"0");

        SetForegroundWindow(fixture.handle());
        // The focus is given to the frame itself, not to the button, so the check below shows that
        // the window hands it on.
        SetFocus(fixture.handle());
        pumpWaiting();
        CHECK(GetFocus() == fixture.control(Id::ConnectButtonId));
    }

    TEST_CASE("without a settings file: COM1 at 19200; a port that is not listed selects nothing")
    {
        SUBCASE("no file")
        {
            WindowFixture fixture;
            CHECK(selectedText(fixture.control(Id::PortSelectorId)) == L"COM1");
            CHECK(selectedText(fixture.control(Id::SpeedSelectorId)) == L"19200");
        }
        SUBCASE("a port that is not listed")
        {
            WindowFixture fixture(settingsNaming("COM7"));
            CHECK(selectedText(fixture.control(Id::PortSelectorId)) == L"(none)");
            // The selector shows nothing, yet the session keeps the stored name, so a port that
            // happens to be away at the start is not forgotten.
            CHECK(fixture.session().port() == "COM7");
        }
    }

    TEST_CASE("Tab goes from the button to Test, the reconnect box, the port, the speed, the trigger's controls and back")
    {
        WindowFixture fixture;
        // The first control stands again at the end and closes the circle: 13 handles make 12
        // steps. GetNextDlgTabItem passes over controls that are hidden, disabled or without the
        // tab stop style, so the check also fails when one of them is in such a state.
        const HWND order[] = {fixture.control(Id::ConnectButtonId),  fixture.control(Id::TestSignalBoxId),
                              fixture.control(Id::ReconnectBoxId),   fixture.control(Id::PortSelectorId),
                              fixture.control(Id::SpeedSelectorId),  fixture.control(Id::TriggerModeId),
                              fixture.control(Id::TriggerChannelId), fixture.control(Id::TriggerEdgeId),
                              fixture.control(Id::TriggerLevelId),   fixture.control(Id::TriggerHoldoffId),
                              fixture.control(Id::TriggerBackId),    fixture.control(Id::TriggerForwardId),
                              fixture.control(Id::ConnectButtonId)};
        for (size_t i = 0; i + 1 < std::size(order); ++i)
            CHECK(GetNextDlgTabItem(fixture.handle(), order[i], FALSE) == order[i + 1]);
    }

    TEST_CASE("the left panel keeps its width and the chart takes the rest, at every size and scale")
    {
        WindowFixture fixture;
        const HWND chart = fixture.control(Id::ChartId);
        const HWND oldest = fixture.control(Id::OldestSampleLabelId);
        const HWND newest = fixture.control(Id::NewestSampleLabelId);

        // The client area is as designed at the window's scale.
        const int dpi = int(fixture.window->dpi());
        // MulDiv rounds to the nearest pixel: at 144 dpi a width of 113 is 169.5 and becomes 170.
        // Each measure is scaled on its own and the results are then added, because scaling a sum
        // could differ by a pixel.
        const auto scaled = [&](int pixels) { return MulDiv(pixels, dpi, 96); };
        RECT client{};
        GetClientRect(fixture.handle(), &client);
        CHECK(client.right == scaled(625));
        CHECK(client.bottom == scaled(481));

        // Checks the layout for a client area of the given size. The controls of the left panel
        // are held against fixed places, whatever the size, while the chart and the two range
        // labels are held against places worked out from width and height.
        const auto checkLayout = [&](int width, int height) {
            CAPTURE(width);
            CAPTURE(height);
            const int bevel = scaled(1);
            const RECT button = placeOf(fixture.control(Id::ConnectButtonId));
            CHECK(button.left == scaled(8));
            CHECK(button.top == scaled(147));
            CHECK(button.right - button.left == scaled(81));
            const RECT indicator = placeOf(fixture.control(Id::LinkIndicatorId));
            CHECK(indicator.left == scaled(40));
            CHECK(indicator.bottom - indicator.top == scaled(33));
            const RECT box = placeOf(fixture.control(Id::TestSignalBoxId));
            CHECK(box.top == scaled(184));
            const RECT port = placeOf(fixture.control(Id::PortSelectorId));
            CHECK(port.left == scaled(7));
            CHECK(port.top == scaled(66));
            CHECK(port.right - port.left == scaled(82));

            const RECT plot = placeOf(chart);
            // What the left panel leaves, held at zero for a window narrower than the panel. At 96
            // dpi a client area of 625 by 481 leaves 512: the chart then starts at 114, is 510
            // wide and ends at 481 - 1 - 24 = 456.
            const int rightPanel = std::max(0, width - scaled(113));
            CHECK(plot.left == std::min(width, scaled(113)) + bevel);
            CHECK(plot.top == bevel);
            CHECK(plot.right - plot.left == std::max(0, rightPanel - 2 * bevel));
            CHECK(plot.bottom == std::max(bevel, height - bevel - scaled(24)));
            const RECT left = placeOf(oldest);
            const RECT right = placeOf(newest);
            // Holds at each size tried, even where there is no room for the labels: a rectangle
            // may become empty but must not turn inside out.
            CHECK(left.right >= left.left);
            CHECK(left.bottom >= left.top);
            CHECK(right.right >= right.left);
            // The exact places are checked only where the strip has room for both labels: at 96
            // dpi from 26 pixels of height and 153 of width. Below that, the checks above are what
            // remains.
            if (height >= scaled(24) + 2 * bevel && width >= scaled(113) + scaled(40)) {
                // At the ends of the strip, inside its bevel.
                CHECK(left.left >= plot.left + bevel);
                CHECK(left.left <= plot.left + bevel + scaled(4));
                CHECK(right.right <= plot.right - bevel);
                CHECK(right.right >= plot.right - bevel - scaled(4));
                CHECK(left.top == plot.bottom + bevel);
                CHECK(left.bottom == height - 2 * bevel);
                CHECK(right.top == left.top);
            }
        };

        checkLayout(client.right, client.bottom);
        for (const SIZE size : {SIZE{1200, 900}, SIZE{300, 200}, SIZE{80, 30}, SIZE{0, 0}}) {
            // The sizes in the list are client areas, while SetWindowPos takes the outer size, so
            // the frame for the window's styles and scale is added first.
            RECT frame{0, 0, size.cx, size.cy};
            AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongPtrW(fixture.handle(), GWL_STYLE)), FALSE,
                                     DWORD(GetWindowLongPtrW(fixture.handle(), GWL_EXSTYLE)), UINT(dpi));
            SetWindowPos(fixture.handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                         SWP_NOMOVE | SWP_NOZORDER);
            // Read back instead of taken from the list, since the system may not grant a size as
            // small as the one asked for.
            GetClientRect(fixture.handle(), &client);
            checkLayout(client.right, client.bottom);
        }
    }

    TEST_CASE("a move to a monitor of another scale lays the window out again at the suggested place")
    {
        WindowFixture fixture;
        // The font's description is copied out before the change, so the comparison below does not
        // need the old font to be still there.
        LOGFONTW before{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(fixture.control(Id::ConnectButtonId), WM_GETFONT, 0, 0)),
                   sizeof before, &before);

        const UINT dpi = 2 * fixture.window->dpi();
        // The size is 1240 by 990, not just twice the present one, so the checks below tell taking
        // the suggested rectangle from merely doubling the window.
        RECT suggested{20, 10, 20 + 1240, 10 + 990}; // within the desktop of the tests
        SendMessageW(fixture.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        pumpWaiting();

        CHECK(fixture.window->dpi() == dpi);
        RECT frame{};
        GetWindowRect(fixture.handle(), &frame);
        CHECK(frame.left == suggested.left);
        CHECK(frame.top == suggested.top);
        CHECK(frame.right == suggested.right);
        CHECK(frame.bottom == suggested.bottom);
        const auto scaled = [&](int pixels) { return MulDiv(pixels, int(dpi), 96); };
        const RECT button = placeOf(fixture.control(Id::ConnectButtonId));
        CHECK(button.left == scaled(8));
        CHECK(button.top == scaled(147));
        CHECK(button.bottom - button.top == scaled(25));
        RECT client{};
        GetClientRect(fixture.handle(), &client);
        const RECT plot = placeOf(fixture.control(Id::ChartId));
        CHECK(plot.left == scaled(113) + scaled(1));
        CHECK(plot.right == client.right - scaled(1));
        CHECK(plot.bottom == client.bottom - scaled(1) - scaled(24));

        LOGFONTW after{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(fixture.control(Id::ConnectButtonId), WM_GETFONT, 0, 0)),
                   sizeof after, &after);
        // The height follows the scale exactly. A font that is not made anew would keep its old
        // height here.
        CHECK(after.lfHeight == 2 * before.lfHeight);
        CHECK(std::wstring(after.lfFaceName) == L"Tahoma");
    }

    TEST_CASE("the button opens the port of the settings file and closes it; received bytes are drawn")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "115200"), {{"COM1", ""}, {port, ""}});
        const HWND button = fixture.control(Id::ConnectButtonId);
        const HWND indicator = fixture.control(Id::LinkIndicatorId);
        CHECK(selectedText(fixture.control(Id::PortSelectorId)) == toWide(port));

        const HWND rate = fixture.control(Id::RateLabelId);
        CHECK(textOf(rate).empty());
        click(button);
        // Pumped and not checked at once, so the messages that the opening leads to are handled
        // before the labels are read.
        REQUIRE(pumpUntil([&] { return fixture.session().isLinkOpen(); }));
        CHECK(fixture.errors.shown.empty());
        CHECK(textOf(rate) == L"Kanal 1: 0 vz/s   Kanal 2: 0 vz/s");
        CHECK(textOf(button) == L"Odpojit");
        CHECK(textOf(indicator) == L"Pripojeno");
        CHECK(middlePixel(indicator) == RGB(0, 255, 0));

        // Bytes k mod 251: those below 128 are channel 1 samples, and the
        // right range label is the number of the newest.
        const size_t count = 600;
        REQUIRE(peer.tell("send " + std::to_string(count)));
        // The expected count, worked out from the pattern itself: 600 bytes are two full rounds of
        // 251 with 128 samples of channel 1 each, and 98 more bytes from 0 to 97, so channel 1
        // gets 354 and channel 2 the other 246.
        int32_t channel1 = 0;
        for (const uint8_t byte : PtyPeer::pattern(0, count))
            channel1 += byte < 128;
        const HWND newest = fixture.control(Id::NewestSampleLabelId);
        CHECK(pumpUntil([&] { return textOf(newest) == std::to_wstring(channel1); }));
        // The rate of the bytes, all of which came within a second, shows
        // soon after they came, and goes back to none a second after that.
        const std::wstring burst = L"Kanal 1: " + std::to_wstring(channel1) + L" vz/s   Kanal 2: "
            + std::to_wstring(int32_t(count) - channel1) + L" vz/s";
        CHECK(pumpUntil([&] { return textOf(rate) == burst; }));
        CHECK(pumpUntil([&] { return textOf(rate) == L"Kanal 1: 0 vz/s   Kanal 2: 0 vz/s"; }));
        // All drawn and nothing due: the timer is gone, not left running
        // (the probe kills one that is there).
        CHECK_FALSE(KillTimer(fixture.handle(), MainWindow::SessionTimerId));
        CHECK(textOf(fixture.control(Id::OldestSampleLabelId))
              == toWide(RangeLabels::leftText(channel1, SampleHistory::Length, SampleHistory::SampleNumberModulus)));
        const SampleHistory &history = fixture.session().history();
        // The last byte is number 599, and 599 mod 251 is 97: below 128, so it is the newest
        // sample of channel 1, with the value 97. The remainder by 128 would take the channel's
        // bit off a byte of channel 2.
        const std::vector<uint8_t> last = PtyPeer::pattern(count - 1, 1);
        CHECK(history.at(last[0] < 128 ? 1 : 2, SampleHistory::Length - 1) == last[0] % 128);

        click(button);
        CHECK_FALSE(fixture.session().isLinkOpen());
        CHECK(textOf(rate).empty()); // nothing for a second, and closed
        CHECK(textOf(button) == L"Pripojit");
        CHECK(textOf(indicator) == L"Odpojeno");
        CHECK(middlePixel(indicator) == RGB(255, 0, 0));
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a port that cannot be opened is said once, without a full stop after the code")
    {
        WindowFixture fixture(settingsNaming("COM99"));
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.errorShown());
        // Pumped once more after the first box, so that a second one, had it been on its way,
        // would be in the recorder when the vector is compared.
        pumpWaiting();
        // 2 is the system's code for a file that is not found, which is what opening a COM port
        // that does not exist gives.
        CHECK(fixture.errors.shown == std::vector<std::wstring>{L"Unable to open com port (win error code: 2)"});
        // The title from the name of this test's executable.
        CHECK(fixture.errors.captions == std::vector<std::wstring>{L"Tst_mainwindow"});
        CHECK(textOf(fixture.control(Id::ConnectButtonId)) == L"Pripojit");
        CHECK(middlePixel(fixture.control(Id::LinkIndicatorId)) == RGB(255, 0, 0));
    }

    TEST_CASE("a port that goes away closes the link and says so once")
    {
        PtyPeer peer;
        openFarEnd(peer);
        WindowFixture fixture(settingsNaming(PtyPeer::portName()));
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.session().isLinkOpen());

        // The far end closes while the link is open, so the loss is noticed by the open port
        // itself and not through news from the system.
        REQUIRE(peer.tell("hangup"));
        REQUIRE(fixture.errorShown());
        pumpWaiting();
        CHECK(fixture.errors.shown.size() == 1);
        CHECK_FALSE(fixture.session().isLinkOpen());
        CHECK(textOf(fixture.control(Id::ConnectButtonId)) == L"Pripojit");
        CHECK(middlePixel(fixture.control(Id::LinkIndicatorId)) == RGB(255, 0, 0));
    }

    TEST_CASE("Test feeds the chart every tick until it is cleared")
    {
        WindowFixture fixture;
        const HWND box = fixture.control(Id::TestSignalBoxId);
        const HWND newest = fixture.control(Id::NewestSampleLabelId);
        const HWND oldest = fixture.control(Id::OldestSampleLabelId);

        click(box);
        CHECK(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
        CHECK(fixture.session().isTestSignalRunning());
        // Some test bytes are channel 2 samples: wait for three of channel 1.
        REQUIRE(pumpUntil([&] { return textOf(newest) == L"3"; }));
        // The left label moves along with the right one: 9487 at the start and 9490 after three
        // samples.
        CHECK(textOf(oldest) == L"9490");

        click(box);
        CHECK_FALSE(fixture.session().isTestSignalRunning());
        // Nothing is due once the rate showed that no sample came for a
        // second.
        CHECK(pumpUntil([&] { return !fixture.session().nextDeadline().has_value(); }));
        CHECK(textOf(fixture.control(Id::RateLabelId)).empty());
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a history that cannot have its memory says so once in a box; Test and the chart go on")
    {
        // Declared before the fixture, so it is in force when the window is made and for the whole
        // of its life.
        FailingAllocations noMemory(Allocation::Site::HistorySamples, 1);
        WindowFixture fixture;
        const HWND box = fixture.control(Id::TestSignalBoxId);
        const HWND newest = fixture.control(Id::NewestSampleLabelId);
        click(box);
        REQUIRE(fixture.errorShown());
        REQUIRE(pumpUntil([&] { return textOf(newest) == L"3"; }));
        click(box);
        CHECK(fixture.errors.shown == std::vector<std::wstring>{L"Nedostatek pameti: historie uz neroste a uchovava jen "
                                                                L"poslednich 0 vzorku kanalu 1 a 0 vzorku kanalu 2."});
        // The two counts part here: count() goes on with each sample that comes, while kept()
        // stays at 0 because there is no memory to keep them in.
        CHECK(fixture.session().history().ring(1).count() >= 3);
        CHECK(fixture.session().history().ring(1).kept() == 0);
    }

    TEST_CASE("a user's choice in a selector is applied and saved once; the program's own selections are not")
    {
        WindowFixture fixture(settingsNaming("COM2"), {{"COM1", ""}, {"COM2", "USB-SERIAL CH340 (COM2)"}, {"COM3", ""}});
        const HWND ports = fixture.control(Id::PortSelectorId);
        // The selected port's tooltip says what the system knows of it.
        CHECK(portTipOf(fixture.handle()) == L"COM2\nPopis: USB-SERIAL CH340 (COM2)");
        const HWND speeds = fixture.control(Id::SpeedSelectorId);
        const std::string path = toUtf8(fixture.settingsPath);
        // With the file gone, a save makes it appear again. "(no file)" in the checks below
        // therefore means that nothing was saved.
        REQUIRE(DeleteFileW(fixture.settingsPath.c_str()));

        // The program's own selection says nothing to the window.
        SendMessageW(ports, CB_SETCURSEL, 0, 0);
        pumpWaiting();
        CHECK(fixture.session().port() == "COM2");
        CHECK(readFile(fixture.settingsPath) == "(no file)");

        SUBCASE("the arrow key in the closed field")
        {
            // doctest runs the whole case again for each SUBCASE, so each one starts with the file
            // deleted and COM1 shown. The steps of one do not reach the others.
            SendMessageW(ports, WM_KEYDOWN, VK_DOWN, 0);
            pumpWaiting();
            CHECK(fixture.session().port() == "COM2"); // from COM1, shown by CB_SETCURSEL
            CHECK(readFile(fixture.settingsPath) == settingsFileOf("COM2", BaudRate::Baud19200));
            // One entry up from 19200 is 14400. The file is then expected with both choices in it,
            // the port from before and the new speed.
            SendMessageW(speeds, WM_KEYDOWN, VK_UP, 0);
            pumpWaiting();
            CHECK(fixture.session().baudRate() == BaudRate::Baud14400);
            CHECK(readFile(fixture.settingsPath) == settingsFileOf("COM2", BaudRate::Baud14400));
        }
        SUBCASE("browsing the open list, then Enter")
        {
            SendMessageW(ports, CB_SHOWDROPDOWN, TRUE, 0);
            pumpWaiting();
            // Two steps down from COM1 mark COM3 in the open list. The file must still be missing
            // and the port unchanged, because a marked entry is no choice until Enter.
            SendMessageW(ports, WM_KEYDOWN, VK_DOWN, 0);
            SendMessageW(ports, WM_KEYDOWN, VK_DOWN, 0);
            pumpWaiting();
            CHECK(readFile(fixture.settingsPath) == "(no file)");
            CHECK(fixture.session().port() == "COM2");
            SendMessageW(ports, WM_KEYDOWN, VK_RETURN, 0);
            pumpWaiting();
            CHECK(fixture.session().port() == "COM3");
            CHECK(readFile(fixture.settingsPath) == settingsFileOf("COM3", BaudRate::Baud19200));
            CHECK(portTipOf(fixture.handle()) == L"COM3");
        }
        SUBCASE("the open list cancelled")
        {
            SendMessageW(ports, CB_SHOWDROPDOWN, TRUE, 0);
            pumpWaiting();
            SendMessageW(ports, WM_KEYDOWN, VK_DOWN, 0);
            // Escape closes the list without a choice, so the port in force has to be the one
            // shown afterwards and no file may appear.
            SendMessageW(ports, WM_KEYDOWN, VK_ESCAPE, 0);
            pumpWaiting();
            CHECK(fixture.session().port() == "COM2");
            CHECK(selectedText(ports) == L"COM2");
            CHECK(readFile(fixture.settingsPath) == "(no file)");
        }
        CHECK(fixture.errors.shown.empty());
    }

    // The close before the reopening fails (a fake device: no real port here
    // fails to purge): the link is closed on the old port, which the list
    // shows again.
    TEST_CASE("a port choice whose close fails shows the port in force")
    {
        // Put together by hand, since WindowFixture has a real device and this case needs one that
        // fails on demand. The window lives in a block of its own, so it goes before the device,
        // the files and the recorder that it uses.
        ErrorRecorder errors;
        TemporaryFolder folder;
        const std::wstring settingsPath = folder.path + L"\\Dvojstopa.ini";
        Win32FileStore files;
        REQUIRE(files.write(toUtf8(settingsPath), settingsNaming("COM1")));
        FakeDevice device;
        {
            MainWindow window(Session::Environment{device, files, toUtf8(settingsPath),
                                                   [] { return std::vector<ListedPort>{{"COM1", ""}, {"COM2", ""}}; },
                                                   [] { return int64_t(GetTickCount64()); }});
            REQUIRE(window.create(SW_SHOWNORMAL));
            pumpWaiting();
            const HWND ports = GetDlgItem(window.handle(), Id::PortSelectorId);
            click(GetDlgItem(window.handle(), Id::ConnectButtonId));
            REQUIRE(window.session().isLinkOpen());

            // Set after the link was opened, so that opening goes through and the failure hits the
            // close that the new choice of port brings.
            device.purgeError = 5;
            SendMessageW(ports, WM_KEYDOWN, VK_DOWN, 0); // COM2, chosen in the closed field
            REQUIRE(pumpUntil([&] { return !errors.shown.empty(); }));
            CHECK(errors.shown == std::vector<std::wstring>{L"PurgeComm function failed (win error code: 5)"});
            CHECK_FALSE(window.session().isLinkOpen());
            CHECK(window.session().port() == "COM1");
            CHECK(selectedText(ports) == L"COM1");
            // Equal to the text planted at the start, line ends included, so the choice that
            // failed was not saved.
            CHECK(readFile(settingsPath) == settingsNaming("COM1"));
        }
        pumpWaiting(); // the quit message of the window's end
    }

    TEST_CASE("closing closes the link and writes the settings file as the core writes it")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "custom"));
        // Deleted so that the file read after the close can only be one that the close wrote.
        REQUIRE(DeleteFileW(fixture.settingsPath.c_str()));
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.session().isLinkOpen());

        // Sent directly, so the whole close sequence is over when this returns and the handle is
        // already null.
        fixture.close();
        CHECK(fixture.handle() == nullptr);
        CHECK_FALSE(fixture.session().isLinkOpen());
        CHECK(readFile(fixture.settingsPath) == settingsFileOf(port, BaudRate::Custom));
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a close whose save fails is refused and says why once the close is answered; the next one ends")
    {
        WindowFixture fixture;
        // A folder with the settings file's name makes each attempt to write that file fail.
        // Removing it below is enough to let the next close succeed.
        REQUIRE(CreateDirectoryW(fixture.settingsPath.c_str(), nullptr));

        fixture.close();
        // Said from a message of its own, not from inside the close.
        CHECK(fixture.errors.shown.empty());
        REQUIRE(fixture.errorShown());
        CHECK(fixture.errors.shown
              == std::vector<std::wstring>{L"Unable to write to " + fixture.settingsPath + L"."});
        CHECK(fixture.handle() != nullptr);
        CHECK(IsWindowVisible(fixture.handle()));
        CHECK_FALSE(fixture.session().isLinkOpen());

        REQUIRE(RemoveDirectoryW(fixture.settingsPath.c_str()));
        fixture.close();
        CHECK(fixture.handle() == nullptr);
        CHECK(readFile(fixture.settingsPath) == settingsFileOf("COM1", BaudRate::Baud19200));
        pumpWaiting();
        // Still the one box of the refused close: the second close added none.
        CHECK(fixture.errors.shown.size() == 1);
    }

    TEST_CASE("log-off saves what it can and ends without a box")
    {
        WindowFixture fixture;
        // This message is a question: the window agrees but must stay, since another program may
        // still stop the log-off. It ends with WM_ENDSESSION, and then only when its WPARAM is
        // TRUE.
        CHECK(SendMessageW(fixture.handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE);
        CHECK(fixture.handle() != nullptr);

        SUBCASE("the settings can be written")
        {
            SendMessageW(fixture.handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            CHECK(readFile(fixture.settingsPath) == settingsFileOf("COM1", BaudRate::Baud19200));
        }
        SUBCASE("they cannot")
        {
            // The same obstacle that makes an ordinary close refuse and show a box. Here the
            // window has to go nevertheless and the recorder has to stay empty.
            REQUIRE(CreateDirectoryW(fixture.settingsPath.c_str(), nullptr));
            SendMessageW(fixture.handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        }
        CHECK(fixture.handle() == nullptr);
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a log-off that does not happen changes nothing")
    {
        WindowFixture fixture;
        // FALSE says that the session does not end after all, so there is neither a save nor an
        // end of the window.
        SendMessageW(fixture.handle(), WM_ENDSESSION, FALSE, 0);
        CHECK(fixture.handle() != nullptr);
        CHECK(readFile(fixture.settingsPath) == "(no file)");
    }
}

TEST_SUITE("main window: the trigger")
{
    // COM5's pattern, byte k = k mod 251, makes channel 1 a sawtooth of 0 ..
    // 127 that repeats every 251 bytes: it scrolls through the rolling
    // picture, and the trigger, chosen in its list, holds it still on its
    // rising edge, the red trace's pixels the same from one batch to the
    // next.
    TEST_CASE("a trigger holds the repeating signal from COM5 still in the chart's pixels")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "115200"), {{"COM1", ""}, {port, ""}});
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(pumpUntil([&] { return fixture.session().isLinkOpen(); }));
        const HistoryView &view = fixture.window->model().historyView();
        // Counts the bytes sent over all batches. The pattern goes on from one batch to the next,
        // so the expected bytes of a batch start at this number and not at 0.
        size_t sent = 0;
        int64_t channel1 = 0;
        // The red pixels of the chart after count more bytes are drawn: red
        // above blue, the trace's ink whatever its shade and whether it lies
        // over the green trace (which has them alike, as the grey panel does).
        const auto redAfter = [&](size_t count) {
            REQUIRE(peer.tell("send " + std::to_string(count)));
            for (const uint8_t byte : PtyPeer::pattern(sent, count))
                channel1 += byte < 128;
            sent += count;
            // Waits until the picture itself covers the samples sent, not merely until they have
            // arrived; otherwise the pixels of an earlier picture could be read.
            REQUIRE(pumpUntil([&] { return view.pictureCount(1) == channel1; }));
            const ConstPixelBuffer picture = fixture.window->chart().picture(true);
            REQUIRE(picture.pixels);
            std::vector<bool> red;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                    red.push_back(int(picture.row(y)[x] >> 16 & 0xFF) >= int(picture.row(y)[x] & 0xFF) + 60);
            return red;
        };
        const std::vector<bool> rolling = redAfter(2000);
        // Makes sure that there is a trace to compare. Two pictures without any red would be equal
        // and say nothing.
        CHECK(std::count(rolling.begin(), rolling.end(), true) > 100);
        // 777 bytes are three rounds of 251 and 24 more, so the rolling picture has to come out
        // shifted.
        CHECK(redAfter(777) != rolling);

        const HWND mode = fixture.control(Id::TriggerModeId);
        SetFocus(mode);
        SendMessageW(mode, WM_KEYDOWN, VK_DOWN, 0); // Auto
        SendMessageW(mode, WM_KEYDOWN, VK_DOWN, 0); // Normal
        CHECK(selectedText(mode) == L"Normalni");
        REQUIRE(fixture.window->model().trigger().settings().mode == Trigger::Mode::Normal);
        const std::vector<bool> held = redAfter(2000);
        // Batches that end at different points of the sawtooth: 777 leaves a rest of 24, 251 is
        // exactly one round, 1300 leaves 45 and 600 leaves 98. The picture has to stay the same
        // for each of them.
        for (const size_t batch : {777u, 251u, 1300u, 600u}) {
            CAPTURE(batch);
            CHECK(redAfter(batch) == held);
            CHECK(fixture.window->model().trigger().state() == Trigger::State::Holding);
        }
        CHECK_FALSE(fixture.window->model().isFrozen());

        // The level, typed: kept as the model keeps it, and in the file.
        const HWND level = fixture.control(Id::TriggerLevelId);
        // Beyond the largest sample, since seven bits give 0 to 127. Setting the text alone does
        // not apply it: the number is taken when the focus leaves the box, and the box then shows
        // what was kept.
        SetWindowTextW(level, L"900");
        SetFocus(level);
        SetFocus(mode); // leaving the box takes the number
        CHECK(textOf(level) == L"127");
        CHECK(fixture.window->model().trigger().settings().crossing.level == 127);
        CHECK(readFile(fixture.settingsPath).find("Trigger=normal,1,rising,127,2,50,0") != std::string::npos);

        click(fixture.control(Id::ConnectButtonId));
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }
}

TEST_SUITE("main window: recording, opening and CSV")
{
    TEST_CASE("a recording of the bytes fed through the port equals them; the indicator shows it; Ctrl+R stops it")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "115200"), {{port, ""}});
        // The indicator's three lines, in the order from top to bottom. They are hidden and shown
        // together, so the loops below check each of them.
        const HWND lines[] = {fixture.control(Id::RecordingCaptionId), fixture.control(Id::RecordingFileId),
                              fixture.control(Id::RecordingSizeId)};
        for (const HWND line : lines)
            CHECK_FALSE(IsWindowVisible(line));
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.session().isLinkOpen());

        const std::wstring path = fixture.folder.path + L"\\zaznam.bin";
        REQUIRE(fixture.work().startRecording(toUtf8(path)));
        for (const HWND line : lines)
            CHECK(IsWindowVisible(line));
        CHECK(textOf(lines[0]) == L"Zaznam:");
        CHECK(textOf(lines[1]) == L"zaznam.bin");
        CHECK(textOf(lines[2]) == L"0 B");
        // The whole path in the file's tooltip, which names the indicator.
        CHECK(portTipOf(fixture.handle(), Id::RecordingFileId) == L"Zaznam do souboru " + path + L", 0 B");
        // Below the Test and reconnect boxes, one line under the other, at the window's scale.
        const auto scaled = [&](int pixels) { return MulDiv(pixels, int(fixture.window->dpi()), 96); };
        CHECK(placeOf(lines[0]).left == scaled(8));
        CHECK(placeOf(lines[0]).top == scaled(230));
        CHECK(placeOf(lines[2]).top == scaled(262));
        CHECK(placeOf(lines[2]).right - placeOf(lines[2]).left == scaled(97));

        const size_t count = 5000;
        const std::vector<uint8_t> fed = PtyPeer::pattern(0, count);
        REQUIRE(peer.tell("send " + std::to_string(count)));
        const HWND newest = fixture.control(Id::NewestSampleLabelId);
        REQUIRE(fixture.pumpWithKeys([&] { return textOf(newest) == newestNumber(fed); }));
        // 5000 bytes divided by 1024 are 4.88, shown with one decimal that is cut and not rounded,
        // and with a decimal comma.
        CHECK(fixture.pumpWithKeys([&] { return textOf(lines[2]) == L"4,8 kB"; }));

        fixture.pressWithControl('R');
        CHECK_FALSE(fixture.window->model().isRecording());
        for (const HWND line : lines)
            CHECK_FALSE(IsWindowVisible(line));
        // Read again until it matches, because the last bytes may reach the file some time after
        // the recording was stopped.
        CHECK(fixture.pumpWithKeys([&] { return readFile(path) == asText(fed); }));
        CHECK(fixture.session().isLinkOpen());
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a recording leaves its times beside it, and opened again its samples have them")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "115200"), {{port, ""}});
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.session().isLinkOpen());
        const std::wstring path = fixture.folder.path + L"\\zaznam.bin";
        REQUIRE(fixture.work().startRecording(toUtf8(path)));
        const size_t count = 5000;
        REQUIRE(peer.tell("send " + std::to_string(count)));
        // Waits for the samples of both channels, so the recording is not stopped while bytes are
        // still on their way.
        REQUIRE(pumpUntil([&] { return samplesTaken(fixture.session()) == int64_t(count); }));
        fixture.pressWithControl('R');
        REQUIRE_FALSE(fixture.window->model().isRecording());
        REQUIRE(fixture.pumpWithKeys([&] { return readFile(path).size() == count; }));

        // Lines end as Windows' do; the marks from the start to the end.
        TimesFile::Contents contents;
        std::string error;
        // The times are in a file of their own, the recording's path with ".times" added. It is
        // read until it parses and its last mark stands at byte 5000; a file caught half written
        // fails one of the conditions and is read again.
        REQUIRE(fixture.pumpWithKeys([&] {
            const std::string text = readFile(path + L".times");
            return text.find("\r\n") != std::string::npos && TimesFile::parse(text, contents, error)
                && !contents.marks.empty() && contents.marks.back().offset == int64_t(count);
        }));
        CHECK(contents.marks.front() == TimesFile::Mark{0, 0});

        REQUIRE(fixture.load(path));
        const SampleHistory &history = fixture.session().history();
        // Byte 4999 of the pattern is 230, as 19 rounds of 251 take 4769, so the last sample
        // belongs to channel 2. Its time is looked up by its number, which counts from 0, hence
        // count() - 1.
        const int lastChannel = PtyPeer::pattern(count - 1, 1)[0] < SampleHistory::Channel2Flag ? 1 : 2;
        const std::optional<int64_t> last = history.times().timeOf(lastChannel, history.ring(lastChannel).count() - 1);
        REQUIRE(last);
        // The mark at the end of the file carries the time of the last bytes, so the newest sample
        // has to have the same one after loading.
        CHECK(*last == contents.marks.back().micros);
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a full disk stops the recording with one box; the file holds a prefix, the history all, the link stays")
    {
        const std::string disk = smallDiskOrSkip();
        // Without a small disk there is nothing to fill, and the case ends here.
        if (disk.empty())
            return;
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "115200"), {{port, ""}});
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.session().isLinkOpen());
        // Declared after the fixture and therefore removed before it, while the window still
        // lives. The recording has to have ended by then, or its open file would keep the folder.
        const TemporaryFolder onDisk(toWide(disk));
        const std::wstring path = onDisk.path + L"\\zaznam.bin";
        REQUIRE(fixture.work().startRecording(toUtf8(path)));

        // More than the disk holds.
        const size_t count = 400000;
        const std::vector<uint8_t> fed = PtyPeer::pattern(0, count);
        REQUIRE(peer.tell("send " + std::to_string(count)));
        // The history has to take in each of the bytes sent although the recording breaks off on
        // the way.
        REQUIRE(pumpUntil([&] { return samplesTaken(fixture.session()) == int64_t(count); }));
        CHECK(pumpUntil([&] { return textOf(fixture.control(Id::NewestSampleLabelId)) == newestNumber(fed); }));
        REQUIRE(fixture.errorShown());
        pumpWaiting();
        REQUIRE(fixture.errors.shown.size() == 1);
        const std::wstring &box = fixture.errors.shown[0];
        CHECK(box.find(L"\"" + path + L"\"") != std::wstring::npos);
        CHECK(saysDiskFull(box));
        CHECK_FALSE(fixture.window->model().isRecording());
        CHECK_FALSE(IsWindowVisible(fixture.control(Id::RecordingCaptionId)));
        CHECK(fixture.session().isLinkOpen());

        const std::string kept = readFile(path);
        CHECK(kept.size() > 0);
        CHECK(kept.size() < count);
        // The file's length is not known beforehand, so its contents are held against as many
        // bytes of the pattern as it has: nothing lost or doubled before the point where the disk
        // was full.
        CHECK(kept == asText(PtyPeer::pattern(0, kept.size())));
    }

    TEST_CASE("opening a recording, dropped on the window, shows what receiving its bytes showed, alone")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "115200"), {{port, ""}});
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.session().isLinkOpen());
        // More than the chart shows, so that the history behind it counts.
        const size_t count = 30000;
        const std::vector<uint8_t> fed = PtyPeer::pattern(0, count);
        REQUIRE(peer.tell("send " + std::to_string(count)));
        const HWND newest = fixture.control(Id::NewestSampleLabelId);
        REQUIRE(pumpUntil([&] { return textOf(newest) == newestNumber(fed); }));
        // What the chart shows after receiving the bytes live. It is the measure for the same
        // bytes opened from a file.
        const WindowFixture::Shown received = fixture.shown();

        // The same bytes from a file, over a history that holds others and a
        // chart zoomed in: the live link closes, so that the recording is
        // seen alone, and the chart shows it whole.
        REQUIRE(peer.tell("send 300"));
        // Waits for the 300 other bytes too, so that the history differs from the recording before
        // the file is dropped.
        REQUIRE(pumpUntil([&] { return samplesTaken(fixture.session()) == int64_t(count) + 300; }));
        ChartWindow &chart = fixture.window->chart();
        // Pressing, then releasing at another place, drags out a rectangle that the chart zooms
        // to.
        SendMessageW(chart.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 40));
        SendMessageW(chart.handle(), WM_LBUTTONUP, 0, MAKELPARAM(200, 150));
        REQUIRE(chart.model().isZoomed());
        const std::wstring path = fixture.folder.path + L"\\zaznam.bin";
        plantFile(path, asText(fed));
        dropFile(fixture.handle(), path);
        // The drop has been handled when dropFile returns, but the load goes on through the
        // message loop, so its end is waited for.
        REQUIRE(pumpUntil([&] { return !fixture.window->model().isLoading(); }));
        CHECK_FALSE(chart.model().isZoomed());
        CHECK_FALSE(fixture.session().isLinkOpen());
        CHECK(textOf(fixture.control(Id::LinkIndicatorId)) == L"Odpojeno");
        CHECK(fixture.shown() == received);
        CHECK(received.newest == newestNumber(fed));
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("an empty file opens as an empty history; what cannot be opened says why and changes nothing")
    {
        WindowFixture fixture;
        // Taken before the test signal starts: the picture of an empty history, which the empty
        // file has to bring back at the end.
        const WindowFixture::Shown atStart = fixture.shown();
        const HWND test = fixture.control(Id::TestSignalBoxId);
        click(test);
        REQUIRE(fixture.session().isTestSignalRunning());
        // Waits until the picture has really changed; otherwise being equal to the start would
        // prove nothing later.
        REQUIRE(pumpUntil([&] { return !(fixture.shown() == atStart); }));

        const std::wstring folder = fixture.folder.path + L"\\slozka.bin";
        REQUIRE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring locked = fixture.folder.path + L"\\zamceny.bin";
        plantFile(locked, "\x01\x02");
        // Opened with no sharing, so each other attempt to open the file gets a sharing violation
        // for as long as this handle lives. It is declared after the fixture and closes before it,
        // so the folder can be removed.
        const KernelHandle holder(
            CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        REQUIRE(holder.valid());
        const struct
        {
            std::wstring path;
            std::string reason;
        } cases[] = {
            {folder, WindowTexts::NotRegularFile},
            {fixture.folder.path + L"\\chybi.bin", systemMessage(ERROR_FILE_NOT_FOUND)},
            {locked, systemMessage(ERROR_SHARING_VIOLATION)},
        };
        for (const auto &item : cases) {
            CAPTURE(toUtf8(item.path));
            // Cleared for each case, so that errorShown() waits for this case's box and the
            // comparison sees that one alone.
            fixture.errors.shown.clear();
            CHECK_FALSE(fixture.work().openRecording(toUtf8(item.path)));
            REQUIRE(fixture.errorShown());
            CHECK(fixture.errors.shown
                  == std::vector<std::wstring>{boxText(WindowTexts::openRecordingFailedText(toUtf8(item.path), item.reason))});
            // The test signal goes on after each refusal. Only the load that succeeds below stops
            // it, even though its file is empty.
            CHECK(fixture.session().isTestSignalRunning());
            CHECK_FALSE(fixture.window->model().isLoading());
        }

        fixture.errors.shown.clear();
        const std::wstring empty = fixture.folder.path + L"\\prazdny.bin";
        plantFile(empty, "");
        REQUIRE(fixture.load(empty));
        CHECK_FALSE(fixture.session().isTestSignalRunning());
        CHECK(SendMessageW(test, BM_GETCHECK, 0, 0) == BST_UNCHECKED);
        CHECK(fixture.shown() == atStart);
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a long load shows its progress over the disabled window when due, and can be cancelled")
    {
        WindowFixture fixture;
        const WindowFixture::Shown atStart = fixture.shown();
        const std::wstring path = fixture.folder.path + L"\\zaznam.bin";
        // 3 << 20 is 3145728 bytes, enough for the load still to be running when the progress is
        // brought up and the cancelling is tried.
        const std::vector<uint8_t> bytes = PtyPeer::pattern(0, 3 << 20);
        plantFile(path, asText(bytes));

        REQUIRE(fixture.work().openRecording(toUtf8(path)));
        // The progress must not appear at once: a load that ends before ProgressDelayMs is to pass
        // without a window.
        CHECK(fixture.window->progressWindow() == nullptr);
        // The window's one timer is set for the progress (nothing else is
        // due: the probe kills it, and the time that passes brings it).
        CHECK(KillTimer(fixture.handle(), MainWindow::SessionTimerId));
        fixture.timePasses(FileWork::ProgressDelayMs);
        const HWND progress = fixture.window->progressWindow();
        REQUIRE(progress);
        CHECK(IsWindowVisible(progress));
        CHECK(textOf(progress) == L"Nacitani zaznamu...");
        CHECK(textOf(GetDlgItem(progress, IDCANCEL)) == L"Zrusit");
        // The main window takes no input while the progress is up. The checks after the subcases
        // see that it is enabled again however the load ended.
        CHECK_FALSE(IsWindowEnabled(fixture.handle()));

        SUBCASE("cancelled by its button: the history stays empty")
        {
            click(GetDlgItem(progress, IDCANCEL));
            CHECK_FALSE(fixture.window->model().isLoading());
            CHECK(fixture.shown() == atStart);
        }
        SUBCASE("cancelled by Escape, which comes before the next slice of the load")
        {
            const HWND focus = GetFocus();
            // The key goes to the window with the focus, so the focus has to lie in the progress
            // window for Escape to reach it.
            REQUIRE((focus == progress || IsChild(progress, focus)));
            // Posted and then handled through pumpWithKeys, because the dialog's keys are
            // translated in the message loop; a key sent straight to the control would pass that
            // by.
            PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
            REQUIRE(fixture.pumpWithKeys([&] { return !fixture.window->model().isLoading(); }));
            CHECK(fixture.shown() == atStart);
        }
        SUBCASE("to its end")
        {
            REQUIRE(pumpUntil([&] { return !fixture.window->model().isLoading(); }));
            CHECK(textOf(fixture.control(Id::NewestSampleLabelId)) == newestNumber(bytes));
        }
        CHECK_FALSE(IsWindow(progress));
        CHECK(fixture.window->progressWindow() == nullptr);
        CHECK(IsWindowEnabled(fixture.handle()));
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("CSV of the samples in view replaces the old file whole, with its progress")
    {
        WindowFixture fixture;
        const std::wstring recording = fixture.folder.path + L"\\zaznam.bin";
        // Channel 1: 5, 6, 127; channel 2: 5, 0.
        plantFile(recording, std::string("\x05\x85\x06\x7f\x80", 5));
        REQUIRE(fixture.load(recording));
        const std::wstring path = fixture.folder.path + L"\\vzorky.csv";
        plantFile(path, "old");

        REQUIRE(fixture.work().saveCsv(toUtf8(path)));
        // saveCsv returns while the file is still being written, so the progress can be brought up
        // before the save has ended.
        CHECK(fixture.work().isSavingCsv());
        fixture.timePasses(FileWork::ProgressDelayMs);
        CHECK(textOf(fixture.window->progressWindow()) == L"Ukladani CSV...");
        CHECK_FALSE(IsWindowEnabled(fixture.handle()));
        REQUIRE(pumpUntil([&] { return !fixture.work().isSavingCsv(); }));
        CHECK(fixture.window->progressWindow() == nullptr);
        CHECK(IsWindowEnabled(fixture.handle()));
        // The channels are lined up at their newest samples. Channel 1 has three and channel 2
        // two, so the first row has no value for channel 2, and 127 and 0 share the last one.
        CHECK(readFile(path) == "x;Vstup_1;Vstup_2\r\n1;5;\r\n2;6;5\r\n3;127;0\r\n");
        // Nothing but the two files: what the save used on its way is gone from the folder.
        CHECK(namesIn(fixture.folder.path) == std::vector<std::wstring>{L"vzorky.csv", L"zaznam.bin"});
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("CSV on a full disk leaves the old file and says why; in a folder that is not there, at once")
    {
        WindowFixture fixture;
        SUBCASE("a folder that is not there")
        {
            const std::wstring path = fixture.folder.path + L"\\chybi\\vzorky.csv";
            // Refused by the call itself, before the saving starts. The reason still comes as a
            // box, for which messages have to be pumped.
            CHECK_FALSE(fixture.work().saveCsv(toUtf8(path)));
            CHECK_FALSE(fixture.work().isSavingCsv());
            REQUIRE(fixture.errorShown());
            CHECK(fixture.errors.shown
                  == std::vector<std::wstring>{
                      boxText(WindowTexts::saveCsvFailedText(toUtf8(path), systemMessage(ERROR_PATH_NOT_FOUND)))});
        }
        SUBCASE("a full disk")
        {
            const std::string disk = smallDiskOrSkip();
            if (disk.empty())
                return;
            const TemporaryFolder onDisk(toWide(disk));
            const std::wstring path = onDisk.path + L"\\vzorky.csv";
            plantFile(path, "old");
            // Filled after the old file was planted, so that this one exists in full while no room
            // is left for a new one beside it.
            fillDisk(onDisk.path + L"\\filler");
            const std::vector<std::wstring> before = namesIn(onDisk.path);

            // The result is not checked, as the full disk may be met by the call itself or later
            // while writing. The box comes in both cases.
            fixture.work().saveCsv(toUtf8(path));
            REQUIRE(fixture.errorShown());
            CHECK_FALSE(fixture.work().isSavingCsv());
            REQUIRE(fixture.errors.shown.size() == 1);
            // rfind with position 0 asks whether the text starts with the given one. The reason is
            // left empty because the system has two wordings for a full disk; saysDiskFull looks
            // for them.
            CHECK(fixture.errors.shown[0].rfind(boxText(WindowTexts::saveCsvFailedText(toUtf8(path), "")), 0) == 0);
            CHECK(saysDiskFull(fixture.errors.shown[0]));
            CHECK(readFile(path) == "old");
            CHECK(namesIn(onDisk.path) == before);
        }
    }

    TEST_CASE("the close finishes the recording before the settings are saved, even when the save fails")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        WindowFixture fixture(settingsNaming(port, "115200"), {{port, ""}});
        click(fixture.control(Id::ConnectButtonId));
        const std::wstring path = fixture.folder.path + L"\\zaznam.bin";
        REQUIRE(fixture.work().startRecording(toUtf8(path)));
        const std::vector<uint8_t> fed = PtyPeer::pattern(0, 3000);
        REQUIRE(peer.tell("send 3000"));
        const HWND newest = fixture.control(Id::NewestSampleLabelId);
        // Waits until the bytes are drawn, so that they have reached the recording before the
        // close.
        REQUIRE(pumpUntil([&] { return textOf(newest) == newestNumber(fed); }));

        // From here on a folder takes the settings file's place, so the save within the close
        // fails.
        REQUIRE(DeleteFileW(fixture.settingsPath.c_str()));
        REQUIRE(CreateDirectoryW(fixture.settingsPath.c_str(), nullptr));
        fixture.close();
        CHECK_FALSE(fixture.window->model().isRecording());
        // The close waits for the writer, then the save is refused.
        REQUIRE(fixture.errorShown());
        CHECK(fixture.errors.shown == std::vector<std::wstring>{L"Unable to write to " + fixture.settingsPath + L"."});
        // Compared once, with no waiting: by the time the refused close has shown its box, the
        // recording's file has to be complete.
        CHECK(readFile(path) == asText(fed));
        CHECK(fixture.handle() != nullptr);
    }

    TEST_CASE("a close while CSV is saved waits for the file, whole, then the window goes")
    {
        WindowFixture fixture;
        const std::wstring recording = fixture.folder.path + L"\\zaznam.bin";
        plantFile(recording, std::string("\x05\x85\x06\x7f\x80", 5));
        REQUIRE(fixture.load(recording));
        const std::wstring path = fixture.folder.path + L"\\vzorky.csv";
        plantFile(path, "old");

        REQUIRE(fixture.work().saveCsv(toUtf8(path)));
        fixture.close();
        // The close has been asked for but is held back by the save under way, so the handle is
        // still there and goes only when the file is finished.
        CHECK(fixture.handle() != nullptr);
        CHECK(fixture.work().isSavingCsv());
        REQUIRE(pumpUntil([&] { return fixture.handle() == nullptr; }));
        CHECK(readFile(path) == "x;Vstup_1;Vstup_2\r\n1;5;\r\n2;6;5\r\n3;127;0\r\n");
        CHECK(readFile(fixture.settingsPath) == settingsFileOf("COM1", BaudRate::Baud19200));
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("the menu's commands ask with the system's dialog, which offers a name and the kinds of file; the file chosen is used")
    {
        WindowFixture fixture;
        const std::wstring folder = fixture.folder.path;
        SUBCASE("CSV, the extension added to a name typed without it")
        {
            // Returns when the dialog has closed, with the save then under way. The name is given
            // without an extension, and the file is looked for below as vybrane.csv.
            const DialogSeen dialog = fixture.askWith('S', folder + L"\\vybrane");
            REQUIRE(dialog.seen);
            CHECK(dialog.title == toWide(WindowTexts::CsvDialogTitle));
            const std::wstring name = dialog.name;
            // The second may change between the two readings of the clock, so a name stamped with
            // either of them is accepted.
            CHECK((name == toWide(WindowModel::suggestedCsvName(fixture.askedFrom))
                   || name == toWide(WindowModel::suggestedCsvName(fixture.askedUntil))));
            CHECK(dialog.kinds == dialogKinds(WindowTexts::CsvFiles, WindowTexts::CsvPattern));
            REQUIRE(pumpUntil([&] { return !fixture.work().isSavingCsv(); }));
            // The start of the file is compared, not the whole: the header line is what matters
            // here, not the rows of a history that no samples were fed to.
            CHECK(readFile(folder + L"\\vybrane.csv").rfind("x;Vstup_1;Vstup_2\r\n", 0) == 0);
        }
        SUBCASE("recording")
        {
            const DialogSeen dialog = fixture.askWith('R', folder + L"\\zaznam.bin");
            REQUIRE(dialog.seen);
            CHECK(dialog.title == toWide(WindowTexts::RecordDialogTitle));
            const std::wstring name = dialog.name;
            CHECK((name == toWide(WindowModel::suggestedRecordingName(fixture.askedFrom))
                   || name == toWide(WindowModel::suggestedRecordingName(fixture.askedUntil))));
            CHECK(dialog.kinds == dialogKinds(WindowTexts::RecordingFiles, WindowTexts::RecordingPattern));
            CHECK(fixture.window->model().isRecording());
            CHECK(textOf(fixture.control(Id::RecordingFileId)) == L"zaznam.bin");
            fixture.pressWithControl('R'); // stops, with no dialog
            CHECK_FALSE(fixture.window->model().isRecording());
        }
        SUBCASE("opening a recording")
        {
            const std::vector<uint8_t> bytes{5, 0x85, 6, 0x7f, 0x80};
            plantFile(folder + L"\\zaznam.bin", asText(bytes));
            const DialogSeen dialog = fixture.askWith('O', folder + L"\\zaznam.bin");
            REQUIRE(dialog.seen);
            CHECK(dialog.title == toWide(WindowTexts::OpenDialogTitle));
            CHECK(dialog.name.empty());
            CHECK(dialog.kinds == dialogKinds(WindowTexts::RecordingFiles, WindowTexts::RecordingPattern));
            REQUIRE(pumpUntil([&] { return !fixture.window->model().isLoading(); }));
            CHECK(textOf(fixture.control(Id::NewestSampleLabelId)) == newestNumber(bytes));
        }
        SUBCASE("cancelled: nothing happens")
        {
            REQUIRE(fixture.askWith('S', L"").seen);
            CHECK_FALSE(fixture.work().isSavingCsv());
            // The folder is empty: the cancelled dialog left no file behind, and the start without
            // settings wrote none either.
            CHECK(namesIn(folder) == std::vector<std::wstring>{});
        }
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }

    TEST_CASE("a close that comes while an error box is open waits until the box is closed")
    {
        const std::string disk = smallDiskOrSkip();
        if (disk.empty())
            return;
        WindowFixture fixture;
        // A full disk where the CSV file goes: the save fails on its way,
        // while the close waits for it, whose box comes before the window
        // goes.
        const TemporaryFolder onDisk(toWide(disk));
        const std::wstring path = onDisk.path + L"\\vzorky.csv";
        fillDisk(onDisk.path + L"\\filler");
        // Kept apart, because the fixture's handle becomes null with the window, while IsWindow
        // needs the old one to tell whether the window was there under the box.
        const HWND window = fixture.handle();
        bool windowUnderBox = false;
        // Runs while the box counts as open and handles the waiting messages, which gives the
        // pending close every chance to end the window too early. What it finds is kept in a flag
        // and checked at the end of the test.
        fixture.errors.whileShown = [&] {
            pumpWaiting(); // the box's own loop, as the modal box runs it
            windowUnderBox = IsWindow(window) != FALSE;
        };
        REQUIRE(fixture.work().saveCsv(toUtf8(path)));
        fixture.close();
        REQUIRE(pumpUntil([&] { return fixture.handle() == nullptr; }));
        REQUIRE(fixture.errors.shown.size() == 1);
        CHECK(fixture.errors.shown[0].rfind(boxText(WindowTexts::saveCsvFailedText(toUtf8(path), "")), 0) == 0);
        CHECK(windowUnderBox);
    }

    TEST_CASE("while a recording loads, the chart's menu greys opening another and saving CSV")
    {
        WindowFixture fixture;
        const std::wstring path = fixture.folder.path + L"\\zaznam.bin";
        plantFile(path, asText(PtyPeer::pattern(0, 3 << 20)));
        // One flag for each entry that MenuReader saw, in the menu's order. During the load the
        // sixth and the seventh turn false and the rest stay as they are; after it the menu has to
        // be as before.
        const std::vector<bool> idle{true, true, false, false, true, true, true, false, true, true};
        MenuSeen menu = fixture.chartMenu();
        REQUIRE(menu.seen);
        CHECK(menu.enabled == idle);

        REQUIRE(fixture.work().openRecording(toUtf8(path)));
        menu = fixture.chartMenu();
        REQUIRE(menu.seen);
        CHECK(menu.enabled == std::vector<bool>{true, true, false, false, true, false, false, false, true, true});
        REQUIRE(pumpUntil([&] { return !fixture.window->model().isLoading(); }));
        menu = fixture.chartMenu();
        REQUIRE(menu.seen);
        CHECK(menu.enabled == idle);
        pumpWaiting();
        CHECK(fixture.errors.shown.empty());
    }
}

TEST_SUITE("main window: the platform")
{
    TEST_CASE("tasks posted from other threads run on the window's thread in their order, never inside the post")
    {
        WindowFixture fixture;
        Win32WindowPlatform &platform = fixture.window->platform();
        const DWORD windowThread = GetCurrentThreadId();
        std::vector<int> ran;
        bool elsewhere = false;
        // Makes a task that notes its number. The number is captured by value, as the task runs
        // after this call is over; ran and elsewhere are shared and need no lock as long as each
        // task runs on the window's thread, which elsewhere checks.
        const auto task = [&](int number) {
            return [&, number] {
                elsewhere = elsewhere || GetCurrentThreadId() != windowThread;
                ran.push_back(number);
            };
        };
        platform.post(task(0));
        // Posted from the window's own thread, where running it on the spot would be possible.
        // Nothing may have run before messages are pumped.
        CHECK(ran.empty());
        constexpr int Count = 2000;
        std::thread poster([&] {
            for (int number = 1; number <= Count; ++number)
                platform.post(task(number));
        });
        // Pumps while the other thread is still posting, so posting and running overlap. The tasks
        // expected are the 2000 of the thread and the first one, numbered 0.
        const bool all = pumpUntil([&] { return ran.size() == Count + 1; });
        // Joined before the REQUIRE below: a REQUIRE that fails throws, and a std::thread
        // destroyed while still joinable would end the whole process.
        poster.join();
        REQUIRE(all);
        CHECK_FALSE(elsewhere);
        std::vector<int> inOrder(Count + 1);
        std::iota(inOrder.begin(), inOrder.end(), 0);
        CHECK(ran == inOrder);
    }
}


namespace {
// The parent key. Deleting its tree takes the ports' key below it along.
constexpr const wchar_t *TestKey = L"Software\\Dvojstopa window tests";
constexpr const wchar_t *TestPortsKey = L"Software\\Dvojstopa window tests\\SERIALCOMM";

// Ports listed as the system lists them, from a key of the current user's
// that stands for SERIALCOMM, gone after the test. Wine tells no window of
// ports that come and go: the test does, as Windows would.
struct SystemPorts
{
    HKEY key = nullptr;

    SystemPorts()
    {
        // Removes what a run that was cut short may have left, so the list starts empty. The
        // result is not checked, since the key is usually not there.
        RegDeleteTreeW(HKEY_CURRENT_USER, TestKey);
        REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, TestPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                == ERROR_SUCCESS);
    }
    ~SystemPorts()
    {
        // The handle is closed before the tree that holds the key is deleted.
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, TestKey);
    }
    SystemPorts(const SystemPorts &) = delete;
    SystemPorts &operator=(const SystemPorts &) = delete;

    // What Dvojstopa.exe lists, from this key.
    std::function<std::vector<ListedPort>()> lister() const
    {
        // Reads the registry anew at each call, so a later add or remove is seen at the next
        // listing. The lambda captures nothing and works through the key's name, not through the
        // handle held here.
        return [] {
            PortList list;
            REQUIRE(list.read(HKEY_CURRENT_USER, TestPortsKey));
            return list.ports();
        };
    }

    // The value a driver adds for its port, named as serial.sys names them.
    void add(const std::string &port)
    {
        // COM3 becomes a value named \Device\SerialCOM3 with the text COM3. The name has to be
        // unique for each port, and remove() builds the same one to find the value again.
        const std::wstring name = L"\\Device\\Serial" + toWide(port);
        const std::wstring data = toWide(port);
        // The size is given in bytes and includes the closing zero: COM3 takes (4 + 1) * 2 = 10.
        REQUIRE(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                               DWORD((data.size() + 1) * sizeof(wchar_t)))
                == ERROR_SUCCESS);
    }
    void remove(const std::string &port)
    {
        REQUIRE(RegDeleteValueW(key, (L"\\Device\\Serial" + toWide(port)).c_str()) == ERROR_SUCCESS);
    }
};

// The system's news of a port that came (DBT_DEVICEARRIVAL) or went
// (DBT_DEVICEREMOVECOMPLETE), as it comes to every top-level window.
void tellPort(HWND window, WPARAM event, const std::string &port)
{
    const std::wstring name = toWide(port);
    // The structure ends in an array of one character, so its own size already has room for the
    // closing zero and the name adds its length. The vector is zeroed, which ends the name.
    std::vector<BYTE> message(sizeof(DEV_BROADCAST_PORT_W) + name.size() * sizeof(wchar_t));
    auto *header = reinterpret_cast<DEV_BROADCAST_PORT_W *>(message.data());
    header->dbcp_size = DWORD(message.size());
    header->dbcp_devicetype = DBT_DEVTYP_PORT;
    std::copy(name.begin(), name.end(), header->dbcp_name);
    // Sent, so the window has dealt with the news when this returns and the list can be checked
    // without pumping.
    SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(header));
}
}

TEST_SUITE("main window: ports that come and go")
{
    TEST_CASE("the list follows the system's news of ports; the chosen one that went stays, marked, and is chosen by its name")
    {
        // Declared before the fixture, so the key outlives the window that lists from it.
        SystemPorts system;
        system.add("COM1");
        system.add("COM3");
        WindowFixture fixture(settingsNaming("COM3"), system.lister());
        const HWND ports = fixture.control(Id::PortSelectorId);
        CHECK(entriesOf(ports) == std::vector<std::wstring>{L"COM1", L"COM3"});

        // Nothing is read while the system says nothing.
        system.add("COM2");
        pumpWaiting();
        CHECK(entriesOf(ports) == std::vector<std::wstring>{L"COM1", L"COM3"});
        tellPort(fixture.handle(), DBT_DEVICEARRIVAL, "COM2");
        // The new port takes its place by text, which is also why COM10 stands before COM2 further
        // down. The selection stays on COM3 although its index has moved.
        CHECK(entriesOf(ports) == std::vector<std::wstring>{L"COM1", L"COM2", L"COM3"});
        CHECK(selectedText(ports) == L"COM3");

        system.remove("COM3");
        tellPort(fixture.handle(), DBT_DEVICEREMOVECOMPLETE, "COM3");
        // The chosen port keeps its place in the list with the mark after its name, and the
        // session goes on with the plain name.
        CHECK(entriesOf(ports) == std::vector<std::wstring>{L"COM1", L"COM2", L"COM3 (chybi)"});
        CHECK(selectedText(ports) == L"COM3 (chybi)");
        CHECK(portTipOf(fixture.handle()) == L"Port COM3 v systemu ted neni.");

        // News of another kind of device is not about ports; a COM port
        // interface that came is, and a change of the devices at all may be.
        system.add("COM10");
        DEV_BROADCAST_HDR volume{sizeof volume, DBT_DEVTYP_VOLUME, 0};
        SendMessageW(fixture.handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
        // COM10 is in the registry already, so a list read again would have four entries. Three
        // show that news of a volume caused no reading.
        CHECK(entriesOf(ports).size() == 3);
        DEV_BROADCAST_DEVICEINTERFACE_W portInterface{};
        portInterface.dbcc_size = sizeof portInterface;
        portInterface.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        portInterface.dbcc_classguid = GUID_DEVINTERFACE_COMPORT;
        SendMessageW(fixture.handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&portInterface));
        CHECK(entriesOf(ports) == std::vector<std::wstring>{L"COM1", L"COM10", L"COM2", L"COM3 (chybi)"});
        system.add("COM4");
        SendMessageW(fixture.handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        CHECK(entriesOf(ports) == std::vector<std::wstring>{L"COM1", L"COM10", L"COM2", L"COM3 (chybi)", L"COM4"});

        // The absent entry chosen is the port by its name: it opens as a
        // port that is not there does.
        SendMessageW(ports, CB_SETCURSEL, 3, 0);
        SendMessageW(fixture.handle(), WM_COMMAND, MAKEWPARAM(Id::PortSelectorId, CBN_SELCHANGE), LPARAM(ports));
        CHECK(fixture.session().port() == "COM3");
        click(fixture.control(Id::ConnectButtonId));
        REQUIRE(fixture.errorShown());
        CHECK(fixture.errors.shown[0] == L"Unable to open com port (win error code: 2)");

        // Another choice: the absent port leaves the list.
        SendMessageW(ports, CB_SETCURSEL, 0, 0);
        SendMessageW(fixture.handle(), WM_COMMAND, MAKEWPARAM(Id::PortSelectorId, CBN_SELCHANGE), LPARAM(ports));
        CHECK(fixture.session().port() == "COM1");
        // COM3 stayed in the list because it was chosen. With COM1 chosen, only the ports that the
        // registry holds remain.
        CHECK(entriesOf(ports) == std::vector<std::wstring>{L"COM1", L"COM10", L"COM2", L"COM4"});
    }

    TEST_CASE("the reconnect box is off at first, its tip says what it does, and its choice is saved")
    {
        WindowFixture fixture(settingsNaming("COM1"));
        const HWND box = fixture.control(Id::ReconnectBoxId);
        CHECK(textOf(box) == L"Znovu pripojit");
        CHECK(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED);
        CHECK(portTipOf(fixture.handle(), Id::ReconnectBoxId)
              == L"Kdyz port zmizi, pockat na stejne zarizeni a pripojit se k nemu znovu");
        const RECT place = placeOf(box);
        const auto scaled = [&](int pixels) { return MulDiv(pixels, int(fixture.window->dpi()), 96); };
        CHECK(place.top == scaled(204));
        // With the next check this places the box between Test and the recording's lines without
        // overlapping either, at whatever scale the test runs.
        CHECK(place.top >= placeOf(fixture.control(Id::TestSignalBoxId)).bottom);
        CHECK(place.bottom <= placeOf(fixture.control(Id::RecordingCaptionId)).top);

        click(box);
        CHECK(fixture.session().reconnects());
        // Found in the file right after the click, with no close in between: the choice is saved
        // when it is made.
        CHECK(readFile(fixture.settingsPath).find("Reconnect=1") != std::string::npos);
        click(box);
        CHECK_FALSE(fixture.session().reconnects());
        CHECK(readFile(fixture.settingsPath).find("Reconnect=0") != std::string::npos);

        // A window whose settings ask for it shows it on, the link closed.
        WindowFixture again(settingsNaming("COM1") + "Reconnect=1\n");
        CHECK(SendMessageW(again.control(Id::ReconnectBoxId), BM_GETCHECK, 0, 0) == BST_CHECKED);
        CHECK_FALSE(again.session().isLinkOpen());
    }

    TEST_CASE("the open port that goes: closed at once, one box, or with the reconnect on a wait that opens it again")
    {
        PtyPeer peer;
        openFarEnd(peer);
        const std::string port = PtyPeer::portName();
        SystemPorts system;
        system.add("COM1");
        system.add(port);
        WindowFixture fixture(settingsNaming(port), system.lister());
        const HWND button = fixture.control(Id::ConnectButtonId);
        const HWND indicator = fixture.control(Id::LinkIndicatorId);
        const SampleHistory &history = fixture.session().history();
        const auto received = [&] { return history.ring(1).count() + history.ring(2).count(); };

        struct Case
        {
            const char *name;
            bool reconnect;
            // Decides which of two signals of the same loss comes first: the system's message or
            // the failing line. The other follows, and must lead neither to a second box nor to a
            // second loss.
            bool systemFirst; // the system tells of the loss before the line fails
        };
        // The cases share one window and build on each other: what one leaves is where the next
        // starts. The loss by the line alone with the reconnect off has a test of its own above.
        const Case cases[] = {
            {"reconnect off, the system tells first", false, true},
            {"reconnect on, the system tells first", true, true},
            {"reconnect on, the line fails first", true, false},
        };
        for (const Case &c : cases) {
            CAPTURE(c.name);
            // Clicks only when the box is not yet as the case needs it, since a click turns it
            // over. From the second case to the third it stays on.
            if (c.reconnect != fixture.session().reconnects())
                click(fixture.control(Id::ReconnectBoxId));
            // After the case without reconnect the link is closed and has to be opened by the
            // button. After a case with it, the link is open again already.
            if (!fixture.session().isLinkOpen())
                click(button);
            REQUIRE(fixture.session().isLinkOpen());
            const int64_t before = received();
            REQUIRE(peer.tell("send 100"));
            REQUIRE(pumpUntil([&] { return received() == before + 100; }));
            // Taken before the loss, so that the gap which the reopening adds can be counted as
            // exactly one more.
            const size_t gaps = history.gaps().size();

            if (c.systemFirst) {
                system.remove(port);
                tellPort(fixture.handle(), DBT_DEVICEREMOVECOMPLETE, port);
                // Released at once, while the far end is still there.
                CHECK_FALSE(fixture.session().isLinkOpen());
                // Asks the far end how many still hold the port: none, so the device was really
                // closed and not just shown as closed.
                CHECK(peer.ask("holders") == "ok 0");
                REQUIRE(peer.tell("hangup"));
            } else {
                REQUIRE(peer.tell("hangup"));
                REQUIRE(pumpUntil([&] { return !fixture.session().isLinkOpen(); }));
                system.remove(port);
                // The link is already closed when this news comes. It still updates the list,
                // where the port is marked as missing from now on.
                tellPort(fixture.handle(), DBT_DEVICEREMOVECOMPLETE, port);
            }
            CHECK(entriesOf(fixture.control(Id::PortSelectorId)) == std::vector<std::wstring>{L"COM1", toWide(port) + L" (chybi)"});
            pumpWaiting();
            if (!c.reconnect) {
                CHECK(fixture.errors.shown == std::vector<std::wstring>{toWide(WindowTexts::portGoneText(port))});
                CHECK(fixture.session().linkState() == Session::LinkState::Closed);
                CHECK(textOf(button) == L"Pripojit");
                CHECK(middlePixel(indicator) == RGB(255, 0, 0));
                // Puts things in order for the next case: an empty recorder, the far end open
                // again and the port listed.
                fixture.errors.shown.clear();
                REQUIRE(peer.tell("open"));
                system.add(port);
                tellPort(fixture.handle(), DBT_DEVICEARRIVAL, port);
                CHECK_FALSE(fixture.session().isLinkOpen()); // nothing waited for it
                continue;
            }
            CHECK(fixture.errors.shown.empty());
            CHECK(fixture.session().linkState() == Session::LinkState::Waiting);
            CHECK(textOf(indicator) == L"Ceka se na port");
            CHECK(middlePixel(indicator) == RGB(255, 255, 0));
            CHECK(textOf(button) == L"Zrusit");
            // Not listed: no opening is tried while the time passes.
            fixture.timePasses(Session::ReconnectRetryMs);
            CHECK(fixture.session().linkState() == Session::LinkState::Waiting);

            // Back: opened again, and what comes after it follows the gap.
            REQUIRE(peer.tell("open"));
            system.add(port);
            tellPort(fixture.handle(), DBT_DEVICEARRIVAL, port);
            REQUIRE(fixture.session().isLinkOpen());
            CHECK(textOf(button) == L"Odpojit");
            CHECK(entriesOf(fixture.control(Id::PortSelectorId)) == std::vector<std::wstring>{L"COM1", toWide(port)});
            // One gap for the whole time away, which keeps the samples from before the loss apart
            // from those after it.
            CHECK(history.gaps().size() == gaps + 1);
            const int64_t after = received();
            REQUIRE(peer.tell("send 50"));
            REQUIRE(pumpUntil([&] { return received() == after + 50; }));
            CHECK(history.at(1, SampleHistory::Length - 1) == PtyPeer::pattern(49, 1)[0]); // 0..49 of the new line: channel 1
            pumpWaiting();
            CHECK(fixture.errors.shown.empty());
        }
    }
}
