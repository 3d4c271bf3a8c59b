// A figure's raster: painted in two halves with its background laid under the pixels as they
// are read, it must give the pixels a single surface painted over its background gives; and
// its PNG, coded by the tool's own deflate, must read back as those pixels through libpng.
#include "render/CairoLibrary.h"
#include "render/FigureOutput.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace {

// The page in points, at 72 dpi one pixel to a point; items that never overlap, so that the
// order in which the background and they are put together cannot round differently.
TDisplayList Page(TRgba background) {
    TDisplayList list;
    list.Width = 40;
    list.Height = 31; // odd: the halves are of different heights
    list.Background = background;
    TRect across; // straddles the row where the halves meet, with a half-transparent fill
    across.Box = {4.25, 10.5, 20.75, 21.25};
    across.Fill = {0, 114, 178, 128};
    across.Stroke.Width = 0;
    list.Items.emplace_back(across);
    TLine line; // anti-aliased, off the pixel grid
    line.From = {24.3, 2.6};
    line.To = {37.7, 28.2};
    line.Stroke = {{213, 94, 0, 255}, 1.7, {}, true};
    list.Items.emplace_back(line);
    return list;
}

// The same page painted the plain way: one surface, the background first, then the items.
std::vector<uint8_t> PaintedOver(const TDisplayList& list) {
    const int width = static_cast<int>(list.Width), height = static_cast<int>(list.Height);
    std::vector<uint32_t> pixels(size_t{1} * width * height);
    cairo_surface_t* surface =
        Cairo().image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                              CAIRO_FORMAT_ARGB32, width, height, 4 * width);
    cairo_t* cr = Cairo().create(surface);
    auto source = [&](const TRgba& c) {
        Cairo().set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
    };
    if (list.Background.A != 0) {
        source(list.Background);
        Cairo().paint(cr);
    }
    const TRect& rect = std::get<TRect>(list.Items[0]);
    Cairo().rectangle(cr, rect.Box.X0, rect.Box.Y0, rect.Box.Width(), rect.Box.Height());
    source(rect.Fill);
    Cairo().fill(cr);
    const TLine& line = std::get<TLine>(list.Items[1]);
    Cairo().set_line_width(cr, line.Stroke.Width);
    Cairo().set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Cairo().set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Cairo().move_to(cr, line.From.X, line.From.Y);
    Cairo().line_to(cr, line.To.X, line.To.Y);
    source(line.Stroke.Colour);
    Cairo().stroke(cr);
    Cairo().surface_flush(surface);
    std::vector<uint8_t> rgba;
    for (const uint32_t pixel : pixels) {
        const uint32_t a = pixel >> 24;
        for (int shift : {16, 8, 0}) {
            const uint32_t c = (pixel >> shift) & 0xFF;
            rgba.push_back(a == 0 ? 0 : static_cast<uint8_t>((c * 255 + a / 2) / a));
        }
        rgba.push_back(static_cast<uint8_t>(a));
    }
    Cairo().destroy(cr);
    Cairo().surface_destroy(surface);
    return rgba;
}

TEST(FigureRaster, HalvesWithTheBackgroundUnderThemArePaintingOverIt) {
    for (TRgba background : {TRgba{255, 255, 255, 255}, TRgba{24, 24, 27, 255}, TRgba{0, 0, 0, 0},
                             TRgba{250, 240, 200, 160}}) {
        SCOPED_TRACE(std::to_string(background.R) + "," + std::to_string(background.A));
        const TDisplayList list = Page(background);
        int width = 0, height = 0;
        const std::vector<uint8_t> halves = PaintFigurePixels(list, 72.0, width, height);
        ASSERT_EQ(width, 40);
        ASSERT_EQ(height, 31);
        const std::vector<uint8_t> over = PaintedOver(list);
        ASSERT_EQ(halves.size(), over.size());
        size_t differ = 0, first = halves.size();
        for (size_t k = 0; k < halves.size(); ++k)
            if (halves[k] != over[k]) {
                ++differ;
                first = std::min(first, k);
            }
        EXPECT_EQ(differ, 0u) << "first at pixel " << first / 4 << " (x " << first / 4 % 40
                              << ", y " << first / 4 / 40 << ")";
        // Something was painted on both sides of the seam, not only the background.
        auto pixel = [&](int x, int y) {
            const size_t at = 4 * (size_t{40} * y + x);
            return std::vector<uint8_t>(halves.begin() + at, halves.begin() + at + 4);
        };
        EXPECT_NE(pixel(10, 12), pixel(0, 0));
        EXPECT_NE(pixel(10, 20), pixel(0, 0));
    }
}

// Pages of every shape the coding meets: one pixel, one row, halves of one row each, rows
// whose plain stretch is a run of zeros just past a copy's longest (259 after the first zero:
// 65 transparent pixels, or 66 beside an opaque background's first pixel), long rows.
TEST(FigureRaster, ItsPngReadsBackAsItsPixels) {
    for (TRgba background : {TRgba{255, 255, 255, 255}, TRgba{0, 0, 0, 0}})
        for (int width : {1, 2, 65, 66, 700})
            for (int height : {1, 2, 31}) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", alpha " +
                             std::to_string(background.A));
                TDisplayList list;
                list.Width = width;
                list.Height = height;
                list.Background = background;
                TLine line;
                line.From = {0.3, 0.4};
                line.To = {width - 0.6, height - 0.2};
                line.Stroke = {{0, 114, 178, 255}, 1.3, {}, true};
                list.Items.emplace_back(line);
                const TFigureRaster raster(list, 72.0);
                std::vector<uint8_t> pixels(size_t{4} * width * height);
                for (int y = 0; y < height; ++y)
                    raster.Row(y, pixels.data() + size_t{4} * width * y);
                const std::vector<uint8_t> file = EncodeFigurePng(raster, 72.0, "a=b");
                png_image png{};
                png.version = PNG_IMAGE_VERSION;
                ASSERT_TRUE(png_image_begin_read_from_memory(&png, file.data(), file.size()))
                    << png.message;
                ASSERT_EQ(png.width, static_cast<png_uint_32>(width));
                ASSERT_EQ(png.height, static_cast<png_uint_32>(height));
                png.format = PNG_FORMAT_RGBA;
                std::vector<uint8_t> read(PNG_IMAGE_SIZE(png));
                ASSERT_TRUE(png_image_finish_read(&png, nullptr, read.data(), 0, nullptr))
                    << png.message;
                EXPECT_TRUE(read == pixels);
            }
}

} // namespace
