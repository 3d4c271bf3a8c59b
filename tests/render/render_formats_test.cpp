// Every file polarcurve-render writes carries its inputs and proves itself: --from draws it
// again, --check compares, and a file changed by one digit or one pixel fails the check.
#include "platform/core/ImageFile.h"
#include "tests/render/RenderToolRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::PrintTo;
using test_support::RowName;

struct FormatRow {
    const char* Name;
    // The options that write the file "file.EXT".
    std::vector<std::string> Write;
    std::string File;
    // Changes the file so that it no longer is what the drawing gives, and says where.
    std::function<void(std::string& bytes)> Tamper;
};

void PrintTo(const FormatRow& row, std::ostream* out) {
    *out << row.Name;
}

// The first byte after `marker`, changed to another digit.
void ChangeADigitAfter(std::string& bytes, const std::string& marker) {
    size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos) << marker;
    at = bytes.find_first_of("0123456789", at + marker.size());
    ASSERT_NE(at, std::string::npos);
    bytes[at] = bytes[at] == '7' ? '8' : '7';
}

// One pixel of the picture changed, the file written again with its texts.
void ChangeAPixel(std::string& bytes) {
    TIndexedImage image;
    std::string error;
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    bool png = bytes.rfind("\x89PNG", 0) == 0;
    ASSERT_TRUE(png ? DecodePng(data, image, error) : DecodeBmp(data, image, error)) << error;
    image.Pixels[1234] ^= 1;
    if (png) {
        std::vector<uint8_t> encoded = EncodePng(image);
        bytes.assign(encoded.begin(), encoded.end());
    } else {
        // The BMP's rows are bottom-up and padded to 4 bytes: 500 already is.
        size_t offset = data[10] | data[11] << 8 | data[12] << 16;
        size_t row = 1234 / 500, column = 1234 % 500;
        bytes[offset + (499 - row) * 500 + column] ^= 1;
    }
}

const FormatRow FormatRows[] = {
    {"Png", {"-o", "file.png"}, "file.png", ChangeAPixel},
    {"Bmp", {"-o", "file.bmp"}, "file.bmp", ChangeAPixel},
    {"Svg",
     {"-o", "file.svg"},
     "file.svg",
     [](std::string& bytes) {
         // A path painted, not one of the glyphs defined beforehand, which may go unused.
         size_t defined = bytes.find("</defs>");
         ASSERT_NE(defined, std::string::npos);
         std::string after = bytes.substr(defined);
         ChangeADigitAfter(after, " d=\"");
         bytes = bytes.substr(0, defined) + after;
     }},
    {"Pdf",
     {"-o", "file.pdf"},
     "file.pdf",
     [](std::string& bytes) { ChangeADigitAfter(bytes, "/MediaBox"); }},
    {"Table",
     {"--table", "file.csv"},
     "file.csv",
     [](std::string& bytes) { ChangeADigitAfter(bytes, "\n100,"); }},
    {"Gif",
     {"--animate", "file.gif", "--frames", "7"},
     "file.gif",
     [](std::string& bytes) {
         // A byte in the middle of the last frame's image data.
         bytes[bytes.size() - 40] ^= 0x10;
     }},
};

class Formats : public testing::TestWithParam<FormatRow> {};

TEST_P(Formats, CheckPassesFromDrawsAgainAndTamperingFails) {
    const FormatRow& row = GetParam();
    TScratchFolder folder;
    std::vector<std::string> write = {"-r", "2+sin(5*t)", "--x1", "-3.5", "-n", "300"};
    write.insert(write.end(), row.Write.begin(), row.Write.end());
    TProgramRun written = Render(folder, write);
    ASSERT_EQ(written.ExitCode, 0) << written.Errors;

    TProgramRun check = Render(folder, {"--check", row.File});
    EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
    EXPECT_EQ(check.Errors, "");

    // The inputs come back: the same options given again write the same PNG.
    TProgramRun from = Render(folder, {"--from", row.File, "-o", "from.png"});
    ASSERT_EQ(from.ExitCode, 0) << from.Errors;
    ASSERT_EQ(Render(folder, {"-r", "2+sin(5*t)", "--x1", "-3.5", "-n", "300", "-o", "direct.png"})
                  .ExitCode,
              0);
    EXPECT_TRUE(ReadWholeFile(folder / "from.png") == ReadWholeFile(folder / "direct.png"));

    std::string bytes = ReadWholeFile(folder / row.File);
    row.Tamper(bytes);
    std::ofstream(folder / ("tampered-" + row.File), std::ios::binary) << bytes;
    TProgramRun tampered = Render(folder, {"--check", "tampered-" + row.File});
    EXPECT_EQ(tampered.ExitCode, 1) << tampered.Output << tampered.Errors;
    EXPECT_NE(tampered.Output.find("differ"), std::string::npos) << tampered.Output;
}

INSTANTIATE_TEST_SUITE_P(RenderTool, Formats, testing::ValuesIn(FormatRows), RowName());

TEST(RenderTool, SeveralOutputsDrawOnceAndAgreeWithSingleRuns) {
    TScratchFolder folder;
    TProgramRun all = Render(folder, {"-r", "t/2", "--t2", "12", "-o", "a.png", "-o", "a.svg",
                                      "--table", "a.csv", "--animate", "a.gif", "-o", "a.bmp"});
    ASSERT_EQ(all.ExitCode, 0) << all.Errors;
    for (const std::vector<std::string>& single : {std::vector<std::string>{"-o", "b.png"},
                                                   {"-o", "b.svg"},
                                                   {"--table", "b.csv"},
                                                   {"--animate", "b.gif"},
                                                   {"-o", "b.bmp"}}) {
        std::vector<std::string> arguments = {"-r", "t/2", "--t2", "12"};
        arguments.insert(arguments.end(), single.begin(), single.end());
        ASSERT_EQ(Render(folder, arguments).ExitCode, 0);
        std::string name = single[1];
        EXPECT_TRUE(ReadWholeFile(folder / name) == ReadWholeFile(folder / ("a" + name.substr(1))))
            << name;
    }
}

TEST(RenderTool, ATableIsWrittenWhenTheFormulaFailsButNoPicture) {
    TScratchFolder folder;
    TProgramRun run = Render(folder, {"-r", "1/(t-1.5)", "--t2", "3", "-n", "6", "--table", "t.csv",
                                      "-o", "t.svg", "--animate", "t.gif"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Errors, "Dělení nulou\nat sample 4 of 8, t = 1.5\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "t.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.svg"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.gif"));
    std::string table = ReadWholeFile(folder / "t.csv");
    EXPECT_NE(table.find("\n4,1.5,,,,,,Dělení nulou\n"), std::string::npos) << table;

    // A command that ends before sampling writes no table.
    TProgramRun early = Render(folder, {"-r", "3*sin(6*t", "--table", "u.csv"});
    EXPECT_EQ(early.ExitCode, 1);
    EXPECT_EQ(early.Errors, "Chybny vyraz\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "u.csv"));
}

} // namespace
