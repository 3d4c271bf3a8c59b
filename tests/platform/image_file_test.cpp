// Pictures as files: PNG and BMP written and read back with their indices, colour table and
// texts, the BMP layout byte by byte, and damaged files refused without a fault.
#include "platform/core/Graphics.h"
#include "platform/core/ImageFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A picture of odd width, so that BMP rows need padding, with every colour-table entry
// distinct and texts in ASCII, Latin-1, Czech and an empty one.
class Picture : public testing::Test {
  protected:
    void SetUp() override {
        image.Width = 5;
        image.Height = 3;
        for (int k = 0; k < 15; ++k)
            image.Pixels.push_back(static_cast<uint8_t>(k * 17));
        for (int k = 0; k < 256; ++k)
            image.Palette[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                                static_cast<uint8_t>(k * 7), 0};
        image.Texts = {{"formula", "3*sin(6*t)"},
                       {"angle", "90\xC2\xB0"}, // 90° in UTF-8
                       {"message", "D\xC4\x9B"
                                   "len\xC3\xAD nulou"},
                       {"x1", ""}};
    }

    TIndexedImage image;
};

void ExpectSamePicture(const TIndexedImage& read, const TIndexedImage& written) {
    EXPECT_EQ(read.Width, written.Width);
    EXPECT_EQ(read.Height, written.Height);
    EXPECT_EQ(read.Pixels, written.Pixels);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(read.Palette[k].rgbRed, written.Palette[k].rgbRed) << k;
        EXPECT_EQ(read.Palette[k].rgbGreen, written.Palette[k].rgbGreen) << k;
        EXPECT_EQ(read.Palette[k].rgbBlue, written.Palette[k].rgbBlue) << k;
    }
}

// The chunk types of a PNG in file order, and the length of each.
std::vector<std::pair<std::string, uint32_t>> Chunks(const std::vector<uint8_t>& png) {
    std::vector<std::pair<std::string, uint32_t>> chunks;
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        chunks.emplace_back(std::string(png.begin() + at + 4, png.begin() + at + 8), length);
        at += 12 + length;
    }
    return chunks;
}

uint32_t Crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t k = 0; k < length; ++k) {
        crc ^= data[k];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Changes one byte of the header chunk and mends its checksum, so that only the change is
// wrong with the file.
std::vector<uint8_t> WithHeaderByte(std::vector<uint8_t> png, size_t offset, uint8_t value) {
    png[16 + offset] = value;
    uint32_t crc = Crc32(&png[12], 17);
    for (int k = 0; k < 4; ++k)
        png[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    return png;
}

TEST_F(Picture, PngKeepsIndicesPaletteAndTexts) {
    std::vector<uint8_t> png = EncodePng(image);
    TIndexedImage read;
    std::string error;
    ASSERT_TRUE(DecodePng(png, read, error)) << error;
    ExpectSamePicture(read, image);
    EXPECT_EQ(read.Texts, image.Texts);
}

// Latin-1 texts go as tEXt, others as iTXt, in order before the pixels; the palette has all
// 256 entries; no time stamp, so the same picture always gives the same bytes.
TEST_F(Picture, PngIsIndexedWithItsChunksInOrder) {
    std::vector<uint8_t> png = EncodePng(image);
    std::vector<std::pair<std::string, uint32_t>> expected = {
        {"IHDR", 13}, {"PLTE", 768}, {"tEXt", 18}, {"tEXt", 9}, {"iTXt", 26}, {"tEXt", 3}};
    std::vector<std::pair<std::string, uint32_t>> chunks = Chunks(png);
    ASSERT_GE(chunks.size(), expected.size() + 2);
    EXPECT_EQ(std::vector(chunks.begin(), chunks.begin() + expected.size()), expected);
    EXPECT_EQ(chunks[expected.size()].first, "IDAT");
    EXPECT_EQ(chunks.back().first, "IEND");
    EXPECT_EQ(png[24], 8); // bit depth
    EXPECT_EQ(png[25], 3); // indexed colour
    EXPECT_EQ(EncodePng(image), png);
}

TEST_F(Picture, BmpKeepsIndicesAndPalette) {
    TIndexedImage read;
    std::string error;
    ASSERT_TRUE(DecodeBmp(EncodeBmp(image), read, error)) << error;
    ExpectSamePicture(read, image);
}

// Width 5: each row takes 8 bytes, the last three zero; the bottom row comes first.
TEST_F(Picture, BmpLayoutForAnOddWidth) {
    std::vector<uint8_t> bmp = EncodeBmp(image);
    auto at32 = [&bmp](size_t at) {
        return bmp[at] | (bmp[at + 1] << 8) | (bmp[at + 2] << 16) | (uint32_t{bmp[at + 3]} << 24);
    };
    auto at16 = [&bmp](size_t at) { return bmp[at] | (bmp[at + 1] << 8); };
    const size_t offset = 14 + 40 + 1024;
    ASSERT_EQ(bmp.size(), offset + 8 * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(at32(2), bmp.size());
    EXPECT_EQ(at32(10), offset);
    EXPECT_EQ(at32(14), 40u); // BITMAPINFOHEADER
    EXPECT_EQ(at32(18), 5u);
    EXPECT_EQ(at32(22), 3u); // positive: bottom-up
    EXPECT_EQ(at16(26), 1);
    EXPECT_EQ(at16(28), 8);
    EXPECT_EQ(at32(30), 0u); // uncompressed
    EXPECT_EQ(at32(34), 8u * 3);
    EXPECT_EQ(at32(46), 256u);
    // Entry 200 of the colour table, blue-green-red-zero.
    EXPECT_EQ(bmp[54 + 4 * 200], 200);
    EXPECT_EQ(bmp[54 + 4 * 200 + 1], 55);
    EXPECT_EQ(bmp[54 + 4 * 200 + 2], static_cast<uint8_t>(200 * 7));
    EXPECT_EQ(bmp[54 + 4 * 200 + 3], 0);
    for (int fileRow = 0; fileRow < 3; ++fileRow) {
        int row = 2 - fileRow;
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(bmp[offset + 8 * fileRow + column], image.Pixels[row * 5 + column])
                << row << "," << column;
        for (int pad = 5; pad < 8; ++pad)
            EXPECT_EQ(bmp[offset + 8 * fileRow + pad], 0) << fileRow;
    }
}

// Every cut of a good file is refused, as are files damaged in ways a reader meets.
TEST_F(Picture, DamagedFilesAreRefusedWithAReason) {
    std::vector<uint8_t> png = EncodePng(image), bmp = EncodeBmp(image);
    TIndexedImage read;
    std::string error;
    for (size_t length = 0; length < png.size(); ++length) {
        error.clear();
        EXPECT_FALSE(DecodePng({png.begin(), png.begin() + length}, read, error)) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
    for (size_t length = 0; length < bmp.size(); ++length) {
        error.clear();
        EXPECT_FALSE(DecodeBmp({bmp.begin(), bmp.begin() + length}, read, error)) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
    struct Damaged {
        const char* name;
        std::vector<uint8_t> bytes;
        bool png;
    };
    std::vector<uint8_t> flippedPixels = png;
    flippedPixels[png.size() - 20] ^= 0x55; // inside IDAT or its checksum
    std::vector<uint8_t> bmp24 = bmp;
    bmp24[28] = 24;
    std::vector<uint8_t> bmpHugeTable = bmp;
    bmpHugeTable[47] = 0x10;
    for (const Damaged& damaged : {
             Damaged{"garbage", {'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3, 4, 5, 6}, true},
             Damaged{"flipped pixels", flippedPixels, true},
             Damaged{"rgb colour", WithHeaderByte(png, 9, 2), true},
             Damaged{"4-bit indices", WithHeaderByte(png, 8, 4), true},
             Damaged{"size beyond its data", WithHeaderByte(WithHeaderByte(png, 2, 0x3F), 6, 0x3F),
                     true},
             Damaged{"png as bmp", png, false},
             Damaged{"24-bit bmp", bmp24, false},
             Damaged{"colour table beyond 256", bmpHugeTable, false},
         }) {
        error.clear();
        bool decoded = damaged.png ? DecodePng(damaged.bytes, read, error)
                                   : DecodeBmp(damaged.bytes, read, error);
        EXPECT_FALSE(decoded) << damaged.name;
        EXPECT_FALSE(error.empty()) << damaged.name;
    }
}

TEST_F(Picture, WhatAFileCannotHoldIsRefusedBeforeWriting) {
    TIndexedImage empty;
    EXPECT_THROW(EncodePng(empty), std::invalid_argument);
    EXPECT_THROW(EncodeBmp(empty), std::invalid_argument);
    TIndexedImage short_ = image;
    short_.Pixels.pop_back();
    EXPECT_THROW(EncodePng(short_), std::invalid_argument);
    EXPECT_THROW(EncodeBmp(short_), std::invalid_argument);
    for (const char* keyword : {"", " lead", "trail ", "two  spaces", "d\xC4\x9Bl",
                                "0123456789012345678901234567890123456789"
                                "0123456789012345678901234567890123456789"}) {
        TIndexedImage badKeyword = image;
        badKeyword.Texts = {{keyword, "value"}};
        EXPECT_THROW(EncodePng(badKeyword), std::invalid_argument) << keyword;
    }
    TIndexedImage nul = image;
    nul.Texts = {{"formula", std::string("a\0b", 3)}};
    EXPECT_THROW(EncodePng(nul), std::invalid_argument);
}

// A 2 x 2 bitmap at scale 3: each pixel a 3 x 3 block; the colour table travels with it.
TEST(IndexedImageOf, EnlargesEachPixelToAWholeBlock) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf8bit);
    bitmap.SetWidth(2);
    bitmap.SetHeight(2);
    RGBQUAD table[256] = {};
    table[7] = {1, 2, 3, 0};
    ASSERT_EQ(bitmap.SetColorTable(0, 256, table), 256u);
    bitmap.ScanLine(0)[0] = 1;
    bitmap.ScanLine(0)[1] = 2;
    bitmap.ScanLine(1)[0] = 3;
    bitmap.ScanLine(1)[1] = 7;
    TIndexedImage image = IndexedImageOf(bitmap, 3);
    ASSERT_EQ(image.Width, 6);
    ASSERT_EQ(image.Height, 6);
    std::string rows;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            rows += static_cast<char>('0' + image.Pixels[y * 6 + x]);
        rows += '\n';
    }
    EXPECT_EQ(rows, "111222\n111222\n111222\n333777\n333777\n333777\n");
    EXPECT_EQ(image.Palette[7].rgbRed, 3);
    EXPECT_EQ(IndexedImageOf(bitmap).Pixels, (std::vector<uint8_t>{1, 2, 3, 7}));
    EXPECT_THROW(IndexedImageOf(bitmap, 0), std::invalid_argument);
    EXPECT_THROW(IndexedImageOf(bitmap, 9), std::invalid_argument);
}

// A bitmap written straight to a file gives the very bytes of its indexed copy with the same
// texts, at every scale; a bitmap without pixels or a scale out of range is refused as its
// copy is. Odd sizes, so that an enlarged row and the BMP padding can go wrong.
class BitmapFile : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        bitmap.SetPixelFormat(pf8bit);
        bitmap.SetWidth(7);
        bitmap.SetHeight(5);
        RGBQUAD table[256];
        for (int k = 0; k < 256; ++k)
            table[k] = {static_cast<uint8_t>(k * 3), static_cast<uint8_t>(k), 0, 0};
        ASSERT_EQ(bitmap.SetColorTable(0, 256, table), 256u);
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 7; ++column)
                bitmap.ScanLine(row)[column] = static_cast<uint8_t>(row * 40 + column * 3);
    }

    TBitmap bitmap;
    const TImageTexts texts = {{"formula", "3*sin(6*t)"}, {"message", "D\xC4\x9Blen\xC3\xAD"}};
};

TEST_P(BitmapFile, HasTheBytesOfItsIndexedCopy) {
    int scale = GetParam();
    TIndexedImage copy = IndexedImageOf(bitmap, scale);
    std::vector<uint8_t> bmp = EncodeBmp(copy);
    EXPECT_EQ(EncodeBmp(bitmap, scale), bmp);
    copy.Texts = texts;
    std::vector<uint8_t> png = EncodePng(copy);
    EXPECT_EQ(EncodePng(bitmap, scale, texts), png);
}

INSTANTIATE_TEST_SUITE_P(Scales, BitmapFile, testing::Values(1, 2, 3, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

TEST(BitmapFile, RefusesWhatItsCopyRefuses) {
    TBitmap empty;
    empty.SetPixelFormat(pf8bit);
    EXPECT_THROW(EncodePng(empty, 1, {}), std::invalid_argument);
    EXPECT_THROW(EncodeBmp(empty, 1), std::invalid_argument);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf8bit);
    bitmap.SetWidth(2);
    bitmap.SetHeight(2);
    for (int scale : {0, 9, -1}) {
        EXPECT_THROW(EncodePng(bitmap, scale, {}), std::invalid_argument) << scale;
        EXPECT_THROW(EncodeBmp(bitmap, scale), std::invalid_argument) << scale;
    }
    EXPECT_THROW(EncodePng(bitmap, 1, {{"two  spaces", "value"}}), std::invalid_argument);
}

} // namespace

namespace {

// The PNG writer codes runs, copies of the row above and literals itself, with codes tuned to
// the plane: every shape of row must come back to the index, whatever the width, the runs'
// lengths or the mix. Two readers check each file: zlib's inflate on the compressed data
// alone, which takes any width, and libpng on the whole file, up to the widths it takes.
struct PngShapeRow {
    const char* Name;
    int Width;
    int Height;
    // The index at (x, y).
    std::function<uint8_t(int x, int y)> Pixel;
};

void PrintTo(const PngShapeRow& row, std::ostream* out) {
    *out << row.Name;
}

// The file's compressed data, inflated by zlib: each row's filter byte and indices.
std::vector<uint8_t> InflatedRows(const std::vector<uint8_t>& png, size_t size) {
    std::vector<uint8_t> data;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
            data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    // One byte more than the rows: data past their end would show.
    std::vector<uint8_t> rows(size + 1);
    uLongf inflated = rows.size();
    int result = uncompress(rows.data(), &inflated, data.data(), data.size());
    EXPECT_EQ(result, Z_OK) << "zlib: " << zError(result);
    rows.resize(inflated);
    return rows;
}

void ExpectComesBack(const TIndexedImage& image) {
    std::vector<uint8_t> png = EncodePng(image);
    std::vector<uint8_t> rows;
    for (int y = 0; y < image.Height; ++y) {
        rows.push_back(0);
        auto row = image.Pixels.begin() + static_cast<ptrdiff_t>(y) * image.Width;
        rows.insert(rows.end(), row, row + image.Width);
    }
    EXPECT_EQ(InflatedRows(png, rows.size()), rows);
    if (image.Width > 16384) return; // past the reader's limit
    TIndexedImage read;
    std::string error;
    // libpng checks the stream's checksum and the chunks' CRCs as it reads.
    ASSERT_TRUE(DecodePng(png, read, error)) << error;
    EXPECT_EQ(read.Pixels, image.Pixels);
}

TIndexedImage ImageOf(int width, int height, const std::function<uint8_t(int x, int y)>& pixel) {
    TIndexedImage image;
    image.Width = width;
    image.Height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.Pixels.push_back(pixel(x, y));
    for (int k = 0; k < 256; ++k)
        image.Palette[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                            static_cast<uint8_t>(k * 7), 0};
    return image;
}

class PngShapes : public testing::TestWithParam<PngShapeRow> {};

TEST_P(PngShapes, ComeBackIndexForIndex) {
    const PngShapeRow& row = GetParam();
    ExpectComesBack(ImageOf(row.Width, row.Height, row.Pixel));
}

uint32_t Noise(int x, int y) {
    uint32_t value = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    return value ^ (value >> 13);
}

// What the tuned codes make longest: every byte value as a literal, runs of every length
// from 1 to 300 in rows of their own, and copies of the row above of every length from 3 to
// 300, each broken by a byte that differs.
uint8_t WorstCase(int x, int y) {
    static const std::vector<std::vector<uint8_t>> rows = [] {
        constexpr int Width = 1531;
        std::vector<std::vector<uint8_t>> made;
        for (int y = 0; y < 90; ++y) {
            std::vector<uint8_t> row;
            int k = 0;
            while (static_cast<int>(row.size()) < Width) {
                ++k;
                if (y % 3 == 0) { // runs, each of another length and index
                    int length = 1 + (k * 37 + y * 11) % 300;
                    row.insert(row.end(), length, static_cast<uint8_t>(k * 97 + y));
                } else if (y % 3 == 1) { // the row above, broken now and then
                    int length = 3 + (k * 53 + y * 7) % 298;
                    for (int n = 0; n < length && static_cast<int>(row.size()) < Width; ++n)
                        row.push_back(made.back()[row.size()]);
                    if (static_cast<int>(row.size()) < Width)
                        row.push_back(static_cast<uint8_t>(~made.back()[row.size()]));
                } else { // literals
                    row.push_back(static_cast<uint8_t>(Noise(k, y)));
                }
            }
            row.resize(Width);
            made.push_back(row);
        }
        return made;
    }();
    return rows[y][x];
}

const PngShapeRow PngShapeRows[] = {
    {"OnePixel", 1, 1, [](int, int) { return uint8_t{7}; }},
    {"OneColumn", 1, 300, [](int, int y) { return static_cast<uint8_t>(y / 5); }},
    {"TwoWide", 2, 9, [](int x, int y) { return static_cast<uint8_t>(x * y); }},
    {"AllZeroLikeTheFilterByte", 37, 11, [](int, int) { return uint8_t{0}; }},
    {"RunsAroundTheLongestCopy", 1100, 3,
     [](int x, int y) {
         return static_cast<uint8_t>(x < 258 + y ? 5 : x < 519 + y ? 6 : 9);
     }},
    {"RunsOfOneTwoAndThree", 301, 4,
     [](int x, int y) { return static_cast<uint8_t>((x + y) / (1 + (x + y) % 3)); }},
    {"Noise", 513, 67, [](int x, int y) { return static_cast<uint8_t>(Noise(x, y)); }},
    {"RowsRepeatingWithASmallChange", 500, 500,
     [](int x, int y) { return static_cast<uint8_t>(x == y || x == 499 - y ? 180 : 255); }},
    // Copies from the row above reach back 16385 bytes: deflate's longest distance codes.
    {"AsWideAsTheReaderTakes", 16384, 3,
     [](int x, int y) { return static_cast<uint8_t>(x % 1000 < 500 ? y : 255); }},
    {"EveryByteRunAndCopyLength", 1531, 90, WorstCase},
    // The plane's colours, which the codes favour, in a 4x enlarged plane: a curve of blue,
    // red axes, text in black, white around.
    {"EnlargedPlane", 2000, 2000,
     [](int x, int y) {
         int px = x / 4 - 250, py = y / 4 - 250;
         if (std::abs(px * px + py * py - 150 * 150) <= 150) return uint8_t{180};
         if (px == 0 || py == 0) return uint8_t{5};
         if (px > 20 && px < 60 && py > 20 && py < 30 && Noise(px, py) % 3 == 0) return uint8_t{0};
         return static_cast<uint8_t>(px < -240 ? 215 : 255);
     }},
};

INSTANTIATE_TEST_SUITE_P(ImageFile, PngShapes, testing::ValuesIn(PngShapeRows),
                         test_support::RowName());

// Each file names the one distance code its copies of the row above take: a row of every
// width at the edges of deflate's distance codes, and rows too wide to copy, come back.
TEST(PngCodes, EveryRowDistanceComesBack) {
    const int bases[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    std::vector<int> widths;
    for (int code = 1; code < 30; ++code) {
        widths.push_back(bases[code] - 1); // the distance width + 1 is the code's first
        widths.push_back(code < 29 ? bases[code + 1] - 2 : 32767); // and its last
    }
    widths.insert(widths.end(), {32768, 40000}); // no copies of the row above
    for (int width : widths) {
        SCOPED_TRACE(width);
        ExpectComesBack(ImageOf(width, 4, [](int x, int y) {
            return static_cast<uint8_t>(x % 7 == y ? 180 : x % 3 == 0 ? 5 : 255);
        }));
    }
}

// The codes are tuned to the plane: its blue and white take 3 bits each, where deflate's
// fixed codes take 9. A checkerboard of the two, nothing but literals, shows it.
TEST(PngCodes, BlueAndWhiteTakeAtMostFourBits) {
    TIndexedImage board = ImageOf(
        500, 500, [](int x, int y) { return static_cast<uint8_t>((x + y) % 2 ? 180 : 255); });
    std::vector<uint8_t> png = EncodePng(board);
    ExpectComesBack(board);
    size_t data = 0;
    for (const auto& [type, length] : Chunks(png))
        if (type == "IDAT") data += length;
    EXPECT_LT(data, 500u * 500 * 4 / 8) << "bytes of compressed data";
}

} // namespace
