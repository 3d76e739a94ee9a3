// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartClipboard.h"

#include "ChartWindow.h"
#include "ErrorText.h"
#include "SystemHandles.h"
#include "WideText.h"
#include "WindowTexts.h"

#include <cstring>

namespace {

// The core's copied text with Windows' line ends.
std::wstring windowsLines(const std::string &text)
{
    const std::wstring wide = toWide(text);
    std::wstring lines;
    lines.reserve(wide.size() + wide.size() / 8);
    for (const wchar_t c : wide) {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    return lines;
}

// Movable global memory of size bytes, filled by write(pointer); null on
// failure, with GetLastError() telling why.
template <typename Write>
GlobalMemory globalMemory(size_t size, Write write)
{
    GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memory)
        return memory;
    void *data = GlobalLock(memory.get());
    if (!data)
        return GlobalMemory();
    write(static_cast<unsigned char *>(data));
    SetLastError(NO_ERROR);
    if (!GlobalUnlock(memory.get()) && GetLastError() != NO_ERROR)
        return GlobalMemory();
    return memory;
}

// A device-independent bitmap of 32 bits for the clipboard, rows bottom
// first as every program that pastes one reads it. The fourth byte of each
// pixel, which the window's bitmaps leave 0, is 255: programs that read it
// as alpha see every pixel opaque.
GlobalMemory clipboardBitmap(const ConstPixelBuffer &picture)
{
    constexpr uint32_t Opaque = 0xFF000000;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = picture.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const size_t rowBytes = size_t(picture.width) * sizeof(uint32_t);
    header.biSizeImage = DWORD(rowBytes * size_t(picture.height));
    return globalMemory(sizeof header + header.biSizeImage, [&](unsigned char *data) {
        std::memcpy(data, &header, sizeof header);
        unsigned char *rows = data + sizeof header;
        for (int y = 0; y < picture.height; ++y) {
            const uint32_t *source = picture.row(y);
            unsigned char *target = rows + size_t(picture.height - 1 - y) * rowBytes;
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t pixel = source[x] | Opaque;
                std::memcpy(target + size_t(x) * sizeof pixel, &pixel, sizeof pixel);
            }
        }
    });
}

GlobalMemory clipboardText(const std::wstring &text)
{
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    return globalMemory(bytes, [&](unsigned char *data) { std::memcpy(data, text.c_str(), bytes); });
}

bool failed(const char *step, std::string &error)
{
    error = errorWithCode(step, GetLastError());
    return false;
}

}

bool copyChartToClipboard(ChartWindow &chart, HWND owner, std::string &error)
{
    GlobalMemory text = clipboardText(windowsLines(chart.model().copyText()));
    if (!text)
        return failed(WindowTexts::PrepareCopiedTextFailed, error);
    // A chart with no room to show anything has the text only.
    RECT client{};
    GlobalMemory bitmap;
    if (GetClientRect(chart.handle(), &client) && !IsRectEmpty(&client)) {
        const ConstPixelBuffer shown = chart.picture(true);
        if (!shown.pixels)
            return failed(WindowTexts::PaintCopiedPictureFailed, error);
        bitmap = clipboardBitmap(shown);
        if (!bitmap)
            return failed(WindowTexts::PrepareCopiedPictureFailed, error);
    }

    if (!OpenClipboard(owner))
        return failed(WindowTexts::OpenClipboardFailed, error);
    // Once the clipboard holds a block of memory, it is the system's.
    const char *failure = nullptr;
    if (!EmptyClipboard()) {
        failure = WindowTexts::EmptyClipboardFailed;
    } else if (bitmap && !SetClipboardData(CF_DIB, bitmap.get())) {
        failure = WindowTexts::PutPictureFailed;
    } else {
        static_cast<void>(bitmap.release());
        if (!SetClipboardData(CF_UNICODETEXT, text.get()))
            failure = WindowTexts::PutTextFailed;
        else
            static_cast<void>(text.release());
    }
    const DWORD code = GetLastError();
    if (!CloseClipboard() && !failure)
        return failed(WindowTexts::CloseClipboardFailed, error);
    if (failure) {
        SetLastError(code);
        return failed(failure, error);
    }
    return true;
}
