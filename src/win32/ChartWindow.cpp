// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartWindow.h"

#include "Accessibility.h"
#include "LocaleNumbers.h"
#include "SystemHandles.h"
#include "WideText.h"
#include "WindowClass.h"

#include <algorithm>
#include <cmath>
#include <windowsx.h>

namespace {

COLORREF colorOf(Rgb rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT rectOf(const PixelRect &rect)
{
    return {rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
}

ButtonsHeld buttonsOf(WPARAM keys)
{
    return {(keys & MK_LBUTTON) != 0, (keys & MK_RBUTTON) != 0, (keys & (MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2)) != 0,
            (keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0};
}

}

ChartWindow::ChartWindow(int pointCount)
    : m_model(pointCount, m_axisFont, localeNumberSymbols())
    , m_pointer(m_model)
{
}

ChartWindow::~ChartWindow()
{
    if (m_window)
        DestroyWindow(m_window);
}

bool ChartWindow::create(HWND parent, int id)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerOwnedWindowClass<ChartWindow>(ClassName))
        return false;
    if (!CreateWindowExW(0, ClassName, m_name.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(INT_PTR(id)), instance, this))
        return false;
    setDpi(GetDpiForWindow(m_window));
    if (!m_axisFont.font()) {
        const DWORD error = GetLastError();
        DestroyWindow(m_window);
        SetLastError(error);
        return false;
    }
    return true;
}

LRESULT ChartWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        m_window = window;
        break;
    case WM_NCDESTROY:
        m_window = nullptr;
        break;
    case WM_SIZE:
        onSize();
        return 0;
    case WM_DPICHANGED_AFTERPARENT:
        setDpi(GetDpiForWindow(window));
        return 0;
    case WM_ERASEBKGND:
        return TRUE; // the paint covers every pixel
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_PRINTCLIENT:
        onPrintClient(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        onButtonDown(PointerButton::Left, lParam, wParam);
        return 0;
    case WM_RBUTTONDOWN:
        onButtonDown(PointerButton::Right, lParam, wParam);
        return 0;
    case WM_MBUTTONDOWN:
        onButtonDown(PointerButton::Other, lParam, wParam);
        return 0;
    case WM_XBUTTONDOWN:
        onButtonDown(PointerButton::Other, lParam, GET_KEYSTATE_WPARAM(wParam));
        return TRUE;
    case WM_LBUTTONUP:
        onButtonUp(PointerButton::Left, lParam, wParam);
        return 0;
    case WM_RBUTTONUP:
        // Not to DefWindowProcW: the menu opens on a click, not on every release.
        onButtonUp(PointerButton::Right, lParam, wParam);
        return 0;
    case WM_MBUTTONUP:
        onButtonUp(PointerButton::Other, lParam, wParam);
        return 0;
    case WM_XBUTTONUP:
        onButtonUp(PointerButton::Other, lParam, GET_KEYSTATE_WPARAM(wParam));
        return TRUE;
    case WM_MOUSEMOVE:
        onMouseMove(lParam, wParam);
        return 0;
    case WM_MOUSELEAVE:
        onMouseLeave();
        return 0;
    case WM_MOUSEWHEEL:
        onWheel(GET_WHEEL_DELTA_WPARAM(wParam), lParam);
        return 0;
    case WM_KEYDOWN:
        if (onKeyDown(wParam))
            return 0;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: // the focus mark
        if (m_model.setFocused(message == WM_SETFOCUS))
            invalidatePlotArea();
        return 0;
    case WM_GETDLGCODE: // the arrow keys are the chart's; Tab and Escape the window's
        return DLGC_WANTARROWS;
    case WM_CAPTURECHANGED:
        onCaptureLost();
        return 0;
    case WM_CANCELMODE: // a modal window comes: the pointer is not ours
        respond(m_pointer.leave());
        break;
    case WM_SHOWWINDOW:
        if (!wParam)
            respond(m_pointer.leave());
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Size and scale.

void ChartWindow::setDpi(UINT dpi)
{
    if (!dpi)
        dpi = USER_DEFAULT_SCREEN_DPI;
    if (dpi == m_dpi && m_axisFont.font())
        return;
    m_dpi = dpi;
    // A font that cannot be made for the new scale: the old one's measures,
    // scaled with the rest.
    m_axisFont.setDpi(dpi);
    layOut();
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

void ChartWindow::onSize()
{
    layOut();
}

// The model at the window's size in logical pixels, each ratio device
// pixels across; a new font's measures are taken in too.
void ChartWindow::layOut()
{
    if (!m_window)
        return;
    RECT client{};
    if (!GetClientRect(m_window, &client))
        return;
    const double ratio = double(m_dpi) / USER_DEFAULT_SCREEN_DPI;
    m_model.setDevicePixelRatio(ratio);
    m_model.setSize(roundToPixel(client.right / ratio), roundToPixel(client.bottom / ratio));
    if (m_pointer.rubberBand())
        showBand();
}

// The device pixels that hold a logical rectangle.
RECT ChartWindow::deviceRect(const PixelRect &logical) const
{
    const double ratio = m_model.devicePixelRatio();
    return {int(std::floor(logical.left * ratio)), int(std::floor(logical.top * ratio)),
            int(std::ceil((logical.left + logical.width) * ratio)), int(std::ceil((logical.top + logical.height) * ratio))};
}

void ChartWindow::invalidate(const RECT &area)
{
    if (!InvalidateRect(m_window, &area, FALSE))
        InvalidateRect(m_window, nullptr, FALSE);
}

void ChartWindow::invalidatePlotArea()
{
    if (m_window)
        invalidate(rectOf(m_model.devicePlotArea()));
}

// What the chart shows.

int ChartWindow::addTrace(std::string name, Rgb color, std::string label)
{
    const int trace = m_model.addTrace(std::move(name), color, std::move(label));
    invalidatePlotArea();
    return trace;
}

void ChartWindow::setPoints(int trace, const int32_t *values)
{
    m_model.setPoints(trace, values);
    if (m_backgroundPainted && m_backgroundVersion != m_model.backgroundVersion() && m_window)
        InvalidateRect(m_window, nullptr, FALSE); // the time axis's numbers moved on with the points
    else
        invalidatePlotArea();
}

void ChartWindow::followOptions(const ChartOptions *options)
{
    m_model.followOptions(options);
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

void ChartWindow::followTimes(const SampleTimes *times)
{
    m_model.followTimes(times);
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

void ChartWindow::setFrozen(bool frozen)
{
    // The view of a followed history may have stopped or run already: the
    // pause mark is painted again whatever the model held.
    m_model.setFrozen(frozen);
    invalidatePlotArea();
}

void ChartWindow::setName(const std::wstring &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // A name that cannot be set leaves the old one: the pause mark still
    // shows the state.
    if (m_window)
        announceName(m_window, m_name.c_str());
}

void ChartWindow::followHistory(HistoryView *view, std::vector<int> traceChannels)
{
    m_model.followHistory(view, std::move(traceChannels));
    PointerResponse response;
    response.rangeChanged = true;
    respond(response);
}

void ChartWindow::showOriginalScale()
{
    PointerResponse response;
    response.rangeChanged = m_model.originalScale();
    respond(response);
}

// The mouse.

PixelPoint ChartWindow::logicalPoint(LPARAM position) const
{
    const double ratio = m_model.devicePixelRatio();
    return {int(std::floor(GET_X_LPARAM(position) / ratio)), int(std::floor(GET_Y_LPARAM(position) / ratio))};
}

// A drag keeps the pointer until its button is released; a drag that loses
// it ends at WM_CAPTURECHANGED.
void ChartWindow::onButtonDown(PointerButton button, LPARAM position, WPARAM keys)
{
    // A click gives the chart the keys that move through the history; a
    // focus that cannot be taken stays where it is.
    if (GetFocus() != m_window)
        SetFocus(m_window);
    const PointerResponse response = m_pointer.press(button, logicalPoint(position), buttonsOf(keys));
    if (m_pointer.isDragging() && GetCapture() != m_window)
        SetCapture(m_window);
    respond(response, position);
}

void ChartWindow::onButtonUp(PointerButton button, LPARAM position, WPARAM keys)
{
    const PointerResponse response = m_pointer.release(button, logicalPoint(position), buttonsOf(keys));
    // Released before the menu opens, which takes the pointer.
    if (!m_pointer.isDragging() && GetCapture() == m_window && !ReleaseCapture())
        respond(m_pointer.cancelDrag());
    respond(response, position);
}

void ChartWindow::onMouseMove(LPARAM position, WPARAM keys)
{
    if (!m_trackingLeave) {
        TRACKMOUSEEVENT tracking{sizeof tracking, TME_LEAVE, m_window, 0};
        m_trackingLeave = TrackMouseEvent(&tracking) != FALSE;
    }
    respond(m_pointer.move(logicalPoint(position), buttonsOf(keys)), position);
}

// A pointer that leaves during a drag is still the drag's: it comes back or
// is released where it is.
void ChartWindow::onMouseLeave()
{
    m_trackingLeave = false;
    if (GetCapture() == m_window)
        return;
    respond(m_pointer.leave());
}

// A menu, a message box or another window took the pointer: a drag under way
// ends as if never begun. The release that ended a drag comes here too, and
// finds none.
void ChartWindow::onCaptureLost()
{
    respond(m_pointer.cancelDrag());
}

// Whole notches of WHEEL_DELTA; a fine wheel's parts add up until they
// make one. The pointer comes on the screen.
void ChartWindow::onWheel(int delta, LPARAM screenPosition)
{
    m_wheelDelta += delta;
    const int notches = m_wheelDelta / WHEEL_DELTA;
    m_wheelDelta -= notches * WHEEL_DELTA;
    POINT at{GET_X_LPARAM(screenPosition), GET_Y_LPARAM(screenPosition)};
    if (!notches || !ScreenToClient(m_window, &at))
        return;
    PointerResponse response;
    response.rangeChanged = m_model.wheel(logicalPoint(MAKELPARAM(at.x, at.y)), notches);
    respond(response);
}

// The keys of the focused chart, without Ctrl or Shift; whether the key was
// one of them.
namespace {

// The move of a history key, with neither Ctrl nor Shift held.
bool historyMove(WPARAM key, ChartModel::HistoryMove &move)
{
    using Move = ChartModel::HistoryMove;
    switch (key) {
    case VK_LEFT:
        move = Move::StepBack;
        break;
    case VK_RIGHT:
        move = Move::StepForward;
        break;
    case VK_PRIOR:
        move = Move::PageBack;
        break;
    case VK_NEXT:
        move = Move::PageForward;
        break;
    case VK_HOME:
        move = Move::Oldest;
        break;
    case VK_END:
        move = Move::Newest;
        break;
    default:
        return false;
    }
    return GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0;
}

}

bool ChartWindow::isHistoryKey(WPARAM key)
{
    ChartModel::HistoryMove move;
    return historyMove(key, move);
}

namespace {
// The cursors' keys, with neither Ctrl nor Shift held: 1 and 2 (on the
// keyboard's row or its number pad), Delete and Backspace.
bool cursorKey(WPARAM key, ChartModel::CursorKey &cursor)
{
    using Key = ChartModel::CursorKey;
    switch (key) {
    case '1':
    case VK_NUMPAD1:
        cursor = Key::PlaceFirst;
        break;
    case '2':
    case VK_NUMPAD2:
        cursor = Key::PlaceSecond;
        break;
    case VK_DELETE:
    case VK_BACK:
        cursor = Key::Remove;
        break;
    default:
        return false;
    }
    return GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0;
}
}

bool ChartWindow::onKeyDown(WPARAM key)
{
    ChartModel::CursorKey cursor;
    if (cursorKey(key, cursor)) {
        if (m_model.cursorKey(cursor))
            invalidatePlotArea();
        return true;
    }
    ChartModel::HistoryMove move;
    if (!historyMove(key, move))
        return false;
    PointerResponse response;
    response.rangeChanged = m_model.moveHistory(move);
    respond(response);
    return true;
}

// Does what the pointer and the model ask for after an input.
void ChartWindow::respond(const PointerResponse &response, LPARAM position)
{
    if (!m_window)
        return;
    if (response.bandChanged)
        showBand();
    if (response.rangeChanged) {
        InvalidateRect(m_window, nullptr, FALSE);
        notifyViewChanged();
    } else if (!response.repaint.isEmpty())
        invalidate(deviceRect(response.repaint));
    if (response.menuRequested)
        requestMenu(position);
    if (response.triggerMoved) {
        invalidatePlotArea();
        if (const HWND parent = GetParent(m_window))
            SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), TriggerMoved),
                         reinterpret_cast<LPARAM>(m_window));
    }
}

void ChartWindow::setTriggerMarks(const ChartModel::TriggerMarks &marks)
{
    if (m_model.setTriggerMarks(marks) && m_window)
        invalidatePlotArea();
}

void ChartWindow::notifyViewChanged()
{
    if (const HWND parent = GetParent(m_window))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), ViewChanged),
                     reinterpret_cast<LPARAM>(m_window));
}

// The zoom rectangle is painted with the rest: where it was and where it is
// now are painted again.
void ChartWindow::showBand()
{
    std::optional<RECT> band;
    if (const std::optional<PixelRect> rect = m_pointer.rubberBand())
        band = deviceRect(*rect);
    if (m_bandShown)
        invalidate(*m_bandShown);
    if (band)
        invalidate(*band);
    m_bandShown = band;
}

// The chart's menu is its parent's: it is asked for as Windows asks for a
// context menu, with the pointer's place on the screen.
void ChartWindow::requestMenu(LPARAM position)
{
    POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    if (ClientToScreen(m_window, &at))
        SendMessageW(GetParent(m_window), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_window), MAKELPARAM(at.x, at.y));
}

// Painting.

void ChartWindow::onPaint()
{
    const PaintScope painting(m_window);
    if (!painting.dc())
        return;
    const RECT &area = painting.area();
    if (composeScene(area, false)
        && BitBlt(painting.dc(), area.left, area.top, area.right - area.left, area.bottom - area.top, m_scene.dc(),
                  area.left, area.top, SRCCOPY))
        return;
    // Without a picture: the panel, not what was there before.
    FillRect(painting.dc(), &area, GetSysColorBrush(COLOR_BTNFACE));
}

void ChartWindow::onPrintClient(HDC dc)
{
    RECT client{};
    if (!GetClientRect(m_window, &client) || IsRectEmpty(&client))
        return;
    if (!composeScene(client, false)
        || !BitBlt(dc, 0, 0, client.right, client.bottom, m_scene.dc(), 0, 0, SRCCOPY))
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
}

ConstPixelBuffer ChartWindow::picture(bool plain)
{
    RECT client{};
    if (!GetClientRect(m_window, &client) || IsRectEmpty(&client) || !composeScene(client, plain))
        return {};
    GdiFlush();
    const ConstPixelBuffer scene = m_scene.constPixels();
    return {scene.pixels, int(client.right), int(client.bottom), scene.stride};
}

bool ChartWindow::paintBackground()
{
    if (m_backgroundPainted && m_backgroundVersion == m_model.backgroundVersion())
        return true;
    m_backgroundPainted = false;
    const DisplayList &list = m_model.background();
    if (!m_background.resize(m_model.deviceWidth(), m_model.deviceHeight()))
        return false;
    if (!paintList(m_background.dc(), list))
        return false;
    m_backgroundVersion = m_model.backgroundVersion();
    m_backgroundPainted = true;
    return true;
}

// The scene for area, in the window's device pixels: the background there,
// the plot area with the traces, and over them, unless plain, the overlays
// and the zoom rectangle. Elsewhere the scene keeps what it held.
bool ChartWindow::composeScene(const RECT &area, bool plain)
{
    RECT client{};
    if (!GetClientRect(m_window, &client) || !paintBackground())
        return false;
    // The scene holds the window, and the model's whole plot area even in a
    // window too small for it.
    const PixelRect plot = m_model.devicePlotArea();
    const int width = std::max({int(client.right), m_model.deviceWidth(), plot.left + plot.width});
    const int height = std::max({int(client.bottom), m_model.deviceHeight(), plot.top + plot.height});
    if (!m_scene.resize(width, height))
        return false;

    // The window may be a device pixel larger than the model, whose size is
    // whole logical pixels: the panel's colour there.
    const RECT modelArea{0, 0, m_model.deviceWidth(), m_model.deviceHeight()};
    RECT fromBackground{};
    IntersectRect(&fromBackground, &area, &modelArea);
    if (!EqualRect(&fromBackground, &area) && !FillRect(m_scene.dc(), &area, GetSysColorBrush(COLOR_BTNFACE)))
        return false;
    if (!IsRectEmpty(&fromBackground)
        && !BitBlt(m_scene.dc(), fromBackground.left, fromBackground.top, fromBackground.right - fromBackground.left,
                   fromBackground.bottom - fromBackground.top, m_background.dc(), fromBackground.left,
                   fromBackground.top, SRCCOPY))
        return false;

    const RECT plotRect = rectOf(plot);
    RECT common{};
    if (IntersectRect(&common, &area, &plotRect)) {
        GdiFlush(); // GDI is done with both bitmaps before the core writes
        const PixelBuffer scene = m_scene.pixels();
        const ConstPixelBuffer background = m_background.constPixels();
        m_model.composeFrame({background.pixels, std::min(background.width, m_model.deviceWidth()),
                              std::min(background.height, m_model.deviceHeight()), background.stride},
                             {scene.row(plot.top) + plot.left, plot.width, plot.height, scene.stride});
    }
    if (plain)
        return true;
    if (!paintList(m_scene.dc(), m_model.overlays()))
        return false;
    if (const std::optional<PixelRect> band = m_pointer.rubberBand()) {
        // A frame a line wide, in the inverse of what lies under it, so that
        // it shows over the traces and the panel alike.
        const RECT rect = deviceRect(*band);
        const int w = std::min({m_model.lineWidth(), int(rect.right - rect.left), int(rect.bottom - rect.top)});
        const int bandWidth = rect.right - rect.left;
        const int bandHeight = rect.bottom - rect.top;
        if (w > 0
            && (!PatBlt(m_scene.dc(), rect.left, rect.top, bandWidth, w, DSTINVERT)
                || !PatBlt(m_scene.dc(), rect.left, rect.bottom - w, bandWidth, w, DSTINVERT)
                || !PatBlt(m_scene.dc(), rect.left, rect.top + w, w, bandHeight - 2 * w, DSTINVERT)
                || !PatBlt(m_scene.dc(), rect.right - w, rect.top + w, w, bandHeight - 2 * w, DSTINVERT)))
            return false;
    }
    return true;
}

// Fills in the device pixels of the list, then texts in the axis font in
// their device rectangles.
bool ChartWindow::paintList(HDC dc, const DisplayList &list) const
{
    const auto brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
    for (const FillItem &fill : list.fills) {
        const RECT rect = rectOf(fill.rect);
        if (SetDCBrushColor(dc, colorOf(fill.color)) == CLR_INVALID || !FillRect(dc, &rect, brush))
            return false;
    }
    if (list.texts.empty())
        return true;
    const Selection font(dc, m_axisFont.font());
    if (!font.valid() || !SetBkMode(dc, TRANSPARENT))
        return false;
    for (const TextItem &text : list.texts) {
        RECT rect = rectOf(text.deviceRect);
        const std::wstring wide = toWide(text.text);
        const UINT side = text.align == TextAlign::Right ? DT_RIGHT : DT_LEFT;
        if (SetTextColor(dc, colorOf(text.color)) == CLR_INVALID
            || !DrawTextW(dc, wide.c_str(), int(wide.size()), &rect, side | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP))
            return false;
    }
    return true;
}
