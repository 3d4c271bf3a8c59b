// Every file polarcurve-render writes carries its inputs and proves itself: --from draws it
// again, --check compares, and a file changed by one digit or one pixel fails the check.
#include "platform/core/ImageFile.h"
#include "tests/render/RenderToolRun.h"
#include "tests/render/Respelt.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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

// One pixel of the picture changed to another colour (black, or blue where it was black),
// the file written again with its texts.
void ChangeAPixel(std::string& bytes) {
    TIndexedImage image;
    std::string error;
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    bool png = bytes.rfind("\x89PNG", 0) == 0;
    ASSERT_TRUE(png ? DecodePng(data, image, error) : DecodeBmp(data, image, error)) << error;
    const RGBQUAD& was = image.Palette[image.Pixels[1234]];
    const uint8_t black = 0, blue = 180;
    const uint8_t now = was.rgbRed == 0 && was.rgbGreen == 0 && was.rgbBlue == 0 ? blue : black;
    image.Pixels[1234] = now;
    if (png) {
        std::vector<uint8_t> encoded = EncodePng(image);
        bytes.assign(encoded.begin(), encoded.end());
    } else {
        // The BMP's rows are bottom-up and padded to 4 bytes: 500 already is.
        size_t offset = data[10] | data[11] << 8 | data[12] << 16;
        size_t row = 1234 / 500, column = 1234 % 500;
        bytes[offset + (499 - row) * 500 + column] = static_cast<char>(now);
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
    EXPECT_EQ(run.Errors, "Dělení nulou (division by zero)\nat sample 4 of 8, t = 1.5\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "t.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.svg"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.gif"));
    std::string table = ReadWholeFile(folder / "t.csv");
    EXPECT_NE(table.find("\n4,1.5,,,,,,Dělení nulou\n"), std::string::npos) << table;

    // A command that ends before sampling writes no table.
    TProgramRun early = Render(folder, {"-r", "3*sin(6*t", "--table", "u.csv"});
    EXPECT_EQ(early.ExitCode, 1);
    EXPECT_EQ(early.Errors, "Chybny vyraz (the formula is not well formed)\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "u.csv"));
}

// --- SVG and PDF from another cairo ----------------------------------------------------

TEST(RenderTool, AVectorCopySpeltByAnotherCairoChecksAndAnotherDrawingFails) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-r", "t/3", "--t2", "18.85", "-n", "400", "--x1", "-7", "--x2", "7",
                              "--y1", "-7", "--y2", "7", "-o", "f.svg", "-o", "f.pdf"})
                  .ExitCode,
              0);
    const std::string svg = ReadWholeFile(folder / "f.svg"), pdf = ReadWholeFile(folder / "f.pdf");
    struct Row {
        const char* Name;
        std::string Bytes;
        int Exit;
        const char* Said;
    };
    const Row rows[] = {
        {"respelt.svg", respelt::RespeltSvg(svg), 0, "draws the same (written by another cairo: "},
        {"packed.pdf", respelt::WithObjectStreams(pdf), 0,
         "draws the same (written by another cairo: "},
        // The stored number of segments changed: the drawing has one more point.
        {"more.svg", std::regex_replace(svg, std::regex("segments=400;"), "segments=401;"), 1,
         "draws differently: element "},
        {"more.pdf",
         respelt::WithObjectStreams(
             std::regex_replace(pdf, std::regex("segments=400;"), "segments=401;")),
         1, "draws differently: the page content differs at byte "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        std::ofstream(folder / row.Name, std::ios::binary) << row.Bytes;
        TProgramRun check = Render(folder, {"--check", row.Name});
        EXPECT_EQ(check.ExitCode, row.Exit) << check.Output << check.Errors;
        EXPECT_EQ(check.Output.rfind(row.Said, 0), 0u) << check.Output;
        EXPECT_EQ(std::count(check.Output.begin(), check.Output.end(), '\n'), 1) << check.Output;
        EXPECT_EQ(check.Errors, "");
        // The inputs come back whatever the layout.
        TProgramRun from = Render(folder, {"--from", row.Name, "-o", "from.png"});
        EXPECT_EQ(from.ExitCode, 0) << from.Errors;
    }
}

// Files that cairo 1.16 and 1.18 wrote (tests/render/data/remake.sh), each checked by the
// cairo at hand: the one that wrote it gives the same bytes, the other the same drawing.
TEST(RenderTool, VectorCopiesOfEveryCairoCheck) {
    TScratchFolder folder;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(RENDER_TEST_DATA))
        if (entry.path().extension() != ".sh") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const char* expected :
         {"rose-cairo-1.16.svg", "rose-cairo-1.16.pdf", "rose-cairo-1.18.svg",
          "rose-cairo-1.18.pdf", "rose-cairo-1.18-pdf-1.7.pdf"})
        EXPECT_TRUE(std::find(names.begin(), names.end(), expected) != names.end()) << expected;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string path = std::string(RENDER_TEST_DATA) + "/" + name;
        TProgramRun check = Render(folder, {"--check", path});
        EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
        EXPECT_TRUE(check.Output.rfind("the same ", 0) == 0 ||
                    check.Output.rfind("draws the same (written by another cairo: ", 0) == 0)
            << check.Output;
        EXPECT_EQ(check.Errors, "");
    }
}

// A libcairo.so.2 that returns nothing, says every call succeeded but writes nothing, or
// fails with no text for its status: each run ends with exit 3 and one line naming the
// library, and no file, not even an empty one.
TEST(RenderTool, ABrokenCairoIsNamedAndWritesNothing) {
    for (int kind : {0, 1, 2})
        for (const char* name : {"x.svg", "x.pdf"}) {
            SCOPED_TRACE(std::to_string(kind) + " " + name);
            TScratchFolder folder;
            std::string stub = std::string(CAIRO_STUBS) + "/cairo-stub-" + std::to_string(kind);
            ASSERT_TRUE(std::filesystem::exists(stub + "/libcairo.so.2"));
            const char* previous = std::getenv("LD_LIBRARY_PATH");
            std::string kept = previous ? previous : "";
            setenv("LD_LIBRARY_PATH", stub.c_str(), 1);
            TProgramRun run = Render(folder, {"-o", name});
            if (previous)
                setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
            else
                unsetenv("LD_LIBRARY_PATH");
            EXPECT_EQ(run.ExitCode, 3) << run.Errors;
            EXPECT_EQ(run.Errors.rfind("polarcurve-render: cairo failed: ", 0), 0u) << run.Errors;
            EXPECT_NE(run.Errors.find("(libcairo.so.2)"), std::string::npos) << run.Errors;
            EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
            EXPECT_FALSE(std::filesystem::exists(folder / name));
        }
}

} // namespace
