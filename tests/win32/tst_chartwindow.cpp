// SPDX-License-Identifier: GPL-3.0-or-later
// The chart window under Wine: its pixels as it paints them (WM_PRINTCLIENT
// and the screen), the mouse as messages, the clipboard, its name for
// assistive technology; alone in a window of the test, and in the main
// window over a session, with its keyboard shortcuts, the freeze and the
// test signal. The error box is replaced by a recorder.
#include "ChartClipboard.h"
#include "ChartOptions.h"
#include "ChartWindow.h"
#include "DibCanvas.h"
#include "ErrorBox.h"
#include "HistoryTexts.h"
#include "HistoryView.h"
#include "LocaleNumbers.h"
#include "MainWindow.h"
#include "MenuReader.h"
#include "MessagePump.h"
#include "RangeLabels.h"
#include "WideText.h"
#include "Win32FileStore.h"
#include "Win32SerialDevice.h"
#include "WindowModel.h"

#include <doctest/doctest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <windowsx.h>

namespace {

constexpr Rgb Red = 0xFF0000;
constexpr Rgb Green = 0x008000;
constexpr Rgb MarkGrey = 0x404040; // the read-out's line and the pause mark
constexpr Rgb White = 0xFFFFFF;
constexpr Rgb Black = 0x000000;
// The number of points the chart is built for in these tests. The points are numbered from 0, so
// the last one is Points - 1, which is why the home range and the copied lines end there.
constexpr int Points = SampleHistory::Length;

// A picture of a window in its device pixels, colours as 0xRRGGBB.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // Copies the buffer row by row through row(y), so a buffer whose rows lie further apart than
    // its width still gives a packed picture. The copy is what lets printed() and onScreen()
    // return a picture after their canvas has gone.
    explicit Picture(const ConstPixelBuffer &buffer)
        : width(buffer.width)
        , height(buffer.height)
    {
        for (int y = 0; y < height; ++y)
            pixels.insert(pixels.end(), buffer.row(y), buffer.row(y) + width);
    }

    // Pixel (x, y) stands at y * width + x: in a picture 510 wide, at(3, 2) reads index 1023. The
    // mask drops the top byte, so a colour compares equal to the Rgb constants whatever that byte
    // holds. There is no range check; the caller keeps x and y inside the picture.
    Rgb at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
    // Rows of column x, top to bottom, whose pixel is color.
    std::vector<int> rowsOf(int x, Rgb color) const
    {
        // The rows come out in ascending order, so the result can be compared directly with run().
        // The match is exact: a blended shade of the colour is not counted, and a colour that does
        // not occur gives an empty list.
        std::vector<int> rows;
        for (int y = 0; y < height; ++y)
            if (at(x, y) == color)
                rows.push_back(y);
        return rows;
    }
    // Pixels within rect tinted red: a shade of it blended over the panel,
    // red well above green and blue.
    int countTintedRed(const PixelRect &rect) const
    {
        // The bounds are clipped to the picture, so a rectangle that reaches past an edge counts
        // its visible part and one wholly outside gives 0. The loops use <= because right() and
        // bottom() are taken as the last column and row inside the rectangle.
        int found = 0;
        for (int y = std::max(rect.top, 0); y <= std::min(rect.bottom(), height - 1); ++y)
            for (int x = std::max(rect.left, 0); x <= std::min(rect.right(), width - 1); ++x) {
                const Rgb pixel = at(x, y);
                // The comparison adds 1 or 0. For 0xC08080 red is 192 and the larger of green and
                // blue is 128; 192 >= 128 + 40, so it counts. For 0xA08080 red is 160, below 168,
                // and it does not. A grey has equal parts and can never pass.
                found += int(pixel >> 16) >= std::max(int(pixel >> 8 & 0xFF), int(pixel & 0xFF)) + 40;
            }
        return found;
    }
    // Pixels of color within rect (device pixels).
    int count(Rgb color, const PixelRect &rect) const
    {
        // Clipped like countTintedRed, but the colour must match exactly. Tests therefore use it
        // for solid lines, text and marks, not for shaded samples.
        int found = 0;
        for (int y = std::max(rect.top, 0); y <= std::min(rect.bottom(), height - 1); ++y)
            for (int x = std::max(rect.left, 0); x <= std::min(rect.right(), width - 1); ++x)
                found += at(x, y) == color;
        return found;
    }
    bool operator==(const Picture &other) const
    {
        // Compares the stored 32-bit values without the mask that at() applies, so a difference in
        // the top byte alone makes two pictures unequal. Sizes come first: two pictures with the
        // same pixel list but other dimensions are not the same.
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// What a window paints into another device context: WM_PRINTCLIENT, as
// PrintWindow asks for it.
Picture printed(HWND window)
{
    // A client rectangle starts at 0, 0, so right and bottom are its width and height in device
    // pixels. The canvas gets exactly that size, which keeps the window's device coordinates valid
    // as picture coordinates.
    RECT client{};
    REQUIRE(GetClientRect(window, &client));
    DibCanvas canvas;
    REQUIRE(canvas.resize(client.right, client.bottom));
    // SendMessageW returns once the window has handled the message, so the painting calls have all
    // been made by the next line. No update region is involved: the window paints its whole client
    // area here even when nothing is invalid.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    // GDI may hold drawing calls back in a batch. The flush completes them before the pixels are
    // read straight from memory; without it the picture could miss the last strokes.
    GdiFlush();
    return Picture(canvas.constPixels());
}

// What the window shows on the screen.
Picture onScreen(HWND window)
{
    // Unlike printed(), this asks the window to paint nothing: it copies what is on the screen
    // now. A caller that changed the chart has to let it paint first, for instance with
    // UpdateWindow.
    RECT client{};
    REQUIRE(GetClientRect(window, &client));
    DibCanvas canvas;
    REQUIRE(canvas.resize(client.right, client.bottom));
    const HDC dc = GetDC(window);
    REQUIRE(dc);
    const BOOL copied = BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // The result of BitBlt is kept and checked only after the device context is released, because
    // a failing REQUIRE leaves the function at once and would leave the context taken.
    ReleaseDC(window, dc);
    REQUIRE(copied);
    GdiFlush();
    return Picture(canvas.constPixels());
}

std::vector<int> run(int first, int count)
{
    // The rows a horizontal line should cover, first being its top row: run(10, 2) gives 10 and
    // 11. It is the counterpart of Picture::rowsOf, so comparing the two checks position and
    // thickness together, and that no other row of the column has the colour.
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(first + i);
    return rows;
}

// A history whose channel 1 holds value1 everywhere and channel 2 value2.
SampleHistory flatHistory(int32_t value1, int32_t value2)
{
    // The two channels go in alternately through the same addSample; adding Channel2Flag is what
    // sends a value to channel 2. Points rounds put Points samples into each channel, so no point
    // of the default picture keeps an initial value.
    SampleHistory history;
    for (int i = 0; i < Points; ++i) {
        history.addSample(value1);
        history.addSample(SampleHistory::Channel2Flag + value2);
    }
    return history;
}

std::wstring textOf(HWND window)
{
    // Holds up to 255 characters and the terminator; a longer text comes back cut off. A window
    // without text gives an empty string.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Where the chart puts things, in its device pixels: r of them to a logical
// pixel, lines w wide.
struct ChartGeometry
{
    // Only a reference is held and nothing is cached: the methods ask the chart anew, so after a
    // zoom, a pan or a new scale the same object gives the new positions. The chart must outlive
    // it.
    const ChartWindow &chart;

    // A whole-number division: 96 dpi gives 1 and 192 dpi gives 2, while 144 would also give 1.
    // The geometry is therefore meant for whole multiples of 96 dpi, which are the scales the
    // tests set.
    int r() const { return int(chart.dpi() / USER_DEFAULT_SCREEN_DPI); }
    int w() const { return std::max(1, r()); }
    PixelRect plot() const { return chart.model().plotArea(); }
    // The device row at which value is drawn.
    int rowOf(double value) const
    {
        // A linear map with the row axis turned over: yMin falls on the plot's bottom and yMax on
        // its top. With r 2, top 10, bottom 410 and a range of 0 to 100, value 25 gives 820 - 0.25
        // * 800 = 620. The result is the top row of the line, which then extends w() rows down.
        const ChartRange range = chart.model().range();
        return int(std::lround(r() * plot().bottom()
                               - (value - range.yMin) / (range.yMax - range.yMin) * r() * (plot().bottom() - plot().top)));
    }
    // The device column at which point stands.
    double columnOf(double point) const
    {
        // The result is left unrounded, so the caller picks the pixel: the read-out test rounds to
        // the nearest column, the test signal's takes the column below and searches around it.
        const ChartRange range = chart.model().range();
        return r() * plot().left + (point - range.xMin) / (range.xMax - range.xMin) * r() * (plot().right() - plot().left);
    }
    // A point of the plot area, fx and fy of the way across and down, as a
    // mouse message's position in device pixels.
    LPARAM at(double fx, double fy) const
    {
        // The position is cut to a whole logical pixel first and scaled afterwards, so at 200 % it
        // lands on the first device pixel of that logical one. With left 40, width 401 and fx 0.25
        // the sum is 140.25, cut to 140, and at r 2 the message carries 280. Code that predicts a
        // range from such a point must repeat the cut.
        return MAKELPARAM(r() * int(plot().left + fx * plot().width), r() * int(plot().top + fy * plot().height));
    }
    // The pause mark's corner of the plot area.
    PixelRect pauseCorner() const
    {
        // A square of 20 logical pixels at the top right, given as left, top, width and height in
        // device pixels.
        return {r() * (plot().right() - 20), r() * plot().top, r() * 20, r() * 20};
    }
};

// The test's own window, which records where the chart asks for its menu.
struct ChartHost
{
    static constexpr const wchar_t *ClassName = L"DvojstopaTestHost";
    // Static because the window procedure is a plain function with no host to refer to. All hosts
    // share the list, so it holds requests of the current test only because the constructor
    // empties it.
    static std::vector<POINT> menuRequests; // on the screen

    HWND window = nullptr;
    ChartWindow chart{Points};
    // Refers to the chart declared just above, so the chart has to stay declared first: members
    // are built in that order and destroyed in the reverse one.
    ChartGeometry geometry{chart};

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The message carries screen coordinates, and the GET_ macros read them as signed numbers,
        // so a position left of or above the main screen keeps its sign. Returning 0 here ends the
        // request without any default handling or a real menu.
        if (message == WM_CONTEXTMENU) {
            menuRequests.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // A chart 510 x 455 logical pixels, the size it has in the main window
    // at its design size, at dpi.
    explicit ChartHost(UINT dpi = USER_DEFAULT_SCREEN_DPI)
    {
        menuRequests.clear();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = ClassName;
        // The result is not checked: from the second host on the class is already registered, the
        // call fails and the first registration serves. The REQUIRE on the window below catches a
        // class that is really absent.
        RegisterClassExW(&windowClass);
        // The window has to be visible and large enough for the chart to have pixels on the
        // screen. At 192 dpi the chart takes 1020 x 910 device pixels, which 1200 x 1000 holds.
        window = CreateWindowExW(0, ClassName, L"Host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 1200,
                                 1000, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        REQUIRE(window);
        // The order of adding fixes the trace numbers: trace i of the chart is entry i of
        // WindowModel::Traces. showHistory and traceChannels rely on that same order.
        for (const WindowModel::Trace &trace : WindowModel::Traces)
            chart.addTrace(trace.name, trace.color, trace.label);
        REQUIRE(chart.create(window, 1));
        chart.setDpi(dpi);
        // SetWindowPos counts in device pixels, so the logical size is scaled by hand: 510 x 455
        // at 96 dpi, 1020 x 910 at 192.
        const int r = int(dpi / USER_DEFAULT_SCREEN_DPI);
        REQUIRE(SetWindowPos(chart.handle(), nullptr, 0, 0, 510 * r, 455 * r, SWP_NOZORDER | SWP_NOACTIVATE));
        // Handles the messages left over from creating and sizing the windows, so that a test
        // starts with a settled chart and later counts only what it causes itself.
        pumpWaiting();
    }
    ~ChartHost()
    {
        // Destroying the host window destroys the chart's child window with it. This happens in
        // the destructor's body, while the chart object still exists to receive its last messages;
        // the pump then clears what remains before the next test.
        DestroyWindow(window);
        pumpWaiting();
    }
    // A copy would carry a geometry that refers to the first host's chart and a window handle that
    // both destructors would destroy.
    ChartHost(const ChartHost &) = delete;
    ChartHost &operator=(const ChartHost &) = delete;

    HWND handle() const { return chart.handle(); }
    // Sent, not posted: the chart has handled the message when this returns, so a check may follow
    // directly. The pressed buttons and keys are those in the keys argument; the real mouse and
    // keyboard are not touched.
    void send(UINT message, WPARAM keys, LPARAM position) { SendMessageW(handle(), message, keys, position); }
};
std::vector<POINT> ChartHost::menuRequests;

// Shows each channel of history in its trace, as the main window does.
bool showHistory(ChartWindow &chart, const SampleHistory &history)
{
    // The trace number and the channel number are looked up separately, so a trace may show any
    // channel. The function returns true in all cases, which merely lets callers put it in a
    // REQUIRE.
    for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace)
        chart.setPoints(int(trace), history.samples(WindowModel::Traces[trace].channel));
    return true;
}

// Copies the chart as the main window's Ctrl+C does; error says why not.
bool copy(ChartHost &host, std::string &error)
{
    return copyChartToClipboard(host.chart, host.window, error);
}

ChartRange homeRange()
{
    // x runs from 0 to Points - 1, the first and last point, and y over the whole axis. It is the
    // range to which undoing a zoom must return exactly, hence the comparisons without a
    // tolerance.
    return {0, Points - 1, ChartModel::AxisMinimum, ChartModel::AxisMaximum};
}

// Takes the place of the modal error box for as long as it lives.
struct ErrorRecorder
{
    std::vector<std::wstring> shown;

    ErrorRecorder()
    {
        // The lambda keeps a pointer to this recorder, so the recorder must not be copied or moved
        // while it is in place. Only the message text is stored; the window and the caption are
        // dropped. The destructor withdraws the presenter before the vector goes.
        ErrorBox::setPresenter([this](HWND, const std::wstring &, const std::wstring &text) { shown.push_back(text); });
    }
    ~ErrorRecorder() { ErrorBox::setPresenter(nullptr); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;
};

// The main window over a serial device that stays closed and a settings
// file of its own, gone before and after each test, so that no choice of
// one test reaches another.
struct MainWindowFixture
{
    // The order of the members matters: the window works on the device and the files by reference,
    // so they are declared before it, and the error recorder stands first so that no error during
    // creation opens a modal box that would block the run.
    ErrorRecorder errors;
    Win32SerialDevice device;
    Win32FileStore files;
    std::unique_ptr<MainWindow> window;

    MainWindowFixture()
    {
        wchar_t base[MAX_PATH + 1] = {};
        REQUIRE(GetTempPathW(MAX_PATH + 1, base) > 0);
        // GetTempPathW ends its result with a backslash, so the folder's name is appended
        // directly.
        folder = std::wstring(base) + L"dvojstopa-chart-none";
        settings = folder + L"\\Dvojstopa.ini";
        // Also clears what an interrupted earlier run may have left, and must come before the
        // window is made, since the session reads its settings from this path.
        removeSettings();
        // The list of ports is a fixed COM1 rather than the machine's own, so the window looks the
        // same on any computer. The last function is the session's clock, in milliseconds since
        // the system started.
        window = std::make_unique<MainWindow>(Session::Environment{
            device, files, toUtf8(settings), [] { return std::vector<ListedPort>{{"COM1", ""}}; },
            [] { return int64_t(GetTickCount64()); }});
        REQUIRE_MESSAGE(window->create(SW_SHOWNORMAL), window->errorString());
        pumpWaiting();
        errors.shown.clear(); // a settings file that is not there says nothing; anything else is not ours
    }
    ~MainWindowFixture()
    {
        // The window goes before anything else, while the device, the files and the path still
        // exist, and before the settings are removed: a file written as it closes is then deleted
        // too. The call after it needs the :: because the member of the same name would use the
        // window that has just gone.
        window.reset();
        ::pumpWaiting(); // the quit message of the window's end
        removeSettings();
    }
    // A choice the test made (a speed, the trigger) may have written the
    // settings file: the next test starts without it.
    void removeSettings()
    {
        // The file first, since a folder can be removed only when it is empty. Neither result is
        // checked: usually there is nothing to delete.
        DeleteFileW(settings.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring folder;
    std::wstring settings;

    HWND handle() const { return window->handle(); }
    HWND control(int id) const { return GetDlgItem(window->handle(), id); }
    ChartWindow &chart() { return window->chart(); }
    Session &session() { return window->session(); }

    // Runs the message loop as the program's does, shortcuts included.
    template <typename Condition>
    bool pumpUntil(Condition done, DWORD guardMs = 20000)
    {
        // Each message is offered to translateKeys before it is dispatched, which is where
        // shortcuts such as Ctrl+P take effect. The free pumpUntil would dispatch the key straight
        // to the focused control. guardMs bounds the wait, so a condition that never comes true
        // fails a test instead of hanging it.
        return pumpUntilWith([this](MSG &message) { return window->translateKeys(message); }, done, guardMs);
    }
    // count test samples taken in, and what the window was told of them shown.
    void feedTestSamples(int count)
    {
        // The samples go straight into the session, without the test signal's timer, so thousands
        // of them take no waiting. The window's messages are handled once after the last one, not
        // after each.
        for (int i = 0; i < count; ++i)
            session().feedTestSample();
        pumpWaiting();
    }
    void pumpWaiting()
    {
        // The condition holds from the start, so nothing is waited for. Going through this
        // struct's pumpUntil keeps the shortcuts working for keys that are waiting, which the free
        // pumpWaiting would not do.
        pumpUntil([] { return true; });
    }

    // A key pressed where the focus is, with Ctrl held or not, as the
    // keyboard would deliver it.
    void press(WPARAM key, bool control = false)
    {
        // A posted key message does not change the key state that a shortcut's check for Ctrl
        // reads, so that state is set by hand. 0x80 is the bit for a key held down. The other
        // entries are written back as they were read.
        BYTE keys[256] = {};
        REQUIRE(GetKeyboardState(keys));
        const BYTE before = keys[VK_CONTROL];
        keys[VK_CONTROL] = control ? 0x80 : 0;
        REQUIRE(SetKeyboardState(keys));
        HWND focus = GetFocus();
        // With no focus in this thread the keys go to the main window, so shortcuts can still be
        // tested.
        if (!focus)
            focus = handle();
        // Posted, not sent, because the message has to pass through the loop and its
        // translateKeys. The 1 is the repeat count.
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        // The low part is the repeat count again; the two top bits say that the key was down and
        // is now being released, as the system sets them for a key up.
        PostMessageW(focus, WM_KEYUP, key, LPARAM(0xC0000001));
        // The loop must run before Ctrl is put back: with the state restored first, the waiting
        // key would be read as pressed without Ctrl.
        pumpWaiting();
        keys[VK_CONTROL] = before;
        REQUIRE(SetKeyboardState(keys));
    }

    // The box is a toggle, so the first call starts the test signal and the next one stops it.
    // Tests that compare pictures stop it again to keep the history still.
    void clickTest() { SendMessageW(control(MainWindow::TestSignalBoxId), BM_CLICK, 0, 0); }
};

// The clipboard's contents, read back.
struct ClipboardContents
{
    bool opened = false;
    std::wstring text;
    bool hasText = false;
    BITMAPINFOHEADER header{};
    std::vector<uint32_t> bottomUpPixels;

    ClipboardContents()
    {
        // Everything is read once, in the constructor. If the clipboard cannot be opened, opened
        // stays false and the other members stay empty, so a test that relies on the contents can
        // check it first.
        opened = OpenClipboard(nullptr) != FALSE;
        if (!opened)
            return;
        // The data belongs to the clipboard and may be used only while it is open, so both formats
        // are copied into members before CloseClipboard. The text is read up to its terminating
        // zero.
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto *chars = static_cast<const wchar_t *>(GlobalLock(data))) {
                text = chars;
                hasText = true;
                GlobalUnlock(data);
            }
        }
        if (const HANDLE data = GetClipboardData(CF_DIB)) {
            if (const auto *bytes = static_cast<const unsigned char *>(GlobalLock(data))) {
                std::memcpy(&header, bytes, sizeof header);
                // Pixels are taken only from a 32-bit bitmap with a positive height, which in this
                // format means that the bottom row comes first. For anything else the header is
                // still filled in but bottomUpPixels stays empty.
                if (header.biBitCount == 32 && header.biWidth > 0 && header.biHeight > 0) {
                    // The pixels begin right after the header, with no colour table between at 32
                    // bits. Such rows need no padding either, so width * height values lie in one
                    // unbroken run.
                    const auto *pixels = reinterpret_cast<const uint32_t *>(bytes + header.biSize);
                    bottomUpPixels.assign(pixels, pixels + size_t(header.biWidth) * size_t(header.biHeight));
                }
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }

    std::vector<std::wstring> lines() const
    {
        // Splits at each CR LF and leaves out the empty rest after a final one. In "a\r\nb\r\n"
        // the ends are found at 1 and 4, start ends at 6, the length, and the result is a, b.
        // "a\r\nb" gives the same two lines, so a test that needs the final line end has to look
        // at text itself.
        std::vector<std::wstring> lines;
        size_t start = 0;
        for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        if (start < text.size())
            lines.push_back(text.substr(start)); // a line without its end
        return lines;
    }

    // The bitmap top row first, as a picture.
    Picture picture() const
    {
        // Turns the rows over. With width 3 and height 2, y = 1 copies elements 3 to 5 first and y
        // = 0 then elements 0 to 2. It expects bottomUpPixels to match the header, so it is meant
        // for a 32-bit bitmap that was really read. Picture copies the result before topDown goes.
        std::vector<uint32_t> topDown;
        const int width = header.biWidth;
        const int height = header.biHeight;
        for (int y = height - 1; y >= 0; --y)
            topDown.insert(topDown.end(), bottomUpPixels.begin() + ptrdiff_t(y) * width,
                           bottomUpPixels.begin() + ptrdiff_t(y + 1) * width);
        return Picture(ConstPixelBuffer{topDown.data(), width, height, width});
    }
};

void emptyClipboard()
{
    // Run before a copy, so that whatever is read afterwards must come from that copy and not from
    // an earlier test.
    REQUIRE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// Holds the clipboard open from another thread, as another program would,
// until it goes.
struct ClipboardHolder
{
    // Both events are reset by hand and start unset. They are initialised before the constructor's
    // body starts the thread, which uses them at once.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder;

    ClipboardHolder()
    {
        // The clipboard is opened and closed in the thread, since only the one who opened it can
        // close it. opened is set even when opening failed, so the constructor cannot wait for
        // ever; it returns when the attempt has been made.
        holder = std::thread([this] {
            const BOOL open = OpenClipboard(nullptr);
            SetEvent(opened);
            WaitForSingleObject(release, INFINITE);
            if (open)
                CloseClipboard();
        });
        WaitForSingleObject(opened, INFINITE);
    }
    ~ClipboardHolder()
    {
        // The order is fixed: release wakes the thread, join waits until it has closed the
        // clipboard, and only then are the events closed. Closing them earlier would take the
        // handle from under a thread still waiting on it.
        SetEvent(release);
        holder.join();
        CloseHandle(opened);
        CloseHandle(release);
    }
};

// The wheel turned by delta (WHEEL_DELTA a notch, positive away from the
// user) with the pointer at position of the chart, sent to target as the
// system sends it: the pointer on the screen.
void turnWheel(HWND target, HWND chart, LPARAM position, int delta)
{
    // Wheel messages carry screen coordinates, unlike the other mouse messages, which are relative
    // to the window. The position is therefore converted from the chart's client area, even when
    // the target is another window.
    POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    REQUIRE(ClientToScreen(chart, &at));
    // The turn travels as a signed 16-bit number in the high word: -120 becomes 0xFF88. The low
    // word, the held keys and buttons, is 0.
    SendMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), MAKELPARAM(at.x, at.y));
}

// A kept history of its own for a chart alone, and the view of it that the
// chart follows.
struct DeepHistory
{
    // Declared before the view, which is built on this history's two rings and must not outlive
    // them.
    SampleHistory history;
    HistoryView view{history.ring(1), history.ring(2)};

    // Shows the history in host's chart, as the main window does.
    void show(ChartHost &host)
    {
        // The samples were added directly to the history, so the view has to be told of them
        // before the chart starts to follow it. The plain points are set last, as the chart keeps
        // those apart from the view.
        view.samplesAdded();
        host.chart.followHistory(&view, WindowModel::traceChannels());
        REQUIRE(showHistory(host.chart, history));
    }
};

} // namespace

TEST_SUITE("chart window")
{
    TEST_CASE("the red trace over the green at the rows of their values, at 100 % and 200 %")
    {
        for (const UINT dpi : {96u, 192u}) {
            CAPTURE(dpi);
            ChartHost host(dpi);
            const ChartGeometry &g = host.geometry;
            // The ratio is 1 at 96 dpi and 2 at 192, so the device width is 510 or 1020.
            CHECK(host.chart.model().devicePixelRatio() == dpi / 96.0);
            CHECK(host.chart.model().deviceWidth() == 510 * g.r());

            // Equal values put both lines on the same rows. Red must cover them fully and no green
            // may be left in the column, which shows that channel 1 is drawn after channel 2.
            REQUIRE(showHistory(host.chart, flatHistory(64, 64)));
            Picture picture = printed(host.handle());
            const int x = g.r() * (g.plot().left + g.plot().width / 2);
            CHECK(picture.rowsOf(x, Red) == run(g.rowOf(64), g.w()));
            CHECK(picture.rowsOf(x, Green).empty());

            REQUIRE(showHistory(host.chart, flatHistory(64, 30))); // apart, both show
            picture = printed(host.handle());
            CHECK(picture.rowsOf(x, Red) == run(g.rowOf(64), g.w()));
            CHECK(picture.rowsOf(x, Green) == run(g.rowOf(30), g.w()));

            // The numbers of the left axis: dark text left of the axis.
            int dark = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int px = 0; px < g.r() * (g.plot().left - 8); ++px) {
                    // A pixel counts as dark when its three parts add up to less than 288, an
                    // average below 96. The columns stop 8 logical pixels short of the plot area,
                    // so its frame cannot be taken for digits.
                    const Rgb c = picture.at(px, y);
                    dark += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 0x60;
                }
            CHECK(dark > 20 * g.r());
        }
    }

    TEST_CASE("a new history repaints the plot area only, and the screen shows it")
    {
        ChartHost host;
        const ChartGeometry &g = host.geometry;
        REQUIRE(showHistory(host.chart, flatHistory(10, 10)));
        // Paints the first history and then clears whatever is still invalid. The update rectangle
        // read further down can then stem only from the second history. No messages are pumped in
        // between, as a paint would empty that rectangle.
        UpdateWindow(host.handle());
        REQUIRE(ValidateRect(host.handle(), nullptr));

        REQUIRE(showHistory(host.chart, flatHistory(100, 50)));
        RECT update{};
        REQUIRE(GetUpdateRect(host.handle(), &update, FALSE));
        // The right and bottom of a RECT lie one past the last pixel, so they are compared with
        // left + width and top + height and not with right() and bottom().
        const PixelRect plot = host.chart.model().devicePlotArea();
        CHECK(update.left == plot.left);
        CHECK(update.top == plot.top);
        CHECK(update.right == plot.left + plot.width);
        CHECK(update.bottom == plot.top + plot.height);

        UpdateWindow(host.handle());
        const Picture screen = onScreen(host.handle());
        const int x = g.r() * (g.plot().left + g.plot().width / 3);
        CHECK(screen.rowsOf(x, Red) == run(g.rowOf(100), g.w()));
        CHECK(screen.rowsOf(x, Green) == run(g.rowOf(50), g.w()));
        // The screen received its new picture through a paint limited to the plot area, the
        // printed one was painted whole. Their equality shows that the part outside did not need
        // repainting.
        CHECK(screen == printed(host.handle()));
    }

    TEST_CASE("a left drag right and down zooms to its rectangle, one left and up undoes it; at 100 % and 200 %")
    {
        for (const UINT dpi : {96u, 192u}) {
            CAPTURE(dpi);
            ChartHost host(dpi);
            const ChartGeometry &g = host.geometry;
            const PixelRect plot = g.plot();
            REQUIRE(host.chart.model().range() == homeRange());

            host.send(WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.25, 0.25));
            // The capture keeps the moves and the release coming to the chart even when the
            // pointer leaves it.
            CHECK(GetCapture() == host.handle());
            host.send(WM_MOUSEMOVE, MK_LBUTTON, g.at(0.75, 0.75));
            CHECK(host.chart.isDragging());
            // picture(true) is the plain picture, without marks such as the drag's rectangle, so
            // the two must differ while the drag lasts.
            CHECK_FALSE(printed(host.handle()) == Picture(host.chart.picture(true))); // the rectangle shows
            host.send(WM_LBUTTONUP, 0, g.at(0.75, 0.75));
            CHECK(GetCapture() == nullptr);
            CHECK_FALSE(host.chart.isDragging());

            // The range between the corners, read in logical pixels.
            const auto valueX = [&](double fx) {
                // Repeats the cut to whole logical pixels made by ChartGeometry::at, or the
                // expected range would be off by part of a pixel. With left 40, right 440 and
                // width 401, fx 0.25 gives pixel 140, and 100 / 400 * 511 = 127.75.
                return (int(plot.left + fx * plot.width) - plot.left) / double(plot.right() - plot.left) * (Points - 1);
            };
            const ChartRange zoomed = host.chart.model().range();
            CHECK(host.chart.model().isZoomed());
            CHECK(zoomed.xMin == doctest::Approx(valueX(0.25)));
            CHECK(zoomed.xMax == doctest::Approx(valueX(0.75)));
            CHECK(zoomed.yMax < ChartModel::AxisMaximum);
            CHECK(zoomed.yMin > ChartModel::AxisMinimum);

            // The direction alone decides: the same two corners taken from the lower right to the
            // upper left restore the home range instead of zooming further in.
            host.send(WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.75, 0.75));
            host.send(WM_MOUSEMOVE, MK_LBUTTON, g.at(0.25, 0.25));
            host.send(WM_LBUTTONUP, 0, g.at(0.25, 0.25));
            CHECK(host.chart.model().range() == homeRange());
            CHECK_FALSE(host.chart.model().isZoomed());
        }
    }

    TEST_CASE("a right drag pans with the pointer until the button is released")
    {
        ChartHost host;
        const ChartGeometry &g = host.geometry;
        host.send(WM_RBUTTONDOWN, MK_RBUTTON, g.at(0.5, 0.5));
        CHECK(GetCapture() == host.handle());
        host.send(WM_MOUSEMOVE, MK_RBUTTON, g.at(0.6, 0.5));
        // The pointer moved a tenth of the plot to the right, so the range shifts to the left and
        // xMin falls below 0. The height did not change, so the y range must stay as it was.
        const ChartRange panned = host.chart.model().range();
        CHECK(panned.xMin < 0); // the traces follow the pointer to the right
        CHECK(panned.yMin == doctest::Approx(ChartModel::AxisMinimum));
        host.send(WM_RBUTTONUP, 0, g.at(0.6, 0.5));
        CHECK(GetCapture() == nullptr);
        CHECK(ChartHost::menuRequests.empty()); // a drag, not a click: no menu
        // A move with no button held, after the release: if the chart still thought it was
        // panning, the range would follow it.
        host.send(WM_MOUSEMOVE, 0, g.at(0.3, 0.3));
        CHECK(host.chart.model().range() == panned);
    }

    TEST_CASE("a drag that loses the pointer ends: no rectangle, no pan, and the read-out works again")
    {
        ChartHost host;
        const ChartGeometry &g = host.geometry;
        REQUIRE(showHistory(host.chart, flatHistory(64, 30)));

        // The case runs once for each SUBCASE, with a new host each time. The checks after the two
        // blocks therefore apply to both ways of losing the pointer.
        SUBCASE("zoom")
        {
            host.send(WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.2, 0.2));
            host.send(WM_MOUSEMOVE, MK_LBUTTON, g.at(0.7, 0.7));
            REQUIRE(host.chart.isDragging());
            SetCapture(host.window); // another window takes the pointer: WM_CAPTURECHANGED
            CHECK_FALSE(host.chart.isDragging());
            SetFocus(host.window); // without the focus mark, the printed picture is the plain one
            CHECK(printed(host.handle()) == Picture(host.chart.picture(true)));
            ReleaseCapture();
            host.send(WM_LBUTTONUP, 0, g.at(0.7, 0.7)); // a release that comes after all changes nothing
            CHECK(host.chart.model().range() == homeRange());
        }
        SUBCASE("pan")
        {
            host.send(WM_RBUTTONDOWN, MK_RBUTTON, g.at(0.5, 0.5));
            host.send(WM_MOUSEMOVE, MK_RBUTTON, g.at(0.55, 0.5));
            const ChartRange panned = host.chart.model().range();
            REQUIRE(panned != homeRange());
            // Here the message is sent directly instead of arising from another window's
            // SetCapture, so the pan has to end on the message itself.
            SendMessageW(host.handle(), WM_CAPTURECHANGED, 0, 0);
            CHECK_FALSE(host.chart.isDragging());
            host.send(WM_MOUSEMOVE, MK_RBUTTON, g.at(0.7, 0.5)); // the button is held again, with no press
            CHECK(host.chart.model().range() == panned);
            host.send(WM_RBUTTONUP, 0, g.at(0.7, 0.5));
            CHECK(ChartHost::menuRequests.empty());
        }
        // Ends both runs with an ordinary move: a chart that still believed in the drag would show
        // no read-out. Channel 1 is 64 everywhere, so the text is known at any point.
        host.send(WM_MOUSEMOVE, 0, g.at(0.4, 0.4));
        CHECK(host.chart.model().readoutPoint() >= 0);
        CHECK(host.chart.model().readoutText().find("Kanal 1: 64") != std::string::npos);
    }

    TEST_CASE("the read-out shows beside the pointer and goes when it leaves; the pause mark while frozen")
    {
        ChartHost host;
        const ChartGeometry &g = host.geometry;
        REQUIRE(showHistory(host.chart, flatHistory(64, 30)));
        // The reference for the whole test. It contains no pixel of the marks' grey in the plot
        // area, so any found later belongs to the read-out's line or to the pause mark.
        const Picture plain = printed(host.handle());
        const PixelRect area = host.chart.model().devicePlotArea();
        CHECK(plain.count(MarkGrey, area) == 0);

        host.send(WM_MOUSEMOVE, 0, g.at(0.5, 0.5));
        CHECK(host.chart.model().readoutText() == "x: " + std::to_string(host.chart.model().readoutPoint()) + "\nKanal 1: 64\nKanal 2: 30");
        Picture shown = printed(host.handle());
        const int column = int(std::lround(g.columnOf(host.chart.model().readoutPoint())));
        // A strip as wide as one line at the column of the point read out. More than half of its
        // height must be grey, which a short stroke or a letter of the text could not reach.
        CHECK(shown.count(MarkGrey, {column, area.top, g.w(), area.height}) > area.height / 2);
        CHECK(shown.count(0xFFFFFF, area) > 100); // the box

        SendMessageW(host.handle(), WM_MOUSELEAVE, 0, 0);
        CHECK(host.chart.model().readoutPoint() == -1);
        CHECK(printed(host.handle()) == plain);

        host.chart.setFrozen(true);
        shown = printed(host.handle());
        CHECK(shown.count(MarkGrey, g.pauseCorner()) > 20);
        // The same count over the whole plot area and over the corner means that the mark does not
        // stray outside its 20 logical pixels, and that no read-out line is left.
        CHECK(shown.count(MarkGrey, area) == shown.count(MarkGrey, g.pauseCorner()));
        host.chart.setFrozen(false);
        CHECK(printed(host.handle()) == plain);
    }

    TEST_CASE("the cursors: 1 and 2 under the pointer, Ctrl and Shift with a click, a drag on a line, Delete; at 100 % and 200 %")
    {
        constexpr Rgb CursorColor = 0xA000C0;
        for (UINT dpi : {USER_DEFAULT_SCREEN_DPI, 2 * USER_DEFAULT_SCREEN_DPI}) {
            CAPTURE(dpi);
            ChartHost host(dpi);
            const ChartGeometry &g = host.geometry;
            SampleHistory history;
            // The values follow from the index, so a test can work out what the box must show for
            // any position: i % 128 for channel 1 and 3 * i % 100 for channel 2.
            for (int i = 0; i < 3000; ++i) {
                history.addSample(i % 128);
                history.addSample(SampleHistory::Channel2Flag + (3 * i) % 100);
            }
            HistoryView view(history.ring(1), history.ring(2));
            view.samplesAdded();
            host.chart.followHistory(&view, WindowModel::traceChannels());
            const ChartModel &model = host.chart.model();
            // the position the read-out gives under the pointer
            const auto positionAt = [&](LPARAM at) {
                host.send(WM_MOUSEMOVE, 0, at);
                const std::string text = model.readoutText();
                return text.substr(3, text.find('\n') - 3);
            };
            const auto boxLine = [&](size_t line) {
                const std::string text = model.cursorText() + "\n";
                size_t from = 0;
                for (size_t i = 0; i < line; ++i)
                    from = text.find('\n', from) + 1;
                return text.substr(from, text.find('\n', from) - from);
            };

            const std::string first = positionAt(g.at(0.3, 0.5));
            host.send(WM_KEYDOWN, '1', 1);
            REQUIRE(model.cursors().isSet(1));
            CHECK(boxLine(0) == "Kurzor 1: " + first);
            // Positions count from 1 and the loop above from 0, hence the - 1. For position 300
            // the sample was i = 299, and 299 % 128 = 43.
            CHECK(boxLine(1) == "Kanal 1: " + std::to_string((std::stoll(first) - 1) % 128));

            const std::string second = positionAt(g.at(0.7, 0.5));
            host.send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, g.at(0.7, 0.5));
            host.send(WM_LBUTTONUP, MK_SHIFT, g.at(0.7, 0.5));
            REQUIRE(model.cursors().isSet(2));
            CHECK(boxLine(3) == "Kurzor 2: " + second);
            CHECK(boxLine(6) == "dx: " + std::to_string(std::stoll(second) - std::stoll(first)) + " vz");
            // A click with Shift held must set the cursor without being taken for the start of a
            // zoom, so the view keeps its default width.
            CHECK(view.width() == HistoryView::DefaultWidth); // no zoom

            // drawn across the plot area at their columns
            SendMessageW(host.handle(), WM_MOUSELEAVE, 0, 0);
            const PixelRect area = model.devicePlotArea();
            Picture shown = printed(host.handle());
            for (int cursor : {1, 2}) {
                // cursorColumn gives no value for a cursor without a line, so it may be
                // dereferenced here only because both cursors are set and in view. Three quarters
                // of the line's pixels are asked for.
                const int column = *model.cursorColumn(cursor);
                CHECK(shown.count(CursorColor, {column, area.top, g.w(), area.height}) > area.height * g.w() * 3 / 4);
            }

            // Ctrl with a click moves cursor 1; a left drag from cursor 2's line moves it
            const std::string third = positionAt(g.at(0.5, 0.5));
            host.send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, g.at(0.5, 0.5));
            host.send(WM_LBUTTONUP, MK_CONTROL, g.at(0.5, 0.5));
            CHECK(boxLine(0) == "Kurzor 1: " + third);
            const std::string fourth = positionAt(g.at(0.9, 0.5));
            // The press must hit the line itself, or it would start a zoom. The column is
            // therefore taken from the model, and only the height from the geometry.
            const LPARAM grab = MAKELPARAM(*model.cursorColumn(2), HIWORD(g.at(0.7, 0.5)));
            host.send(WM_LBUTTONDOWN, MK_LBUTTON, grab);
            host.send(WM_MOUSEMOVE, MK_LBUTTON, g.at(0.8, 0.5));
            host.send(WM_MOUSEMOVE, MK_LBUTTON, g.at(0.9, 0.5));
            host.send(WM_LBUTTONUP, 0, g.at(0.9, 0.5));
            CHECK(boxLine(3) == "Kurzor 2: " + fourth);
            CHECK(view.width() == HistoryView::DefaultWidth);

            // Delete takes both away, and their lines with them
            host.send(WM_KEYDOWN, VK_DELETE, 1);
            CHECK_FALSE(model.cursors().any());
            SendMessageW(host.handle(), WM_MOUSELEAVE, 0, 0);
            shown = printed(host.handle());
            CHECK(shown.count(CursorColor, area) == 0);
            host.send(WM_KEYDOWN, '2', 1); // the pointer away: at the middle
            CHECK(model.cursors().isSet(2));
            host.send(WM_KEYDOWN, VK_BACK, 1);
            CHECK_FALSE(model.cursors().any());
            // The chart holds a pointer to the view, and the view, declared later, is destroyed
            // before the host. The chart has to let go of it first.
            host.chart.followHistory(nullptr, {});
        }
    }

    TEST_CASE("the chart's name is its window text; a new one is announced to assistive technology, once")
    {
        // Static because the hook's callback has to be a plain function, so its lambda cannot
        // capture a local vector. It is cleared in case the test runs again in the same process.
        static std::vector<HWND> nameChanges;
        nameChanges.clear();
        // With WINEVENT_OUTOFCONTEXT the events reach this thread through its message loop. They
        // are counted only after pumpWaiting for that reason; checked earlier, the list would
        // still be empty.
        const HWINEVENTHOOK hook = SetWinEventHook(
            EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
            [](HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) { nameChanges.push_back(window); },
            GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        REQUIRE(hook);
        {
            ChartHost host;
            host.chart.setName(L"Graf");
            CHECK(textOf(host.handle()) == L"Graf");
            pumpWaiting();
            // Drops the events from the creation and the first name, so that the counts below
            // start at zero.
            nameChanges.clear();
            host.chart.setName(L"Graf, zmrazeno");
            CHECK(textOf(host.handle()) == L"Graf, zmrazeno");
            host.chart.setName(L"Graf, zmrazeno"); // the same again: nothing to announce
            pumpWaiting();
            CHECK(std::count(nameChanges.begin(), nameChanges.end(), host.handle()) == 1);
            host.chart.setName(L"Graf");
            pumpWaiting();
            CHECK(std::count(nameChanges.begin(), nameChanges.end(), host.handle()) == 2);
        }
        UnhookWinEvent(hook);
    }

    TEST_CASE("a right click asks the parent for the menu at the pointer")
    {
        ChartHost host;
        const ChartGeometry &g = host.geometry;
        const LPARAM position = g.at(0.5, 0.5);
        // Pressed and released at one place with no move between: a click and not a pan. The test
        // of panning checks the opposite, that a drag asks for no menu.
        host.send(WM_RBUTTONDOWN, MK_RBUTTON, position);
        host.send(WM_RBUTTONUP, 0, position);
        POINT expected{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
        REQUIRE(ClientToScreen(host.handle(), &expected));
        REQUIRE(ChartHost::menuRequests.size() == 1);
        CHECK(ChartHost::menuRequests[0].x == expected.x);
        CHECK(ChartHost::menuRequests[0].y == expected.y);
    }

    TEST_CASE("copy puts the plain picture as a bitmap and the 512 points as text on the clipboard")
    {
        ChartHost host;
        const ChartGeometry &g = host.geometry;
        emptyClipboard();
        SampleHistory history = flatHistory(64, 30);
        // One more sample for channel 1 alone shifts its points by one: point 511 becomes 7 and
        // the others stay 64, while channel 2 stays 30 throughout. The last copied line then shows
        // that the newest sample comes last and that the channels are not mixed up.
        history.addSample(7); // channel 1's newest differs
        REQUIRE(showHistory(host.chart, history));
        host.chart.setFrozen(true);
        host.send(WM_MOUSEMOVE, 0, g.at(0.5, 0.5)); // read-out and pause mark show, but are not copied
        REQUIRE(host.chart.model().readoutPoint() >= 0);

        std::string error;
        REQUIRE_MESSAGE(copy(host, error), error);
        const ClipboardContents clipboard;
        REQUIRE(clipboard.opened);
        REQUIRE(clipboard.hasText);
        const std::vector<std::wstring> lines = clipboard.lines();
        // The heading and 512 points.
        REQUIRE(lines.size() == 513);
        // Checked on the text itself, since lines() accepts a last line without its end.
        CHECK(clipboard.text.substr(clipboard.text.size() - 2) == L"\r\n");
        CHECK(lines[0] == L"x\tVstup_1\tVstup_2");
        CHECK(lines[1] == L"0\t64\t30");
        CHECK(lines[511] == L"510\t64\t30");
        CHECK(lines[512] == L"511\t7\t30");

        CHECK(clipboard.header.biBitCount == 32);
        CHECK(clipboard.header.biCompression == BI_RGB);
        // Opaque for a program that reads the fourth byte as alpha.
        REQUIRE(clipboard.bottomUpPixels.size() == size_t(clipboard.header.biWidth) * size_t(clipboard.header.biHeight));
        CHECK(std::all_of(clipboard.bottomUpPixels.begin(), clipboard.bottomUpPixels.end(),
                          [](uint32_t pixel) { return pixel >> 24 == 0xFF; }));
        RECT client{};
        GetClientRect(host.handle(), &client);
        // The copy has the size of the chart's client area, so positions from the geometry are
        // valid in it without conversion.
        REQUIRE(clipboard.header.biWidth == client.right);
        REQUIRE(clipboard.header.biHeight == client.bottom);
        const Picture copied = clipboard.picture();
        const int x = g.r() * (g.plot().left + g.plot().width / 4);
        CHECK(copied.rowsOf(x, Red) == run(g.rowOf(64), g.w()));
        CHECK(copied.rowsOf(x, Green) == run(g.rowOf(30), g.w()));
        CHECK(copied.count(MarkGrey, host.chart.model().devicePlotArea()) == 0);
        // The window still shows the marks at this moment, so the zero above means that the copy
        // leaves them out and not that they had gone.
        CHECK(printed(host.handle()).count(MarkGrey, host.chart.model().devicePlotArea()) > 0);
    }

    TEST_CASE("a copy while another program holds the clipboard fails and says why")
    {
        ChartHost host;
        const ClipboardHolder holder;
        std::string error;
        CHECK_FALSE(copy(host, error));
        // rfind with position 0 asks whether the text starts with these words. The system's error
        // number after them is not fixed by the test.
        CHECK(error.rfind("Nelze otevrit schranku (win error code: ", 0) == 0);
    }

    TEST_CASE("a chart of no size copies its text alone")
    {
        ChartHost host;
        // With no width and height there is no picture to make. The copy still has to succeed with
        // the heading and all 512 points, and must not put an empty bitmap beside them.
        REQUIRE(SetWindowPos(host.handle(), nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE));
        pumpWaiting();
        emptyClipboard();
        std::string error;
        REQUIRE_MESSAGE(copy(host, error), error);
        const ClipboardContents clipboard;
        CHECK(clipboard.lines().size() == 513);
        CHECK_FALSE(IsClipboardFormatAvailable(CF_DIB));
    }

    TEST_CASE("the wheel zooms the view of the history around the pointer, out to all of it, where one sample among a million shows")
    {
        constexpr int64_t Kept = 1'000'000;
        constexpr int64_t Spike = 400'000; // far behind the default view
        ChartHost host;
        const ChartGeometry &g = host.geometry;
        // The pointer on the screen is not at the chart's corner.
        REQUIRE(SetWindowPos(host.window, nullptr, 150, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
        DeepHistory deep;
        for (int64_t i = 0; i < Kept; ++i) {
            // Channel 1 is 10 except for the one sample of 100. Channel 2 gets a sample at every
            // thousandth step, so it keeps 1,000 against channel 1's million, and the view has to
            // cope with channels of very different length.
            deep.history.addSample(i == Spike ? 100 : 10);
            if (i % 1000 == 0)
                deep.history.addSample(SampleHistory::Channel2Flag + 30);
        }
        deep.show(host);
        const PixelRect plot = host.chart.model().devicePlotArea();
        // Three line widths high, starting one above the row of 100, so that rounding by a row
        // does not hide the spike.
        const PixelRect spikeRows{plot.left, g.rowOf(100) - g.w(), plot.width, 3 * g.w()};
        // The mark of a view other than the default one, boxed in the top left
        // corner of the plot area.
        const PixelRect markCorner{plot.left, plot.top, 80 * g.r(), 30 * g.r()};
        REQUIRE(deep.view.isDefault());
        const Picture atDefault = printed(host.handle());
        CHECK(atDefault.count(Red, spikeRows) == 0);
        CHECK(atDefault.count(MarkGrey, markCorner) == 0);

        // A notch out widens the view; in, it is as before.
        turnWheel(host.handle(), host.handle(), g.at(0.5, 0.5), -WHEEL_DELTA);
        CHECK(deep.view.width() > HistoryView::DefaultWidth);
        CHECK(host.chart.model().isZoomed());
        turnWheel(host.handle(), host.handle(), g.at(0.5, 0.5), WHEEL_DELTA);
        CHECK(deep.view.width() == HistoryView::DefaultWidth);

        // A fine wheel's parts make a notch together.
        turnWheel(host.handle(), host.handle(), g.at(0.5, 0.5), -WHEEL_DELTA / 2);
        CHECK(deep.view.width() == HistoryView::DefaultWidth);
        turnWheel(host.handle(), host.handle(), g.at(0.5, 0.5), -WHEEL_DELTA / 2);
        CHECK(deep.view.width() > HistoryView::DefaultWidth);

        // In at the plot's left edge: the samples there stay there.
        const int64_t left = deep.view.first(1);
        const int64_t before = deep.view.width();
        turnWheel(host.handle(), host.handle(), g.at(0, 0.5), 2 * WHEEL_DELTA);
        CHECK(deep.view.width() < before);
        // first(1) is the first sample of channel 1 in view. It may move by up to a hundredth of
        // the earlier width, since the view starts at whole samples and the pointer at whole
        // pixels.
        CHECK(std::abs(deep.view.first(1) - left) <= before / 100);

        // Out until the whole kept history is in view.
        for (int notch = 0; notch < 100 && deep.view.width() < Kept; ++notch)
            turnWheel(host.handle(), host.handle(), g.at(0.5, 0.5), -WHEEL_DELTA);
        REQUIRE(deep.view.width() == Kept);
        const Picture whole = printed(host.handle());
        // A million samples over at most 510 columns is about 1,960 or more to a column, and the
        // spike is one of them. Drawing only some of the samples or their average would lose it.
        CHECK(whole.countTintedRed(spikeRows) > 0); // a lone sample, shaded
        CHECK(whole.count(MarkGrey, markCorner) > 40 * g.r());
        const int x = g.r() * (g.plot().left + g.plot().width / 4);
        CHECK(whole.rowsOf(x, Red) == run(g.rowOf(10), g.w()));

        // The copy: the picture with the spike, the newest samples' lines and
        // one that says what was left out.
        emptyClipboard();
        std::string error;
        REQUIRE_MESSAGE(copy(host, error), error);
        const ClipboardContents clipboard;
        CHECK(clipboard.picture().countTintedRed(spikeRows) > 0);
        const std::vector<std::wstring> lines = clipboard.lines();
        // The heading, the limit's number of sample lines, and the closing line about what was
        // left out.
        REQUIRE(lines.size() == size_t(1 + HistoryTexts::CopyLineLimit + 1));
        CHECK(lines.back().rfind(L"Vynechano ", 0) == 0);
    }
}

TEST_SUITE("chart window: the focus mark")
{
    // With the keyboard focus the chart shows a dotted frame of a line width
    // inside the plot area's frame, at every scale; it is no part of the
    // plain (copied) picture, and goes with the focus.
    TEST_CASE("zoomed out over a noisy sine, each column is shaded by its samples, channel 2 showing through channel 1, at 100 % and 200 %")
    {
        for (const UINT dpi : {96u, 192u}) {
            CAPTURE(dpi);
            ChartHost host(dpi);
            const ChartGeometry &g = host.geometry;
            // Channel 1: a slow sine with noise 40 wide, most often near its
            // middle; channel 2: a slower square wave between 55 and 65,
            // inside that band.
            DeepHistory deep;
            // A fixed start value and a simple generator give the same noise in every run. The
            // unsigned product wraps at 32 bits, which the language defines.
            uint32_t noise = 5;
            for (int64_t i = 0; i < 600000; ++i) {
                noise = noise * 1103515245u + 12345u;
                // Two numbers from 0 to 20 are added and 20 is taken off, giving -20 to 20. Sums
                // near the middle can be formed in more ways: 21 pairs give 0 but only one gives
                // 20. That is what makes the band dense inside and thin at its edges.
                const int spread = int((noise >> 16) % 21) + int((noise >> 8) % 21) - 20;
                // 60 with a swing of 15 and the noise stays between 25 and 95. A period is 150,000
                // samples, so the whole history shows four of them.
                deep.history.addSample(60 + int(std::lround(15 * std::sin(double(i) * 6.2831853 / 150000.0))) + spread);
                // Changes after every 40,000 samples, starting at 55, so the 600,000 samples make
                // 15 stretches.
                deep.history.addSample(SampleHistory::Channel2Flag + ((i / 40000) % 2 ? 65 : 55));
            }
            deep.show(host);
            for (int notch = 0; notch < 100 && deep.view.width() < 600000; ++notch)
                turnWheel(host.handle(), host.handle(), g.at(0.5, 0.5), -WHEEL_DELTA);
            REQUIRE(deep.view.width() == 600000);
            const Picture picture = printed(host.handle());
            const PixelRect plot = host.chart.model().devicePlotArea();
            // At the rows of channel 2's values, inside channel 1's band:
            // green above blue (a red shade over the grey panel has them
            // alike), and red above blue, in nearly every column.
            int mixed = 0;
            int columns = 0;
            // Two line widths are left out at either side, so that the frame is not judged as a
            // trace.
            for (int x = plot.left + 2 * g.w(); x < plot.right() - 2 * g.w(); ++x) {
                ++columns;
                bool green = false;
                bool red = false;
                for (const int value : {55, 65}) {
                    const Rgb pixel = picture.at(x, g.rowOf(value));
                    // The flags are gathered over both rows: a column counts as mixed when green
                    // shows at one of the two values and red at the same or the other one.
                    green = green || int(pixel >> 8 & 0xFF) >= int(pixel & 0xFF) + 40;
                    red = red || int(pixel >> 16) >= int(pixel & 0xFF) + 40;
                }
                mixed += green && red;
            }
            CHECK(mixed >= columns * 9 / 10);
            // Down a column, channel 1 from full red to a faint but plain
            // red at its band's edges.
            const int x = plot.left + plot.width / 2;
            // The starting values are the opposite extremes, so the first red pixel replaces both.
            // If none were found, strongest would stay 0 and the check after the loop would fail.
            int strongest = 0;
            int faintest = 255;
            for (int y = plot.top; y <= plot.bottom(); ++y) {
                const Rgb pixel = picture.at(x, y);
                // Red less blue measures how strong the shade is: over a grey panel, whose parts
                // are equal, a thin layer gives a small difference and solid red gives 255.
                const int red = int(pixel >> 16) - int(pixel & 0xFF);
                if (red < 40 || int(pixel >> 8 & 0xFF) > int(pixel & 0xFF))
                    continue; // not red, or where channel 2 shows through
                strongest = std::max(strongest, red);
                faintest = std::min(faintest, red);
            }
            // The strongest must reach 232, nearly solid red. The faintest must be at most half of
            // it, which a band in one even colour could not meet, while the limit of 40 above
            // keeps the bare panel out.
            CHECK(strongest >= 0xF0 - 8);
            CHECK(faintest <= strongest / 2);
        }
    }

    TEST_CASE("a dotted frame inside the plot area while the chart has the focus, at 100 % and 200 %")
    {
        constexpr Rgb FocusBlue = 0x0000FF;
        for (const UINT dpi : {96u, 192u}) {
            CAPTURE(dpi);
            ChartHost host(dpi);
            const ChartGeometry &g = host.geometry;
            const PixelRect plot{g.r() * g.plot().left, g.r() * g.plot().top, g.r() * g.plot().width,
                                 g.r() * g.plot().height};
            // The strips start one line width inside the plot area, where the focus frame runs, so
            // the area's own frame is not in them along that side.
            const PixelRect topEdge{plot.left, plot.top + g.w(), plot.width, g.w()};
            const PixelRect leftEdge{plot.left + g.w(), plot.top, g.w(), plot.height};
            // The focus is put elsewhere first, so the missing blue is checked in a known state
            // and not in whatever state the creation left.
            SetFocus(host.window);
            REQUIRE(GetFocus() != host.chart.handle());
            Picture picture = printed(host.handle());
            CHECK(picture.count(FocusBlue, plot) == 0);

            SetFocus(host.chart.handle());
            CHECK(host.chart.model().isFocused());
            picture = printed(host.handle());
            // every other line width along the top and the left side
            CHECK(picture.count(FocusBlue, topEdge) >= (plot.width / 2 - 4 * g.w()) * g.w());
            CHECK(picture.count(FocusBlue, leftEdge) >= (plot.height / 2 - 4 * g.w()) * g.w());
            CHECK(picture.count(FocusBlue, plot) < plot.width * plot.height / 10); // dots, not a fill
            CHECK(Picture(host.chart.picture(true)).count(FocusBlue, plot) == 0);

            SetFocus(host.window);
            CHECK_FALSE(host.chart.model().isFocused());
            CHECK(printed(host.handle()).count(FocusBlue, plot) == 0);
        }
    }
}

TEST_SUITE("locale numbers")
{
    TEST_CASE("the separators and groups of a locale")
    {
        struct Case
        {
            const wchar_t *locale;
            std::string group;
            std::string decimal;
            // groupSize is the group next to the decimal point, higherGroupSize those further
            // left. With 3 and 2, as for hi-IN, 1234567 is written 12,34,567.
            int groupSize;
            int higherGroupSize;
        };
        const Case cases[] = {
            {L"en-US", ",", ".", 3, 3},
            {L"cs-CZ", "\u00A0", ",", 3, 3},
            {L"de-DE", ".", ",", 3, 3},
            {L"hi-IN", ",", ".", 3, 2},
        };
        for (const Case &c : cases) {
            CAPTURE(toUtf8(c.locale));
            const NumberSymbols symbols = localeNumberSymbols(c.locale);
            CHECK(symbols.groupSeparator == c.group);
            CHECK(symbols.decimalPoint == c.decimal);
            CHECK(symbols.minusSign == "-");
            CHECK(symbols.zeroDigit == "0");
            CHECK(symbols.groupSize == c.groupSize);
            CHECK(symbols.higherGroupSize == c.higherGroupSize);
        }
        // What the system does not know keeps the defaults.
        const NumberSymbols unknown = localeNumberSymbols(L"xx-NOWHERE");
        CHECK(unknown.groupSeparator == NumberSymbols().groupSeparator);
        CHECK(unknown.decimalPoint == NumberSymbols().decimalPoint);
        // Group, decimal and minus sign at work together: 1234 is split after its first digit and
        // the half follows a comma.
        CHECK(axisNumber(-1234.5, localeNumberSymbols(L"cs-CZ")) == "-1\u00A0234,5");
    }
}

TEST_SUITE("chart in the main window")
{
    TEST_CASE("the test signal is drawn: each point of channel 1 in red where its value is")
    {
        MainWindowFixture f;
        const ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        f.clickTest();
        // Waits for real samples from the running signal instead of feeding them, so the way from
        // the box through the timer to the chart is tested as well.
        REQUIRE(f.pumpUntil([&] { return f.session().history().sampleNumber() >= 8; }));
        // Stopped before the comparison: a sample that arrived between reading the history and
        // printing the chart would shift all points.
        f.clickTest();
        f.pumpWaiting();
        const SampleHistory &history = f.session().history();
        const Picture picture = printed(chart.handle());
        int shown = 0;
        int nonZero = 0;
        for (int i = 0; i < Points; ++i) {
            const int32_t value = history.at(1, i);
            const int x = int(std::floor(g.columnOf(i)));
            const int y = g.rowOf(value);
            nonZero += value != 0;
            // Searches the 3 x 3 pixels around the expected place, which allows for one pixel of
            // rounding in either direction.
            shown += picture.count(Red, {x - 1, y - 1, 3, 3}) > 0;
        }
        // Points that have received no sample yet lie at 0, so without this check a flat line at 0
        // could pass for the signal.
        CHECK(nonZero >= 4); // a test sample may be 0
        CHECK(shown == Points);
        CHECK(textOf(f.control(MainWindow::NewestSampleLabelId)) == std::to_wstring(history.sampleNumber()));
    }

    TEST_CASE("Ctrl+P freezes the picture and the range labels while the test signal goes on; again shows the history at once")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const HWND oldest = f.control(MainWindow::OldestSampleLabelId);
        const HWND newest = f.control(MainWindow::NewestSampleLabelId);
        // The focus is on a button, not on the chart, so the shortcut has to work through the
        // window's loop.
        SetFocus(f.control(MainWindow::ConnectButtonId));
        f.clickTest();
        REQUIRE(f.pumpUntil([&] { return f.session().history().sampleNumber() >= 2; }));

        f.press('P', true);
        REQUIRE(chart.isFrozen());
        CHECK(textOf(chart.handle()) == L"Graf, zmrazeno");
        const int32_t frozenNumber = f.session().history().sampleNumber();
        const std::wstring frozenOldest = textOf(oldest);
        const std::wstring frozenNewest = textOf(newest);
        CHECK(frozenNewest == std::to_wstring(frozenNumber));
        // Copied into a vector of its own, as the model's array may be refilled while the test
        // goes on.
        const std::vector<int32_t> frozenPoints(chart.model().points(1), chart.model().points(1) + Points);
        const Picture frozenPicture(chart.picture(true));

        // Three more samples must have entered the history before the unchanged labels, points and
        // picture prove anything.
        REQUIRE(f.pumpUntil([&] { return f.session().history().sampleNumber() >= frozenNumber + 3; }));
        CHECK(textOf(oldest) == frozenOldest);
        CHECK(textOf(newest) == frozenNewest);
        CHECK(std::equal(frozenPoints.begin(), frozenPoints.end(), chart.model().points(1)));
        CHECK(Picture(chart.picture(true)) == frozenPicture);

        f.press('P', true);
        CHECK_FALSE(chart.isFrozen());
        CHECK(textOf(chart.handle()) == L"Graf");
        const SampleHistory &history = f.session().history();
        CHECK(textOf(newest) == std::to_wstring(history.sampleNumber()));
        CHECK(textOf(oldest)
              == toWide(RangeLabels::leftText(history.sampleNumber(), SampleHistory::Length,
                                              SampleHistory::SampleNumberModulus)));
        // After the second Ctrl+P the chart holds the history as it is now, including the samples
        // that came while it was frozen, without waiting for a new one.
        CHECK(std::equal(history.samples(1), history.samples(1) + Points, chart.model().points(1)));
        f.clickTest();
        CHECK(f.errors.shown.empty());
    }

    TEST_CASE("Ctrl+T shows the range labels in seconds since the first sample; again the sample numbers as before; 1, 2 and Delete reach the chart")
    {
        MainWindowFixture f;
        const HWND oldest = f.control(MainWindow::OldestSampleLabelId);
        const HWND newest = f.control(MainWindow::NewestSampleLabelId);
        SetFocus(f.control(MainWindow::ConnectButtonId));
        f.feedTestSamples(600);
        const std::wstring left = textOf(oldest);
        const std::wstring right = textOf(newest);
        const unsigned background = f.chart().model().backgroundVersion();
        // dark pixels of text under the bottom axis
        const auto numbersBelow = [&] {
            ChartWindow &shown = f.chart();
            const Picture picture(shown.picture(true));
            const int r = int(shown.dpi() / USER_DEFAULT_SCREEN_DPI);
            int dark = 0;
            for (int y = r * (shown.model().plotArea().bottom() + 4); y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const Rgb c = picture.at(x, y);
                    dark += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 0x60;
                }
            return dark;
        };
        CHECK(numbersBelow() == 0);
        f.press('T', true);
        CHECK(numbersBelow() > 20);
        // True for a text that ends in " s" and has a decimal separator, such as 12.5 s or 12,5 s.
        // Both separators are accepted because the system's locale decides which is used.
        const auto inSeconds = [](const std::wstring &text) {
            return text.size() > 2 && text.compare(text.size() - 2, 2, L" s") == 0 && text.find_first_of(L".,") != std::wstring::npos;
        };
        CHECK(inSeconds(textOf(oldest)));
        CHECK(inSeconds(textOf(newest)));
        CHECK(f.window->model().menuEntry(WindowModel::Command::TimeAxis).text == "Osa ve vzorcich");
        // The bottom axis's numbers belong to the background, so its version has to change or a
        // stored background would be shown without them.
        CHECK(f.chart().model().backgroundVersion() != background); // the bottom axis's numbers
        f.press('T', true);
        CHECK(textOf(oldest) == left);
        CHECK(textOf(newest) == right);
        CHECK(f.chart().model().timeTicks().empty());
        CHECK(numbersBelow() == 0);

        // the cursors' keys reach the focused chart through the window's loop
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        SendMessageW(chart.handle(), WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.5, 0.5));
        SendMessageW(chart.handle(), WM_LBUTTONUP, 0, g.at(0.5, 0.5));
        REQUIRE(GetFocus() == chart.handle());
        // Gives the cursors a place: 1 and 2 put theirs under the pointer, here both at the same
        // point, since no move comes between them.
        SendMessageW(chart.handle(), WM_MOUSEMOVE, 0, g.at(0.4, 0.5));
        f.press('1');
        CHECK(chart.model().cursors().isSet(1));
        f.press('2');
        CHECK(chart.model().cursors().both());
        f.press(VK_DELETE);
        CHECK_FALSE(chart.model().cursors().any());
        CHECK(f.errors.shown.empty());
    }

    TEST_CASE("a right click on the chart opens the window's menu; the original scale only when zoomed")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        MenuSeen menu = rightClick(chart.handle(), g.at(0.5, 0.5));
        REQUIRE(menu.seen);
        CHECK(menu.texts
              == std::vector<std::wstring>{L"Zmrazit\tCtrl+P", L"Kopirovat\tCtrl+C", L"Puvodni meritko\tEsc", L"-",
                                           L"Zaznamenat...\tCtrl+R", L"Otevrit zaznam...\tCtrl+O",
                                           L"Ulozit CSV...\tCtrl+S", L"-", L"Casova osa\tCtrl+T", L"Mereni\tCtrl+M"});
        // Entry by entry as in the list above; the separators at 3 and 7 read as not enabled. The
        // false at 2 is the original scale, which has nothing to undo yet.
        CHECK(menu.enabled == std::vector<bool>{true, true, false, false, true, true, true, false, true, true});

        // A press and a release at two different places are enough for a zoom; no move has to come
        // between them.
        SendMessageW(chart.handle(), WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.2, 0.2));
        SendMessageW(chart.handle(), WM_LBUTTONUP, 0, g.at(0.6, 0.6));
        REQUIRE(chart.model().isZoomed());
        menu = rightClick(chart.handle(), g.at(0.5, 0.5), 0); // freezes
        REQUIRE(menu.seen);
        CHECK(menu.enabled == std::vector<bool>{true, true, true, false, true, true, true, false, true, true});
        f.pumpWaiting();
        CHECK(chart.isFrozen());
        menu = rightClick(chart.handle(), g.at(0.5, 0.5), 2); // the original scale
        REQUIRE(menu.seen);
        CHECK(menu.texts[0] == L"Rozmrazit\tCtrl+P");
        f.pumpWaiting();
        CHECK(chart.model().range() == homeRange());
        CHECK_FALSE(chart.isFrozen()); // the original scale is the default view, running
        CHECK(f.errors.shown.empty());
    }

    TEST_CASE("the box of measurements at the bottom left of the plot area, framed, its lines in the channels' colours, at 100 % and 200 %")
    {
        for (const UINT dpi : {96u, 192u}) {
            CAPTURE(dpi);
            ChartHost host(dpi);
            const ChartGeometry &g = host.geometry;
            SampleHistory history(12);
            for (int i = 0; i < 600; ++i) {
                // Channel 1 jumps between 10 and 110 every 32 samples and channel 2 stays at 40,
                // so the box has something to measure in one channel and a constant in the other.
                history.addSample(i % 64 < 32 ? 10 : 110);
                history.addSample(SampleHistory::Channel2Flag + 40);
            }
            HistoryView view(history.ring(1), history.ring(2));
            host.chart.followHistory(&view, WindowModel::traceChannels());
            REQUIRE(showHistory(host.chart, history));
            ChartOptions options;
            host.chart.followOptions(&options);
            const int r = g.r();
            const int left = (g.plot().left + 6) * r;
            // The last device row of the logical row 6 above the plot's bottom. With the bottom at
            // 410, logical row 404 covers 808 and 809 at r 2, and the result is 809; at r 1 it is
            // 404.
            const int bottom = (g.plot().bottom() - 6) * r + r - 1;
            const PixelRect box{left, bottom - 40 * r, 250 * r, 40 * r};
            const Picture hidden = printed(host.handle());
            CHECK(hidden.count(White, box) == 0);

            // The chart reads the options through its pointer and is not told of this change, so
            // the window has to be invalidated by hand to paint the box.
            options.measurements = true;
            InvalidateRect(host.handle(), nullptr, FALSE);
            pumpWaiting();
            const Picture shown = printed(host.handle());
            // The frame is r pixels thick, so the outermost and the innermost pixel of its corner
            // are both black. The neighbours to the left and below are not, which fixes the corner
            // exactly.
            CHECK(shown.at(left, bottom) == Black);
            CHECK(shown.at(left + r - 1, bottom - r + 1) == Black);
            CHECK(shown.at(left - 1, bottom) != Black);
            CHECK(shown.at(left, bottom + 1) != Black);
            CHECK(shown.at(left + 2 * r, bottom - 2 * r) == White);
            CHECK(shown.count(White, box) > 1000 * r * r);
            CHECK(shown.count(Red, box) > 10 * r);
            CHECK(shown.count(Green, box) > 10 * r);
            CHECK(Picture(host.chart.picture(true)).count(White, box) == 0); // not in a copy
            // The options and the view are destroyed before the host, so the chart must stop using
            // both before the loop's turn ends.
            host.chart.followOptions(nullptr);
            host.chart.followHistory(nullptr, {});
        }
    }

    TEST_CASE("Mereni in the menu shows the box of measurements at the bottom left of the plot area; Ctrl+M hides it")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        f.feedTestSamples(600);
        // Its frame's bottom left corner 6 logical pixels inside the plot
        // area's, white within.
        const PixelRect plot = chart.model().plotArea();
        const int r = g.r();
        const int left = (plot.left + 6) * r;
        const int bottom = (plot.bottom() - 6) * r + r - 1;
        const PixelRect box{left, bottom - 20 * r, 200 * r, 20 * r};
        CHECK(Picture(chart.picture(false)).at(left + 2 * r, bottom - 2 * r) != White);

        // The number counts the menu's commands without its separators: Mereni is the tenth entry,
        // index 9, and two separators stand before it, hence 7.
        const MenuSeen menu = rightClick(chart.handle(), g.at(0.5, 0.5), 7);
        REQUIRE(menu.seen);
        CHECK(menu.texts.back() == L"Mereni\tCtrl+M");
        f.pumpWaiting();
        const std::vector<std::string> lines = chart.model().measurementLines();
        REQUIRE(lines.size() == 2);
        CHECK(lines[0].rfind("Kanal 1: min ", 0) == 0);
        CHECK(lines[1].rfind("Kanal 2: min ", 0) == 0);
        const Picture shown(chart.picture(false));
        CHECK(shown.at(left, bottom) == Black);
        CHECK(shown.at(left - 1, bottom) != Black);
        CHECK(shown.at(left + 2 * r, bottom - 2 * r) == White);
        CHECK(shown.count(Red, box) > 0); // channel 1's line
        CHECK(Picture(chart.picture(true)).at(left + 2 * r, bottom - 2 * r) != White); // not in a copy
        // picture(false) includes the marks, and the window must paint the very same pixels.
        CHECK(printed(chart.handle()) == shown); // on the screen

        SetFocus(f.control(MainWindow::ConnectButtonId));
        f.press('M', true);
        CHECK(chart.model().measurementLines().empty());
        CHECK(Picture(chart.picture(false)).at(left + 2 * r, bottom - 2 * r) != White);
        CHECK(f.errors.shown.empty());
    }

    TEST_CASE("Escape undoes the zoom and Ctrl+C copies, wherever the focus is in the window")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        SendMessageW(chart.handle(), WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.2, 0.2));
        SendMessageW(chart.handle(), WM_LBUTTONUP, 0, g.at(0.6, 0.6));
        REQUIRE(chart.model().isZoomed());
        SetFocus(f.control(MainWindow::PortSelectorId)); // the click gave it to the chart

        // In an open list Escape is the list's: it closes.
        const HWND ports = f.control(MainWindow::PortSelectorId);
        SendMessageW(ports, CB_SHOWDROPDOWN, TRUE, 0);
        f.pumpWaiting();
        REQUIRE(SendMessageW(ports, CB_GETDROPPEDSTATE, 0, 0));
        // The first Escape must close the list and leave the zoom; only the second, with the list
        // closed, reaches the chart's shortcut.
        f.press(VK_ESCAPE);
        CHECK_FALSE(SendMessageW(ports, CB_GETDROPPEDSTATE, 0, 0));
        CHECK(chart.model().isZoomed());

        f.press(VK_ESCAPE);
        CHECK_FALSE(chart.model().isZoomed());

        emptyClipboard();
        f.press('C', true);
        const ClipboardContents clipboard;
        CHECK(clipboard.lines().size() == 513);
        CHECK(clipboard.header.biWidth > 0);
        CHECK(f.errors.shown.empty());

        // A copy that fails says why in the error box.
        const ClipboardHolder holder;
        f.press('C', true);
        REQUIRE(f.pumpUntil([&] { return !f.errors.shown.empty(); }));
        CHECK(f.errors.shown[0].rfind(L"Nelze otevrit schranku (win error code: ", 0) == 0);
    }

    TEST_CASE("a click focuses the chart, whose keys move through the history; the labels, menu and name follow; Tab and Escape stay the window's")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        const WindowModel &model = f.window->model();
        const HistoryView &view = model.historyView();
        const HWND oldest = f.control(MainWindow::OldestSampleLabelId);
        const HWND newest = f.control(MainWindow::NewestSampleLabelId);
        // Far more samples than the 512 points of the chart, so the keys have older samples to
        // move to.
        f.feedTestSamples(3000);
        const std::wstring defaultOldest = textOf(oldest);
        const std::wstring defaultNewest = textOf(newest);
        REQUIRE(defaultNewest == std::to_wstring(f.session().history().sampleNumber()));

        SetFocus(f.control(MainWindow::ConnectButtonId));
        SendMessageW(chart.handle(), WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.5, 0.5));
        SendMessageW(chart.handle(), WM_LBUTTONUP, 0, g.at(0.5, 0.5));
        REQUIRE(GetFocus() == chart.handle());
        REQUIRE(view.isDefault());

        struct Case
        {
            WPARAM key;
            // The move of HistoryView that the key should cause; the loop applies it to a copy and
            // compares.
            bool (HistoryView::*move)();
        };
        // From the oldest samples forward and back again, then to the newest.
        const Case cases[] = {
            {VK_HOME, &HistoryView::home},       {VK_RIGHT, &HistoryView::stepForward},
            {VK_NEXT, &HistoryView::pageForward}, {VK_LEFT, &HistoryView::stepBack},
            {VK_PRIOR, &HistoryView::pageBack},  {VK_END, &HistoryView::end},
        };
        for (const Case &c : cases) {
            CAPTURE(c.key);
            // A copy of the view before the key. Applying the expected move to it gives the target
            // without repeating the view's arithmetic here. The REQUIRE makes sure that the move
            // does something at this point of the sequence, so the order of the cases matters.
            HistoryView expected = view;
            REQUIRE((expected.*c.move)());
            f.press(c.key);
            CHECK(GetFocus() == chart.handle());
            CHECK(view.isLive() == expected.isLive());
            CHECK(view.width() == expected.width());
            CHECK(view.first(1) == expected.first(1));
            CHECK(model.isChartZoomed() == !view.isDefault());
            CHECK(model.menuEntry(WindowModel::Command::OriginalScale).enabled == !view.isDefault());
            CHECK(textOf(oldest) == toWide(model.oldestSampleText()));
            CHECK(textOf(newest) == toWide(model.newestSampleText()));
        }
        REQUIRE(view.isDefault());
        CHECK(textOf(chart.handle()) == L"Graf");

        // Away from the newest samples: the labels give the view's ends, the
        // name where it stands.
        f.press(VK_HOME);
        REQUIRE_FALSE(view.isDefault());
        CHECK(textOf(oldest) != defaultOldest);
        CHECK(textOf(newest) != defaultNewest);
        // Home looks back: it stops the picture first.
        CHECK(chart.isFrozen());
        CHECK(textOf(chart.handle()) == L"Graf, zmrazeno, " + toWide(model.historyMarkName()));
        CHECK_FALSE(model.historyMarkName().empty());

        f.press(VK_ESCAPE);
        CHECK(view.isDefault());
        CHECK_FALSE(chart.isFrozen());
        CHECK_FALSE(chart.model().isZoomed());
        CHECK(textOf(oldest) == defaultOldest);
        CHECK(textOf(newest) == defaultNewest);
        CHECK(textOf(chart.handle()) == L"Graf");

        REQUIRE(GetFocus() == chart.handle());
        // Tab is not one of the chart's keys and must move the focus on, or the keyboard could not
        // leave the chart.
        f.press(VK_TAB);
        CHECK(GetFocus() == f.control(MainWindow::ConnectButtonId));
        CHECK(f.errors.shown.empty());
    }

    TEST_CASE("the wheel over the chart zooms its view, at the chart or at the control with the focus")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        const WindowModel &model = f.window->model();
        const HistoryView &view = model.historyView();
        const HWND oldest = f.control(MainWindow::OldestSampleLabelId);
        const HWND newest = f.control(MainWindow::NewestSampleLabelId);
        f.feedTestSamples(3000);
        const std::wstring defaultOldest = textOf(oldest);
        const std::wstring defaultNewest = textOf(newest);

        // The wheel message goes to the window with the focus, which need not be the one under the
        // pointer. Both ways must zoom the chart, judged by the position in the message.
        for (const HWND target : {chart.handle(), f.control(MainWindow::ConnectButtonId)}) {
            CAPTURE(target == chart.handle());
            REQUIRE(view.isDefault());
            SetFocus(target);
            turnWheel(target, chart.handle(), g.at(0.5, 0.5), -WHEEL_DELTA);
            f.pumpWaiting();
            CHECK(view.width() > HistoryView::DefaultWidth);
            CHECK(model.menuEntry(WindowModel::Command::OriginalScale).enabled);
            // Out, still running: the view reaches further back, its right
            // end stays at the newest sample.
            CHECK(view.isRunning());
            CHECK(textOf(oldest) == toWide(model.oldestSampleText()));
            CHECK(textOf(oldest) != defaultOldest);
            CHECK(textOf(newest) == toWide(model.newestSampleText()));
            // Besides the labels, this restores the default view that the next turn of the loop
            // requires.
            f.press(VK_ESCAPE);
            CHECK(textOf(oldest) == defaultOldest);
            CHECK(textOf(newest) == defaultNewest);
        }
        // Not over the chart: not the chart's.
        SetFocus(f.control(MainWindow::ConnectButtonId));
        // The position is taken relative to the main window: 2, 2 is its top left corner, outside
        // the chart.
        turnWheel(f.control(MainWindow::ConnectButtonId), f.handle(), MAKELPARAM(2, 2), -WHEEL_DELTA);
        CHECK(view.isDefault());
    }

    TEST_CASE("a new scale of the window lays the chart out for it: lines two device pixels wide at 200 %")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const UINT dpi = 2 * f.window->dpi();
        // The message passes the proposed window rectangle by address. It is sent and not posted,
        // so the local variable exists for as long as the window uses it.
        RECT suggested{0, 0, 1300, 1050};
        SendMessageW(f.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        f.pumpWaiting();
        CHECK(chart.dpi() == dpi);
        CHECK(chart.model().devicePixelRatio() == 2.0);
        RECT client{};
        GetClientRect(chart.handle(), &client);
        // One pixel of difference is allowed, because a width of whole logical pixels doubled need
        // not match an odd client width.
        CHECK(std::abs(chart.model().deviceWidth() - client.right) <= 1);

        const ChartGeometry g{chart};
        REQUIRE(showHistory(chart, flatHistory(64, 30)));
        const Picture picture = printed(chart.handle());
        const int x = g.r() * (g.plot().left + g.plot().width / 2);
        CHECK(picture.rowsOf(x, Red) == run(g.rowOf(64), 2));
        CHECK(picture.rowsOf(x, Green) == run(g.rowOf(30), 2));
    }
}

TEST_SUITE("chart in the main window: run and stop")
{
    TEST_CASE("a history key pressed in a closed list is the chart's: the chart takes the focus and moves, the list keeps its choice")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const HistoryView &view = f.window->model().historyView();
        f.feedTestSamples(3000);
        const BaudRate speed = f.session().baudRate();

        struct Case
        {
            WPARAM key;
            bool (HistoryView::*move)();
        };
        const Case cases[] = {{VK_HOME, &HistoryView::home}, {VK_LEFT, &HistoryView::stepBack},
                              {VK_PRIOR, &HistoryView::pageBack}, {VK_RIGHT, &HistoryView::stepForward}};
        for (const int id : {MainWindow::PortSelectorId, MainWindow::SpeedSelectorId}) {
            const HWND list = f.control(id);
            for (const Case &c : cases) {
                CAPTURE(id);
                CAPTURE(c.key);
                SetFocus(list);
                REQUIRE(GetFocus() == list);
                CHECK_FALSE(chart.model().isFocused());
                const LRESULT chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
                // The same key would move the choice of a closed list. The expected view is worked
                // out on a copy, and the list's choice and the session's speed are compared with
                // those from before, so neither may have reacted.
                HistoryView expected = view;
                (expected.*c.move)();
                f.press(c.key);
                CHECK(GetFocus() == chart.handle());
                CHECK(chart.model().isFocused());
                CHECK(view.isRunning() == expected.isRunning());
                CHECK(view.width() == expected.width());
                CHECK(view.first(1) == expected.first(1));
                CHECK(SendMessageW(list, CB_GETCURSEL, 0, 0) == chosen);
                CHECK(f.session().baudRate() == speed);
                // Back to the default view, so that each key starts from the same state in both
                // lists.
                f.press(VK_ESCAPE);
                REQUIRE(view.isDefault());
            }
        }
        // Other keys stay the list's; with Ctrl held, Home is not a history key.
        const HWND speeds = f.control(MainWindow::SpeedSelectorId);
        SetFocus(speeds);
        // With Ctrl held the key is left to the list, so neither the focus nor the view may
        // change.
        f.press(VK_HOME, true);
        CHECK(GetFocus() == speeds);
        CHECK(view.isDefault());
        CHECK(f.errors.shown.empty());
    }

    TEST_CASE("a zoom and a pan of the running picture keep it running: the samples scroll through the view")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        const WindowModel &model = f.window->model();
        const HistoryView &view = model.historyView();
        const HWND oldest = f.control(MainWindow::OldestSampleLabelId);
        f.feedTestSamples(3000);

        SUBCASE("a rectangle short of the right edge")
        {
            SendMessageW(chart.handle(), WM_LBUTTONDOWN, MK_LBUTTON, g.at(0.2, 0.2));
            SendMessageW(chart.handle(), WM_MOUSEMOVE, MK_LBUTTON, g.at(0.6, 0.6));
            SendMessageW(chart.handle(), WM_LBUTTONUP, 0, g.at(0.6, 0.6));
        }
        SUBCASE("a pan")
        {
            SendMessageW(chart.handle(), WM_RBUTTONDOWN, MK_RBUTTON, g.at(0.5, 0.5));
            SendMessageW(chart.handle(), WM_MOUSEMOVE, MK_RBUTTON, g.at(0.7, 0.5));
            SendMessageW(chart.handle(), WM_RBUTTONUP, 0, g.at(0.7, 0.5));
        }
        f.pumpWaiting();
        REQUIRE(chart.model().isZoomed());
        CHECK(view.isRunning());
        // The distance is how far the view's right end lies behind the newest sample. Above 0 and
        // still running is the state under test: neither at the end nor stopped.
        CHECK(view.distance() > 0);
        CHECK_FALSE(chart.isFrozen());
        CHECK(textOf(chart.handle()).rfind(L"Graf, zmrazeno", 0) == std::wstring::npos);
        const int64_t width = view.width();
        const int64_t distance = view.distance();
        const int64_t first = view.first(1);
        const std::wstring left = textOf(oldest);

        // Fed without pumping, so the window learns of all 400 together; the wait below is for the
        // label to catch up.
        for (int i = 0; i < 400; ++i)
            f.session().feedTestSample();
        CHECK(f.pumpUntil([&] { return textOf(oldest) != left; }, 5000));
        CHECK(view.isRunning());
        CHECK(view.width() == width);
        // Width and distance stay while first grows: the view slides along with the history at the
        // same gap behind its end.
        CHECK(view.distance() == distance);
        CHECK(view.first(1) > first);
        CHECK(textOf(oldest) == toWide(model.oldestSampleText()));
        CHECK(f.errors.shown.empty());
    }

    TEST_CASE("stopped, the wheel and the keys move through the whole history while the samples still arrive")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const ChartGeometry g{chart};
        const WindowModel &model = f.window->model();
        const HistoryView &view = model.historyView();
        const HWND oldest = f.control(MainWindow::OldestSampleLabelId);
        const HWND newest = f.control(MainWindow::NewestSampleLabelId);
        f.feedTestSamples(3000);
        SetFocus(chart.handle());
        f.press('P', true);
        REQUIRE(chart.isFrozen());
        REQUIRE_FALSE(view.isRunning());

        // Arriving samples enter the history, not the picture.
        const int64_t stoppedFirst = view.first(1);
        const int64_t kept = f.session().history().ring(1).count();
        for (int i = 0; i < 400; ++i)
            f.session().feedTestSample();
        f.pumpWaiting();
        CHECK(f.session().history().ring(1).count() > kept);
        CHECK(view.first(1) == stoppedFirst);

        // The wheel out, about the middle: wider, still stopped.
        const int64_t width = view.width();
        turnWheel(chart.handle(), chart.handle(), g.at(0.5, 0.5), -WHEEL_DELTA);
        f.pumpWaiting();
        CHECK(view.width() > width);
        CHECK_FALSE(view.isRunning());
        CHECK(chart.isFrozen());
        CHECK(textOf(oldest) == toWide(model.oldestSampleText()));
        CHECK(textOf(newest) == toWide(model.newestSampleText()));

        // The keys: back a step, to the oldest kept sample, forward a page.
        int64_t before = view.first(1);
        f.press(VK_LEFT);
        CHECK(view.first(1) < before);
        CHECK(chart.isFrozen());
        f.press(VK_HOME);
        // at the oldest kept sample of the channel that keeps more of them
        const SampleHistory &history = f.session().history();
        // Each difference is how far the view starts after the oldest sample kept in that channel.
        // The smaller one being 0 means that the view reaches the start of at least one channel
        // and runs past neither.
        CHECK(std::min(view.first(1) - history.ring(1).oldest(), view.first(2) - history.ring(2).oldest()) == 0);
        CHECK(textOf(oldest) == toWide(model.oldestSampleText()));
        before = view.first(1);
        f.press(VK_NEXT);
        // A page is exactly the width of the view, so the new first sample is the one after the
        // last shown before.
        CHECK(view.first(1) == before + view.width());
        CHECK(chart.isFrozen());

        // End runs at the newest.
        f.press(VK_END);
        CHECK(view.isLive());
        CHECK_FALSE(chart.isFrozen());
        CHECK(textOf(chart.handle()).rfind(L"Graf, zmrazeno", 0) == std::wstring::npos);
        CHECK(f.errors.shown.empty());
    }
}

TEST_SUITE("chart in the main window: the trigger's marks")
{
    TEST_CASE("the trigger's level line, dragged on the chart, sets the level, its box and the file's key")
    {
        MainWindowFixture f;
        ChartWindow &chart = f.chart();
        const WindowModel &model = f.window->model();
        const HWND mode = f.control(MainWindow::TriggerModeId);
        CHECK_FALSE(chart.model().triggerMarks().shown);
        SetFocus(mode);
        f.press(VK_DOWN); // Auto
        REQUIRE(model.trigger().settings().mode == Trigger::Mode::Auto);
        CHECK(chart.model().triggerMarks().shown);
        CHECK(Picture(chart.picture(false)).count(0xFF8000, chart.model().devicePlotArea()) > 0);

        const PixelRect plot = chart.model().plotArea();
        const ChartRange range = chart.model().range();
        // Works in logical pixels from the top down: yMax is at the top. With a range of 0 to 100,
        // top 10 and bottom 410, value 75 gives 10 + 0.25 * 400 = 110. The messages below multiply
        // it by r.
        const auto rowOf = [&](double value) {
            return plot.top + int(std::lround((range.yMax - value) / (range.yMax - range.yMin) * (plot.bottom() - plot.top)));
        };
        const int r = int(chart.dpi() / USER_DEFAULT_SCREEN_DPI);
        const int x = r * (plot.left + plot.width / 3);
        // The press has to hit the level's line where it stands at first, at DefaultLevel;
        // elsewhere a left drag would be a zoom. The column is away from the middle and the same
        // throughout, so only the height changes.
        SendMessageW(chart.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, r * rowOf(Trigger::DefaultLevel)));
        SendMessageW(chart.handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, r * rowOf(100)));
        SendMessageW(chart.handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, r * rowOf(100)));
        f.pumpWaiting();
        CHECK(model.trigger().settings().crossing.level == 100);
        // The level's box must follow the drag, not only the setting behind it.
        CHECK(textOf(f.control(MainWindow::TriggerLevelId)) == L"100");
        CHECK_FALSE(chart.model().isZoomed()); // a drag of the line, not a zoom
        CHECK(f.errors.shown.empty());
    }
}
