// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "ChartClipboard.h"
#include "ErrorBox.h"
#include "ErrorText.h"
#include "PortList.h"
#include "Resources.h"
#include "WideText.h"
#include "WindowClass.h"
#include "WindowLayout.h"
#include "WindowTexts.h"

#include <algorithm>
#include <commctrl.h>
#include <dbt.h>
#include <shellapi.h>
#include <windowsx.h>
// GUID_DEVINTERFACE_COMPORT, defined here.
#include <initguid.h>
#include <winioctl.h>

namespace {

using WindowLayout::BevelWidth;
using WindowLayout::FontPixels;
// Room between the range labels' texts and the ends of their strip.
constexpr int RangeLabelMargin = 2;

// The open list of a selector shows this many entries.
constexpr int SelectorListEntries = 16;

std::wstring windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::wstring text(size_t(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(size_t(std::max(copied, 0)));
    return text;
}

// Sets a control's text when it differs, so that only a control whose text
// changed is repainted.
void setText(HWND control, const std::wstring &text)
{
    if (windowText(control) != text)
        SetWindowTextW(control, text.c_str());
}

// Microseconds of the performance counter, the steady clock of the
// samples' times; of the tick count where the counter fails.
int64_t steadyMicroseconds()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER count{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 || !QueryPerformanceCounter(&count))
        return int64_t(GetTickCount64()) * 1000;
    const int64_t perSecond = frequency.QuadPart;
    return count.QuadPart / perSecond * 1000000 + count.QuadPart % perSecond * 1000000 / perSecond;
}

int width(const RECT &rect)
{
    return rect.right - rect.left;
}

int height(const RECT &rect)
{
    return rect.bottom - rect.top;
}

// The rectangle less inset on every side, never turned inside out.
RECT inset(RECT rect, int by)
{
    rect.left += by;
    rect.top += by;
    rect.right = std::max(rect.left, rect.right - by);
    rect.bottom = std::max(rect.top, rect.bottom - by);
    return rect;
}

}

namespace {
Session::Environment withSteadyClock(Session::Environment environment)
{
    if (!environment.microseconds)
        environment.microseconds = steadyMicroseconds;
    return environment;
}
}

MainWindow::MainWindow(Session::Environment environment)
    : m_chart(SampleHistory::Length)
    , m_platform(*this)
    , m_model(withSteadyClock(std::move(environment)), m_platform, *this)
{
    for (size_t trace = 0; trace < WindowModel::Traces.size(); ++trace) {
        const WindowModel::Trace &shown = WindowModel::Traces[trace];
        m_traces[trace] = m_chart.addTrace(shown.name, shown.color, shown.label);
    }
    m_chart.followHistory(&m_model.historyView(), WindowModel::traceChannels());
    showChartName();
}

MainWindow::~MainWindow()
{
    if (m_window)
        DestroyWindow(m_window);
}

bool MainWindow::create(int showCommand)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerOwnedWindowClass<MainWindow>(ClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        return failed(WindowTexts::RegisterWindowClassFailed);

    // Made at the system's default place and then sized for the scale of
    // the monitor it landed on.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!CreateWindowExW(WS_EX_CONTROLPARENT, ClassName, toWide(WindowTexts::ProgramName).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                         WindowLayout::DesignWidth, WindowLayout::DesignHeight, nullptr, nullptr, instance, this))
        return m_errorString.empty() ? failed(WindowTexts::CreateWindowFailed) : false;

    RECT frame{0, 0, scaled(WindowLayout::DesignWidth), scaled(WindowLayout::DesignHeight)};
    if (!AdjustWindowRectExForDpi(&frame, style, FALSE, WS_EX_CONTROLPARENT, m_dpi)
        || !SetWindowPos(m_window, nullptr, 0, 0, width(frame), height(frame),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        return failed(WindowTexts::SizeWindowFailed);
    ShowWindow(m_window, showCommand); // answers whether it was visible before
    if (!UpdateWindow(m_window))
        return failed(WindowTexts::PaintWindowFailed);
    m_created = true;
    return true;
}

bool MainWindow::failed(const char *what)
{
    m_errorString = errorWithCode(what, GetLastError());
    return false;
}

LRESULT MainWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        m_window = window;
        m_platform.setWindow(window);
        break;
    case WM_CREATE:
        return onCreate() ? 0 : -1;
    case WM_SIZE:
        onSize();
        return 0;
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        if (!forwardWheel(wParam, lParam))
            break;
        return 0;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) != m_chart.handle())
            break;
        openChartMenu(lParam);
        return 0;
    case WM_DRAWITEM:
        onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_TIMER:
        if (wParam != SessionTimerId)
            break;
        onTimer();
        return 0;
    case WM_CLOSE:
        onClose();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE; // the end of the session is never refused
    case WM_ENDSESSION:
        onEndSession(wParam != FALSE);
        return 0;
    case WM_DPICHANGED:
        onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_ACTIVATE:
        onActivate(LOWORD(wParam) != WA_INACTIVE);
        break;
    case WM_SETFOCUS:
        onSetFocus();
        return 0;
    case ShowErrorsMessage:
        onShowErrors();
        return 0;
    case SettleSelectorMessage:
        onSettleSelector(int(wParam));
        return 0;
    case WM_DESTROY:
        onDestroy();
        return 0;
    case WM_DROPFILES:
        onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DEVICECHANGE:
        onDeviceChange(wParam, lParam);
        return TRUE;
    case Win32WindowPlatform::PostedTasksMessage:
        m_platform.runPosted();
        return 0;
    case WM_NCDESTROY:
        m_platform.setWindow(nullptr);
        m_window = nullptr;
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Building the window.

bool MainWindow::onCreate()
{
    m_dpi = GetDpiForWindow(m_window);
    if (!m_dpi)
        m_dpi = USER_DEFAULT_SCREEN_DPI;
    if (!createControls()) {
        failed(WindowTexts::CreateControlsFailed);
        return false;
    }
    if (!applyScale()) {
        failed(WindowTexts::CreateFontFailed);
        return false;
    }
    // The shortcuts with Control; Escape comes from the dialog manager as
    // IDCANCEL. Without them the chart still has its menu.
    std::vector<ACCEL> keys;
    for (const WindowModel::MenuEntry &entry : m_model.menu()) {
        if (entry.shortcut.control)
            keys.push_back({FVIRTKEY | FCONTROL, WORD(entry.shortcut.key), WORD(FirstCommandId + int(entry.command))});
    }
    m_chartShortcuts = AcceleratorHandle(CreateAcceleratorTableW(keys.data(), int(keys.size())));
    // A file dropped on the window is opened as a recording.
    DragAcceptFiles(m_window, TRUE);
    watchPorts();
    showSession();
    m_lastFocus = m_connectButton;
    return true;
}

HWND MainWindow::createControl(const wchar_t *className, const wchar_t *text, DWORD style, int id)
{
    return CreateWindowExW(0, className, text, WS_CHILD | style, 0, 0, 0, 0, m_window,
                           reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
}

bool MainWindow::createControls()
{
    // The order of creation is the Tab order: the button, "Test", the
    // reconnect box, the port and the speed. Each selector's caption comes just before it, which
    // gives the selector its name for assistive technology.
    m_linkIndicator.showLink(m_model.linkColor(), toWide(m_model.linkName()));
    if (!m_linkIndicator.create(m_window, LinkIndicatorId))
        return false;
    m_connectButton = createControl(L"BUTTON", toWide(m_model.connectText()).c_str(), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                    ConnectButtonId);
    m_testSignalBox = createControl(L"BUTTON", toWide(WindowTexts::TestSignal).c_str(), WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                    TestSignalBoxId);
    m_reconnectBox = createControl(L"BUTTON", toWide(WindowTexts::Reconnect).c_str(), WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                   ReconnectBoxId);
    m_portLabel = createControl(L"STATIC", toWide(WindowTexts::PortCaption).c_str(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, PortLabelId);
    m_portSelector = createControl(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, PortSelectorId);
    m_speedLabel = createControl(L"STATIC", toWide(WindowTexts::SpeedCaption).c_str(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                 SpeedLabelId);
    m_speedSelector = createControl(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, SpeedSelectorId);
    if (!m_connectButton || !m_testSignalBox || !m_reconnectBox || !m_portLabel || !m_portSelector || !m_speedLabel || !m_speedSelector)
        return false;
    if (!createTriggerControls())
        return false;
    if (!m_chart.create(m_window, ChartId))
        return false;
    m_oldestSampleLabel = createControl(L"STATIC", toWide(m_model.oldestSampleText()).c_str(),
                                        WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, OldestSampleLabelId);
    m_newestSampleLabel = createControl(L"STATIC", toWide(m_model.newestSampleText()).c_str(),
                                        WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, NewestSampleLabelId);
    m_rateLabel = createControl(L"STATIC", toWide(m_model.rateText()).c_str(),
                                WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, RateLabelId);
    if (!m_oldestSampleLabel || !m_newestSampleLabel || !m_rateLabel)
        return false;
    // The recording indicator, hidden until a recording starts; the file's
    // name loses letters in its middle when it is too long.
    m_recordingCaption = createControl(L"STATIC", toWide(WindowTexts::RecordingCaption).c_str(), SS_LEFT | SS_NOPREFIX,
                                       RecordingCaptionId);
    // It takes the mouse (SS_NOTIFY), for its tooltip with the whole path.
    m_recordingFile =
        createControl(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS | SS_NOTIFY, RecordingFileId);
    m_recordingSize = createControl(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, RecordingSizeId);
    if (!m_recordingCaption || !m_recordingFile || !m_recordingSize)
        return false;

    // The tooltips of the port selector, of the reconnect box and of the
    // recording's file; a window without them works all the same.
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    if (InitCommonControlsEx(&classes))
        m_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    std::wstring reconnectTip = toWide(WindowTexts::ReconnectTip);
    const std::pair<HWND, wchar_t *> tools[] = {
        {m_portSelector, const_cast<wchar_t *>(L"")},
        {m_reconnectBox, reconnectTip.data()},
        {m_recordingFile, const_cast<wchar_t *>(L"")},
    };
    for (const auto &[control, tip] : tools) {
        if (!m_tips)
            break;
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = tip;
        if (!SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
            DestroyWindow(m_tips);
            m_tips = nullptr;
        }
    }
    return true;
}

int MainWindow::scaled(int designPixels) const
{
    return MulDiv(designPixels, int(m_dpi), USER_DEFAULT_SCREEN_DPI);
}

// Font and icons for the window's scale, and the controls laid out for it.
bool MainWindow::applyScale()
{
    FontHandle newFont = createFont(toWide(WindowLayout::FontName).c_str(), scaled(FontPixels));
    if (!newFont)
        return false;
    for (HWND control = GetWindow(m_window, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT))
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(newFont.get()), FALSE);
    m_font = std::move(newFont); // the old font is released once no control uses it
    m_chart.setDpi(m_dpi);

    // The range labels are as wide as the widest text they show.
    m_rangeLabelWidth = 0;
    if (const HDC dc = GetDC(m_window)) {
        const Selection selected(dc, m_font.get());
        for (const std::string &widest : WindowModel::widestSampleTexts()) {
            const std::wstring text = toWide(widest);
            SIZE size{};
            if (selected.valid() && GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size))
                m_rangeLabelWidth = std::max(m_rangeLabelWidth, int(size.cx));
        }
        ReleaseDC(m_window, dc);
    }
    if (m_rangeLabelWidth == 0)
        m_rangeLabelWidth = scaled(30);

    // The program's icon, at the sizes of this scale; a build without it
    // (a test) shows the system's.
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto loadIcon = [&](int widthMetric, int heightMetric) {
        return IconHandle(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(DVOJSTOPA_ICON_ID), IMAGE_ICON,
                                                        GetSystemMetricsForDpi(widthMetric, m_dpi),
                                                        GetSystemMetricsForDpi(heightMetric, m_dpi), 0)));
    };
    IconHandle bigIcon = loadIcon(SM_CXICON, SM_CYICON);
    IconHandle smallIcon = loadIcon(SM_CXSMICON, SM_CYSMICON);
    if (bigIcon && smallIcon) {
        SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
        SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));
        m_bigIcon = std::move(bigIcon);
        m_smallIcon = std::move(smallIcon);
    }

    if (m_tips)
        SendMessageW(m_tips, TTM_SETMAXTIPWIDTH, 0, scaled(400)); // lines, not one long line
    showTriggerMarks();
    placeControls();
    return true;
}

// After the speed, before the chart in the Tab order: each list and number
// after its caption, which names it.
bool MainWindow::createTriggerControls()
{
    const Trigger::Settings &settings = m_model.trigger().settings();
    const DWORD list = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    const DWORD caption = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    const auto filled = [](HWND box, const auto &texts, int chosen) {
        if (!box)
            return false;
        for (const char *entry : texts)
            if (SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(entry).c_str())) < 0)
                return false;
        return SendMessageW(box, CB_SETCURSEL, WPARAM(chosen), 0) == chosen;
    };
    m_triggerLabel = createControl(L"STATIC", toWide(WindowTexts::TriggerCaption).c_str(), caption, TriggerLabelId);
    m_triggerMode = createControl(L"COMBOBOX", L"", list, TriggerModeId);
    m_triggerChannel = createControl(L"COMBOBOX", L"", list, TriggerChannelId);
    m_triggerEdge = createControl(L"COMBOBOX", L"", list, TriggerEdgeId);
    m_triggerLevelLabel = createControl(L"STATIC", toWide(WindowTexts::TriggerLevelCaption).c_str(), caption,
                                        TriggerLevelLabelId);
    const DWORD number = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL;
    m_triggerLevel = createControl(L"EDIT", L"", number, TriggerLevelId);
    m_triggerHoldoffLabel = createControl(L"STATIC", toWide(WindowTexts::TriggerHoldoffCaption).c_str(), caption,
                                          TriggerHoldoffLabelId);
    m_triggerHoldoff = createControl(L"EDIT", L"", number, TriggerHoldoffId);
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    m_triggerBack = createControl(L"BUTTON", toWide(WindowTexts::TriggerBack).c_str(), button, TriggerBackId);
    m_triggerForward = createControl(L"BUTTON", toWide(WindowTexts::TriggerForward).c_str(), button, TriggerForwardId);
    return m_triggerLabel && m_triggerLevelLabel && m_triggerLevel && m_triggerHoldoffLabel && m_triggerHoldoff
        && m_triggerBack && m_triggerForward && filled(m_triggerMode, WindowTexts::TriggerModes, int(settings.mode))
        && filled(m_triggerChannel, WindowTexts::TriggerChannels, settings.channel - 1)
        && filled(m_triggerEdge, WindowTexts::TriggerEdges, settings.crossing.edge == TriggerSearch::Edge::Falling ? 1 : 0)
        && SetDlgItemInt(m_window, TriggerLevelId, UINT(settings.crossing.level), FALSE)
        && SetDlgItemInt(m_window, TriggerHoldoffId, UINT(settings.holdoff), FALSE);
}

void MainWindow::chooseTrigger()
{
    Trigger::Settings settings = m_model.trigger().settings();
    const auto chosen = [](HWND box, int otherwise) {
        const LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
        return index == CB_ERR ? otherwise : int(index);
    };
    settings.mode = Trigger::Mode(chosen(m_triggerMode, int(settings.mode)));
    settings.channel = chosen(m_triggerChannel, settings.channel - 1) + 1;
    settings.crossing.edge = chosen(m_triggerEdge, 0) == 1 ? TriggerSearch::Edge::Falling : TriggerSearch::Edge::Rising;
    BOOL read = FALSE;
    const UINT level = GetDlgItemInt(m_window, TriggerLevelId, &read, FALSE);
    if (read)
        settings.crossing.level = int(std::min<UINT>(level, 127));
    const UINT holdoff = GetDlgItemInt(m_window, TriggerHoldoffId, &read, FALSE);
    if (read)
        settings.holdoff = int64_t(holdoff);
    const bool saved = m_model.setTriggerSettings(settings);
    const Trigger::Settings &kept = m_model.trigger().settings();
    if (GetDlgItemInt(m_window, TriggerLevelId, &read, FALSE) != UINT(kept.crossing.level) || !read)
        SetDlgItemInt(m_window, TriggerLevelId, UINT(kept.crossing.level), FALSE);
    if (GetDlgItemInt(m_window, TriggerHoldoffId, &read, FALSE) != UINT(kept.holdoff) || !read)
        SetDlgItemInt(m_window, TriggerHoldoffId, UINT(kept.holdoff), FALSE);
    showTriggerMarks();
    if (!saved)
        showError(m_model.session().errorString());
}

void MainWindow::showTriggerMarks()
{
    const Trigger::Settings &settings = m_model.trigger().settings();
    m_chart.setTriggerMarks({settings.mode != Trigger::Mode::Off, settings.crossing.level, settings.position});
    BOOL read = FALSE;
    if (GetDlgItemInt(m_window, TriggerLevelId, &read, FALSE) != UINT(settings.crossing.level) || !read)
        SetDlgItemInt(m_window, TriggerLevelId, UINT(settings.crossing.level), FALSE);
}

void MainWindow::placeControls()
{
    const auto place = [this](HWND control, const WindowLayout::Rect &rect, int extraHeight = 0) {
        SetWindowPos(control, nullptr, scaled(rect.left), scaled(rect.top), scaled(rect.width),
                     scaled(rect.height) + extraHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(m_linkIndicator.handle(), WindowLayout::LinkIndicator);
    place(m_portLabel, WindowLayout::PortLabel);
    place(m_speedLabel, WindowLayout::SpeedLabel);
    place(m_connectButton, WindowLayout::ConnectButton);
    place(m_testSignalBox, WindowLayout::TestSignalBox);
    place(m_reconnectBox, WindowLayout::ReconnectBox);
    // The indicator's three lines, one under the other.
    const WindowLayout::Rect indicator = WindowLayout::RecordingIndicator;
    const int lineHeight = indicator.height / 3;
    const HWND lines[] = {m_recordingCaption, m_recordingFile, m_recordingSize};
    for (int line = 0; line < 3; ++line)
        place(lines[line], {indicator.left, indicator.top + line * lineHeight, indicator.width, lineHeight});
    // A drop-down list's height is that of its field and its open list.
    const int listHeight = SelectorListEntries * scaled(FontPixels + 4);
    place(m_portSelector, WindowLayout::PortSelector, listHeight);
    place(m_speedSelector, WindowLayout::SpeedSelector, listHeight);
    place(m_triggerLabel, WindowLayout::TriggerLabel);
    place(m_triggerMode, WindowLayout::TriggerModeSelector, listHeight);
    place(m_triggerChannel, WindowLayout::TriggerChannelSelector, listHeight);
    place(m_triggerEdge, WindowLayout::TriggerEdgeSelector, listHeight);
    place(m_triggerLevelLabel, WindowLayout::TriggerLevelLabel);
    place(m_triggerLevel, WindowLayout::TriggerLevelBox);
    place(m_triggerHoldoffLabel, WindowLayout::TriggerHoldoffLabel);
    place(m_triggerHoldoff, WindowLayout::TriggerHoldoffBox);
    place(m_triggerBack, WindowLayout::TriggerBackButton);
    place(m_triggerForward, WindowLayout::TriggerForwardButton);
    placeChartArea();
    InvalidateRect(m_window, nullptr, TRUE);
}

RECT MainWindow::chartPanelRect() const
{
    RECT client{};
    GetClientRect(m_window, &client);
    client.left = std::min<LONG>(client.right, scaled(WindowLayout::ControlPanelWidth));
    return client;
}

// The right panel: the chart above the strip of range labels, inside the
// panel's bevel; the strip keeps its height and the chart takes the rest.
void MainWindow::placeChartArea()
{
    const int bevel = scaled(BevelWidth);
    const RECT interior = inset(chartPanelRect(), bevel);
    RECT strip = interior;
    strip.top = std::max<LONG>(interior.top, interior.bottom - scaled(WindowLayout::RangeStripHeight));
    RECT labels = inset(strip, bevel);
    labels.left = std::min(labels.right, labels.left + scaled(RangeLabelMargin));
    labels.right = std::max(labels.left, labels.right - scaled(RangeLabelMargin));
    const int labelWidth = std::min(m_rangeLabelWidth, width(labels));

    SetWindowPos(m_chart.handle(), nullptr, interior.left, interior.top, width(interior), strip.top - interior.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(m_oldestSampleLabel, nullptr, labels.left, labels.top, labelWidth, height(labels),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(m_newestSampleLabel, nullptr, labels.right - labelWidth, labels.top, labelWidth, height(labels),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The rest of the strip, between the two.
    SetWindowPos(m_rateLabel, nullptr, labels.left + labelWidth, labels.top,
                 std::max(0, width(labels) - 2 * labelWidth), height(labels), SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::onSize()
{
    placeChartArea();
}

void MainWindow::onPaint()
{
    const PaintScope painting(m_window);
    if (!painting.dc())
        return;
    RECT client{};
    if (!GetClientRect(m_window, &client))
        return;
    RECT controlPanel = client;
    controlPanel.right = std::min<LONG>(client.right, scaled(WindowLayout::ControlPanelWidth));
    const RECT chartPanel = chartPanelRect();
    RECT strip = inset(chartPanel, scaled(BevelWidth));
    strip.top = std::max<LONG>(strip.top, strip.bottom - scaled(WindowLayout::RangeStripHeight));
    // A bevel wider than a pixel is drawn as nested one-pixel edges.
    for (int i = 0; i < scaled(BevelWidth); ++i)
        for (const RECT &panel : {controlPanel, chartPanel, strip}) {
            RECT edge = inset(panel, i);
            DrawEdge(painting.dc(), &edge, BDR_RAISEDOUTER, BF_RECT);
        }
}

void MainWindow::onDpiChanged(UINT dpi, const RECT &suggested)
{
    m_dpi = dpi;
    applyScale();
    SetWindowPos(m_window, nullptr, suggested.left, suggested.top, width(suggested), height(suggested),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Focus: on the button at first, then where the user left it.

void MainWindow::onActivate(bool active)
{
    if (active)
        return;
    const HWND focus = GetFocus();
    if (focus && IsChild(m_window, focus))
        m_lastFocus = focus;
}

void MainWindow::onSetFocus()
{
    if (m_lastFocus && IsWindow(m_lastFocus))
        SetFocus(m_lastFocus);
}

// What the controls show.

void MainWindow::showSession()
{
    linkChanged();
    fillPortSelector();
    fillSpeedSelector();
    showSelections();
    pointsChanged();
    showTestSignal();
    showReconnect();
    setTimer(m_model.timeToDeadline());
}

void MainWindow::showTestSignal()
{
    SendMessageW(m_testSignalBox, BM_SETCHECK, session().isTestSignalRunning() ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::showReconnect()
{
    SendMessageW(m_reconnectBox, BM_SETCHECK, session().reconnects() ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The session's entries sorted as the system's list is (an absent port
// among the others), an absent one with its mark (CB_ADDSTRING of a list
// that is not sorted appends).
void MainWindow::fillPortSelector()
{
    SendMessageW(m_portSelector, CB_RESETCONTENT, 0, 0);
    m_ports = session().portEntries();
    std::stable_sort(m_ports.begin(), m_ports.end(), [](const Session::PortEntry &a, const Session::PortEntry &b) {
        return PortList::sortsBefore(toWide(a.port.name), toWide(b.port.name));
    });
    for (const Session::PortEntry &entry : m_ports) {
        const std::string shown = entry.absent ? entry.port.name + WindowTexts::AbsentPortMark : entry.port.name;
        SendMessageW(m_portSelector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(shown).c_str()));
    }
}

// The selected port's name, and on the lines below it what the system knows
// of the port; nothing while no port is selected.
void MainWindow::showPortTip()
{
    if (!m_tips)
        return;
    const LRESULT index = SendMessageW(m_portSelector, CB_GETCURSEL, 0, 0);
    std::wstring text;
    if (index >= 0 && size_t(index) < m_ports.size()) {
        const Session::PortEntry &entry = m_ports[size_t(index)];
        text = toWide(entry.absent ? WindowTexts::absentPortTip(entry.port.name) : WindowTexts::portTip(entry.port));
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(m_portSelector);
    tool.lpszText = text.data();
    SendMessageW(m_tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::fillSpeedSelector()
{
    SendMessageW(m_speedSelector, CB_RESETCONTENT, 0, 0);
    for (int rate = 0; rate < BaudRateCount; ++rate)
        SendMessageW(m_speedSelector, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(toWide(baudRateToText(BaudRate(rate))).c_str()));
}

// Selects the session's port (the entry of its name, or failing that the
// first that equals it whatever the letter case; none when it is not
// listed) and its speed.
void MainWindow::showSelections()
{
    std::vector<ListedPort> shown;
    for (const Session::PortEntry &entry : m_ports)
        shown.push_back(entry.port);
    const ListedPort *port = session().port().empty() ? nullptr : findListedPort(shown, session().port());
    SendMessageW(m_portSelector, CB_SETCURSEL, port ? WPARAM(port - shown.data()) : WPARAM(-1), 0);
    SendMessageW(m_speedSelector, CB_SETCURSEL, WPARAM(int(session().baudRate())), 0);
    showPortTip();
}

void MainWindow::onDrawItem(const DRAWITEMSTRUCT &item)
{
    if (item.CtlID == LinkIndicatorId)
        m_linkIndicator.paint(item);
}

// The model's events.

void MainWindow::linkChanged()
{
    if (!m_window)
        return;
    m_linkIndicator.showLink(m_model.linkColor(), toWide(m_model.linkName()));
    setText(m_connectButton, toWide(m_model.connectText()));
}

void MainWindow::pointsChanged()
{
    if (!m_window)
        return;
    for (size_t trace = 0; trace < m_traces.size(); ++trace)
        m_chart.setPoints(m_traces[trace], m_model.points(trace));
    setText(m_oldestSampleLabel, toWide(m_model.oldestSampleText()));
    setText(m_newestSampleLabel, toWide(m_model.newestSampleText()));
    showChartName();
}

void MainWindow::rateChanged()
{
    if (m_window)
        setText(m_rateLabel, toWide(m_model.rateText()));
}

void MainWindow::frozenChanged()
{
    m_chart.setFrozen(m_model.isFrozen());
    showChartName();
}

// The chart's name, and where its view stands in the history outside the
// default view.
void MainWindow::showChartName()
{
    std::string name = m_model.chartName();
    if (const std::string mark = m_model.historyMarkName(); !mark.empty())
        name += ", " + mark;
    m_chart.setName(toWide(name));
}

void MainWindow::menuChanged()
{
    // The menu is made from the model each time it opens.
}

void MainWindow::linkFailed(const std::string &message)
{
    showError(message);
}

void MainWindow::deadlineChanged()
{
    setTimer(m_model.timeToDeadline());
}

void MainWindow::recordingChanged()
{
    showRecording();
}

void MainWindow::recordingStopped(const std::string &message)
{
    showError(message);
}

void MainWindow::testSignalChanged()
{
    showTestSignal();
}

// A recording loaded (or not) is shown whole.
void MainWindow::loadEnded()
{
    m_chart.showOriginalScale();
}

// The close that waited for the files is asked for again, from a message
// of its own, once FileWork has returned.
void MainWindow::closeReady()
{
    if (m_window && !PostMessageW(m_window, WM_CLOSE, 0, 0))
        onClose();
}

void MainWindow::memoryShort(const std::string &message)
{
    showError(message);
}

// The list as the system has it now, the chosen port still chosen.
void MainWindow::portsChanged()
{
    if (!m_window)
        return;
    fillPortSelector();
    showSelections();
}

// The indicator: while recording, the file's name and the size so far.
void MainWindow::showRecording()
{
    if (!m_window)
        return;
    const bool recording = m_model.isRecording();
    setText(m_recordingFile, toWide(m_model.recordingFileText()));
    setText(m_recordingSize, toWide(m_model.recordingSizeText()));
    if (m_tips) {
        std::wstring name = toWide(m_model.recordingName());
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(m_recordingFile);
        tool.lpszText = name.data();
        SendMessageW(m_tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    for (const HWND line : {m_recordingCaption, m_recordingFile, m_recordingSize})
        ShowWindow(line, recording ? SW_SHOWNA : SW_HIDE); // answers whether it was visible before
}

// The model's clock: one timer, set for the delay the model gives.

void MainWindow::setTimer(std::optional<int64_t> delay)
{
    if (!m_window)
        return;
    if (!delay) {
        KillTimer(m_window, SessionTimerId);
        return;
    }
    // A timer that comes early finds nothing due, and is set again.
    const UINT ms = UINT(std::clamp<int64_t>(*delay, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    if (!SetTimer(m_window, SessionTimerId, ms, nullptr))
        showError(errorWithCode(WindowTexts::StartTimerFailed, GetLastError()));
}

void MainWindow::onTimer()
{
    setTimer(m_model.advance());
}

// The user's actions.

void MainWindow::onCommand(int id, int code)
{
    switch (id) {
    case ConnectButtonId:
        if (code == BN_CLICKED)
            toggleLink();
        break;
    case TestSignalBoxId:
        if (code == BN_CLICKED)
            reportFailure(session().setTestSignalRunning(SendMessageW(m_testSignalBox, BM_GETCHECK, 0, 0) == BST_CHECKED));
        break;
    case ReconnectBoxId:
        if (code == BN_CLICKED)
            reportFailure(session().setReconnect(SendMessageW(m_reconnectBox, BM_GETCHECK, 0, 0) == BST_CHECKED));
        break;
    case PortSelectorId:
    case SpeedSelectorId:
        selectorNotified(id, code);
        break;
    case TriggerModeId:
    case TriggerChannelId:
    case TriggerEdgeId:
        if (code == CBN_SELCHANGE)
            chooseTrigger();
        break;
    case TriggerLevelId:
    case TriggerHoldoffId:
        if (code == EN_KILLFOCUS)
            chooseTrigger();
        break;
    case TriggerBackId:
    case TriggerForwardId:
        if (code == BN_CLICKED)
            m_model.stepTrigger(id == TriggerForwardId);
        break;
    case ChartId:
        if (code == ChartWindow::ViewChanged)
            m_model.setChartZoomed(m_chart.model().isZoomed());
        if (code == ChartWindow::TriggerMoved) {
            Trigger::Settings settings = m_model.trigger().settings();
            settings.crossing.level = m_chart.model().triggerMarks().level;
            settings.position = m_chart.model().triggerMarks().position;
            const bool saved = m_model.setTriggerSettings(settings);
            showTriggerMarks();
            if (!saved)
                showError(m_model.session().errorString());
        }
        break;
    case IDCANCEL: // Escape, from the dialog manager
        runChartCommand(WindowModel::Command::OriginalScale);
        break;
    default:
        for (const WindowModel::MenuEntry &entry : m_model.menu()) {
            if (id == FirstCommandId + int(entry.command))
                runChartCommand(entry.command);
        }
        break;
    }
}

// A wheel turned over the chart while the focus is elsewhere (the control
// with the focus passed it on): the chart's. Whether it was.
bool MainWindow::forwardWheel(WPARAM wParam, LPARAM screenPosition)
{
    RECT chart{};
    const POINT at{GET_X_LPARAM(screenPosition), GET_Y_LPARAM(screenPosition)};
    if (!GetWindowRect(m_chart.handle(), &chart) || !PtInRect(&chart, at))
        return false;
    SendMessageW(m_chart.handle(), WM_MOUSEWHEEL, wParam, screenPosition);
    return true;
}

// A command of the chart, from its menu or a shortcut (which comes even
// for an entry the menu greys: the model refuses it then).
void MainWindow::runChartCommand(WindowModel::Command command)
{
    switch (command) {
    case WindowModel::Command::Copy:
        copyChart();
        break;
    case WindowModel::Command::OriginalScale:
        m_chart.showOriginalScale();
        break;
    default:
        m_model.runCommand(command);
        break;
    }
}

void MainWindow::copyChart()
{
    std::string error;
    if (!copyChartToClipboard(m_chart, m_window, error))
        showError(error);
}

// The chart's menu at screenPosition, as the model has it now; the chosen
// command comes back as WM_COMMAND.
void MainWindow::openChartMenu(LPARAM screenPosition)
{
    m_model.setChartZoomed(m_chart.model().isZoomed());
    MenuHandle menu(CreatePopupMenu());
    if (!menu)
        return;
    for (const WindowModel::MenuEntry &entry : m_model.menu()) {
        const std::wstring text = toWide(entry.text + "\t" + entry.shortcut.text());
        if (entry.separatorBefore && !AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr))
            return;
        if (!AppendMenuW(menu.get(), MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED),
                         UINT_PTR(FirstCommandId + int(entry.command)), text.c_str()))
            return;
    }
    TrackPopupMenuEx(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, GET_X_LPARAM(screenPosition),
                     GET_Y_LPARAM(screenPosition), m_window, nullptr);
}

bool MainWindow::translateKeys(MSG &message)
{
    if (m_platform.translateKeys(message))
        return true;
    if (!m_window || (message.hwnd != m_window && !IsChild(m_window, message.hwnd)))
        return false;
    if (m_chartShortcuts && TranslateAcceleratorW(m_window, m_chartShortcuts.get(), &message))
        return true;
    // A key that moves through the history, pressed in a closed list, is the
    // chart's: it takes the focus and moves; the list keeps its choice.
    if (message.message == WM_KEYDOWN && (message.hwnd == m_portSelector || message.hwnd == m_speedSelector)
        && !SendMessageW(message.hwnd, CB_GETDROPPEDSTATE, 0, 0) && ChartWindow::isHistoryKey(message.wParam)) {
        if (!SetFocus(m_chart.handle()))
            return false;
        SendMessageW(m_chart.handle(), WM_KEYDOWN, message.wParam, message.lParam);
        return true;
    }
    return IsDialogMessageW(m_window, &message) != FALSE;
}

void MainWindow::toggleLink()
{
    reportFailure(session().toggleLink());
}

// A selector's choice is the user's: a selection changed in the closed
// field (by the arrow keys or the wheel), or one confirmed in the open list.
// A selection that moves while the list is open is only browsing, and the
// list may or may not report a change once it has closed; the choice made
// in it is applied once, after it closed. The program's own selections
// (CB_SETCURSEL) report nothing.
void MainWindow::selectorNotified(int id, int code)
{
    const HWND selector = id == PortSelectorId ? m_portSelector : m_speedSelector;
    bool &pending = id == PortSelectorId ? m_portChoicePending : m_speedChoicePending;
    switch (code) {
    case CBN_SELCHANGE:
        if (!SendMessageW(selector, CB_GETDROPPEDSTATE, 0, 0))
            applyChoice(id);
        break;
    case CBN_SELENDOK:
        pending = true;
        break;
    case CBN_CLOSEUP:
        if (!PostMessageW(m_window, SettleSelectorMessage, WPARAM(id), 0))
            onSettleSelector(id);
        break;
    }
}

void MainWindow::onSettleSelector(int id)
{
    const bool pending = id == PortSelectorId ? m_portChoicePending : m_speedChoicePending;
    if (pending)
        applyChoice(id);
    else
        showSelections(); // a cancelled list shows the session's values again
}

void MainWindow::applyChoice(int id)
{
    (id == PortSelectorId ? m_portChoicePending : m_speedChoicePending) = false;
    const HWND selector = id == PortSelectorId ? m_portSelector : m_speedSelector;
    const LRESULT index = SendMessageW(selector, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return;
    if (id == SpeedSelectorId) {
        reportFailure(session().chooseBaudRate(BaudRate(index)));
        return;
    }
    if (size_t(index) >= m_ports.size())
        return;
    // The port's own name, without the mark of an absent one.
    reportFailure(session().choosePort(m_ports[size_t(index)].port.name));
    // Another choice takes an absent port out of the list; a choice that
    // failed shows the port in force.
    fillPortSelector();
    showSelections();
}

// Closing, as the model has it: the files first (the close may wait for
// them: closeReady() asks again), then the link is closed and the settings
// saved; a close whose save fails is refused, so that nothing chosen is
// lost, and says why once the close request has been answered.
void MainWindow::onClose()
{
    if (m_showingError) {
        m_closeAfterBox = true; // the box is read before the window goes
        return;
    }
    switch (m_model.requestClose()) {
    case WindowModel::CloseAnswer::Wait:
        return;
    case WindowModel::CloseAnswer::Refused:
        showError(session().errorString());
        return;
    case WindowModel::CloseAnswer::Close:
        break;
    }
    // A failure of the last writes is shown before the window goes.
    onShowErrors();
    if (m_window)
        DestroyWindow(m_window);
}

// Log-off and shut-down: the files are finished and the settings saved if
// they can be, without a box that no one may be there to close, and the
// program ends.
void MainWindow::onEndSession(bool ending)
{
    if (!ending)
        return;
    m_model.closeNow();
    DestroyWindow(m_window);
}

void MainWindow::onDestroy()
{
    KillTimer(m_window, SessionTimerId);
    m_portNotification.reset();
    if (m_created)
        PostQuitMessage(0);
}

// Errors.

void MainWindow::reportFailure(bool succeeded)
{
    if (!succeeded)
        showError(session().errorString());
}

void MainWindow::showError(const std::string &message)
{
    m_pendingErrors.push_back(message);
    // When the message cannot be posted, the next error's message shows
    // this one too.
    PostMessageW(m_window, ShowErrorsMessage, 0, 0);
}

// Shows the errors that wait, one box at a time: an error that comes while a
// box is open waits for it to close.
void MainWindow::onShowErrors()
{
    if (m_showingError)
        return;
    m_showingError = true;
    while (m_window && !m_pendingErrors.empty()) {
        const std::string message = m_pendingErrors.front();
        m_pendingErrors.erase(m_pendingErrors.begin());
        ErrorBox::show(m_window, message);
    }
    m_showingError = false;
    if (m_closeAfterBox) {
        m_closeAfterBox = false;
        onClose();
    }
}

// A file dropped on the window opens as a recording.
void MainWindow::onDropFiles(HDROP drop)
{
    // The first file of those dropped.
    std::wstring path;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        path.resize(size_t(length) + 1);
        path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
    }
    DragFinish(drop);
    if (!path.empty())
        m_model.openDroppedFile(toUtf8(path));
}

// The system's ports: the window hears of COM port interfaces that come and
// go once it asked for them; of ports (DBT_DEVTYP_PORT) and of devices
// changing at all (DBT_DEVNODES_CHANGED) without asking.
void MainWindow::watchPorts()
{
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_COMPORT;
    m_portNotification.reset(RegisterDeviceNotificationW(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
    // A window that could not ask still hears of ports as every window does.
}

// A port came or went: the session reads the system's list again.
void MainWindow::onDeviceChange(WPARAM event, LPARAM data)
{
    switch (event) {
    case DBT_DEVICEARRIVAL:
    case DBT_DEVICEREMOVECOMPLETE: {
        const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(data);
        if (header
            && (header->dbch_devicetype == DBT_DEVTYP_PORT || header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE))
            session().portsChanged();
        break;
    }
    case DBT_DEVNODES_CHANGED:
        session().portsChanged();
        break;
    }
}
