// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartModel.h"
#include "ChartPointer.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

constexpr int ChartPoints = 512;
constexpr Rgb Red = 0xFF0000;
constexpr Rgb Green = 0x008000;
constexpr Rgb Grey = 0x808080;
constexpr Rgb Black = 0x000000;
constexpr Rgb White = 0xFFFFFF;
constexpr Rgb MarkGrey = 0x404040;

// A font of fixed measures: every character 6 pixels wide, lines 13 high.
class FixedFont : public TextMeasure
{
public:
    static constexpr int CharacterWidth = 6;
    int lineHeight() const override { return 13; }
    int textWidth(std::string_view text) const override
    {
        int characters = 0;
        for (char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters * CharacterWidth;
    }
};

// The picture a front-end paints from the model: the background's fills,
// the frame over its plot area, and the overlays' fills; no texts. In device
// pixels, colours as 0xRRGGBB.
class ChartPicture
{
public:
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Rgb at(int x, int y) const { return pixels[size_t(y * width + x)] & 0xFFFFFF; }
    // Rows of column x, top to bottom, whose pixel is color.
    std::vector<int> rowsOf(int x, Rgb color) const
    {
        std::vector<int> rows;
        for (int y = 0; y < height; ++y)
            if (at(x, y) == color)
                rows.push_back(y);
        return rows;
    }
    // Rows of column x, top to bottom, whose pixel is tinted by color, red
    // or green (a shade of it blended over white or grey): its channel
    // stands well above the other two.
    std::vector<int> rowsTinted(int x, Rgb color) const
    {
        std::vector<int> rows;
        for (int y = 0; y < height; ++y)
            if (tinted(at(x, y), color))
                rows.push_back(y);
        return rows;
    }
    static bool tinted(Rgb pixel, Rgb color)
    {
        const int shift = color == Red ? 16 : 8;
        const int own = int(pixel >> shift) & 0xFF;
        const int others = std::max(int(pixel >> (shift == 16 ? 8 : 16)) & 0xFF, int(pixel) & 0xFF);
        return own >= others + 40;
    }
    // Columns of row y, left to right, whose pixel is color.
    std::vector<int> columnsOf(int y, Rgb color) const
    {
        std::vector<int> columns;
        for (int x = 0; x < width; ++x)
            if (at(x, y) == color)
                columns.push_back(x);
        return columns;
    }
};

inline void paintFills(const PixelBuffer &buffer, const DisplayList &list, int originX, int originY)
{
    for (const FillItem &fill : list.fills)
        for (int y = std::max(0, fill.rect.top - originY); y < std::min(buffer.height, fill.rect.top + fill.rect.height - originY); ++y)
            for (int x = std::max(0, fill.rect.left - originX); x < std::min(buffer.width, fill.rect.left + fill.rect.width - originX); ++x)
                buffer.row(y)[x] = pixelOf(fill.color);
}

// first, first + 1 ... first + count - 1.
inline std::vector<int> run(int first, int count)
{
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(first + i);
    return rows;
}

inline std::array<int32_t, ChartPoints> filled(int32_t value)
{
    std::array<int32_t, ChartPoints> values{};
    values.fill(value);
    return values;
}

inline std::array<int32_t, ChartPoints> ramp(int offset)
{
    std::array<int32_t, ChartPoints> values{};
    for (int i = 0; i < ChartPoints; ++i)
        values[size_t(i)] = (i + offset) % 128;
    return values;
}

// A chart at the size it has in the window at its design size, with the
// two traces of the program, on a screen of the given scale: r device
// pixels to a logical one, and a line w of them wide.
struct Chart
{
    FixedFont font;
    ChartModel model{ChartPoints, font};
    ChartPointer pointer{model};
    int lower = 0;
    int upper = 0;
    double r = 1;
    int w = 1;

    explicit Chart(double ratio = 1, int width = 510, int height = 455)
        : r(ratio)
        , w(std::max(1, int(std::lround(ratio))))
    {
        model.setSize(width, height);
        model.setDevicePixelRatio(ratio);
        lower = model.addTrace("Vstup_2", Green, "Kanal 2");
        upper = model.addTrace("Vstup_1", Red, "Kanal 1");
    }

    ChartPicture paint(bool withOverlays = true)
    {
        ChartPicture picture;
        picture.width = model.deviceWidth();
        picture.height = model.deviceHeight();
        picture.pixels.assign(size_t(picture.width * picture.height), 0);
        const PixelBuffer whole{picture.pixels.data(), picture.width, picture.height, picture.width};
        paintFills(whole, model.background(), 0, 0);
        const PixelRect area = model.devicePlotArea();
        std::vector<uint32_t> framePixels(size_t(area.width * area.height));
        const PixelBuffer frame{framePixels.data(), area.width, area.height, area.width};
        model.composeFrame({picture.pixels.data(), picture.width, picture.height, picture.width}, frame);
        if (withOverlays)
            paintFills(frame, model.overlays(), area.left, area.top);
        for (int y = 0; y < area.height; ++y)
            std::copy_n(frame.row(y), area.width, whole.row(area.top + y) + area.left);
        return picture;
    }

    // A point of the plot area, fx and fy of the way across and down.
    PixelPoint plotPoint(double fx, double fy) const
    {
        const PixelRect plot = model.plotArea();
        return {int(plot.left + fx * plot.width), int(plot.top + fy * plot.height)};
    }

    // The device row at which the traces draw value: the scale's span of
    // device pixels over that of values, rounded in the plot area.
    int rowOf(double value) const
    {
        const PixelRect plot = model.plotArea();
        const PixelRect area = model.devicePlotArea();
        const ChartRange range = model.range();
        const double span = (plot.bottom() - plot.top) * r;
        return area.top + int(std::lround(span - (value - range.yMin) * (span / (range.yMax - range.yMin))));
    }

    // The device column at which the traces draw point x.
    int columnOf(double x) const
    {
        const PixelRect plot = model.plotArea();
        const PixelRect area = model.devicePlotArea();
        const ChartRange range = model.range();
        const double span = (plot.right() - plot.left) * r;
        return area.left + int(std::lround((x - range.xMin) * (span / (range.xMax - range.xMin))));
    }
};
