// polarcurve-render run as a program, with no display: what it writes, what it says and how
// it ends, for drawings that succeed, formulas and inputs that fail, and bad command lines.
#include "plane/Draw2D.h"
#include "platform/core/ImageFile.h"
#include "tests/render/RenderToolRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::PrintTo;
using test_support::RowName;

// A decode failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns
// a value. The test then goes on with whatever the decoder left in the image, so callers that
// index into the pixels first assert the size they expect.
TIndexedImage ReadPng(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    TIndexedImage image;
    std::string error;
    EXPECT_TRUE(DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), image, error)) << error;
    return image;
}

std::string TextOf(const TIndexedImage& image, const std::string& keyword) {
    for (const auto& [key, value] : image.Texts)
        if (key == keyword) return value;
    return "<none>";
}

// True for a folder as well as for a file, so a test that cares which of the two is there has to
// ask separately.
bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// --- Outcomes: exit code, what the standard error says, whether a picture is written ----

struct OutcomeRow {
    const char* Name;
    std::vector<std::string> Arguments;
    // In these rows 0 means drawn, 1 a formula or an input that faulted, and 2 a command line that
    // was refused. Failures to read or write a file end with 3 and have tests of their own below.
    int ExitCode;
    // The standard error exactly, or for usage errors its start.
    std::string Errors;
    // Kept apart from the exit code because the two do not always agree: with --keep the run ends
    // with 1 and the picture is written all the same.
    bool Written;
};

// Googletest finds this overload through the row's namespace and shows the row's name in a
// failure, where it would otherwise fall back on a dump of the struct's bytes.
void PrintTo(const OutcomeRow& row, std::ostream* out) {
    *out << row.Name;
}

class Outcomes : public testing::TestWithParam<OutcomeRow> {};

// Rows list only the words that matter to them, and the output is added here for all of them. The
// row CheckBesideAnOutput depends on that: its --check is refused only because "-o out.png"
// follows it.
TEST_P(Outcomes, ExitCodeMessageAndFile) {
    const OutcomeRow& row = GetParam();
    TScratchFolder folder;
    std::vector<std::string> arguments = row.Arguments;
    arguments.insert(arguments.end(), {"-o", "out.png"});
    TProgramRun run = Render(folder, arguments);
    EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Errors;
    // A usage error may go on after the part a row gives, so only its start is compared; rfind
    // from position 0 can match nowhere else. For the other exit codes the whole text must be
    // equal, so a successful row with empty Errors also proves that no note was printed.
    if (row.ExitCode == 2)
        EXPECT_EQ(run.Errors.rfind(row.Errors, 0), 0u) << run.Errors;
    else
        EXPECT_EQ(run.Errors, row.Errors);
    EXPECT_EQ(Exists(folder / "out.png"), row.Written);
}

// Sample numbers count from 1. In MessageAtALaterSample t goes from 0 in steps of 3/6 = 0.5, so
// 1.5 is the fourth sample, and 6 segments are announced as 8 samples just as the default 500 are
// as 502. In LenientReadingNotedOncePerOption the note on --y1 comes before the one on --t2 though
// the options were given the other way round, so notes do not follow the command line's order; the
// plain "-4" of --x1 gets no note.
const OutcomeRow OutcomeRows[] = {
    {"Defaults", {}, 0, "", true},
    {"FormulaMessageSaysWhere",
     {"-r", "ln(t)"},
     1,
     "Nepřípustný argument logaritmu (the logarithm of a number that is not positive)\nat sample 1 "
     "of 502, t = 0\n",
     false},
    {"MessageAtALaterSample",
     {"-r", "1/(t-1.5)", "--t2", "3", "-n", "6"},
     1,
     "Dělení nulou (division by zero)\nat sample 4 of 8, t = 1.5\n",
     false},
    {"CompileErrorHasNoSample",
     {"-r", "3*sin(6*t"},
     1,
     "Chybny vyraz (the formula is not well formed)\n",
     false},
    {"FaultAsTheErrorBoxShowsIt",
     {"--x1", "-4 "},
     1,
     "polarcurve-render: --x1 '-4 ' is read as 4\nFloating point division by zero.\nx1 must be "
     "less "
     "than x2\n",
     false},
    {"OverflowingEdit", {"--y2", "1e400"}, 1, "Floating point overflow.\n", false},
    // A box that names no input gets a line saying which input caused it.
    {"ReversedWindowSaysWhy",
     {"--x1", "4", "--x2", "-4"},
     1,
     "Floating point division by zero.\nx1 must be less than x2\n",
     false},
    {"NoSegmentsSaysWhy",
     {"-n", "0"},
     1,
     "Floating point division by zero.\nthe number of segments must not be 0\n",
     false},
    {"NoSegmentsAndNoRangeSaysWhy",
     {"-n", "0", "--t1", "1", "--t2", "1"},
     1,
     "Invalid floating point operation.\nthe number of segments must not be 0\n",
     false},
    {"NegativeSegmentsSayWhy",
     {"-n", "-5"},
     1,
     "Příliš mnoho bodů (nejvýše 801) (too many points, at most 801)\nthe number of segments "
     "must be positive\n",
     false},
    {"EmptyRangeOfTSaysWhy",
     {"--t1", "1", "--t2", "1"},
     1,
     "Příliš mnoho bodů (nejvýše 801) (too many points, at most 801)\nt1 equals t2: t never "
     "moves\n",
     false},
    // Drawn as the window draws it, with a word on why the picture is one point.
    {"ReversedRangeOfTDrawsOnePointAndSaysSo",
     {"--t1", "6.28", "--t2", "0"},
     0,
     "polarcurve-render: t1 is greater than t2: only the point at t1 is drawn\n",
     true},
    {"TooManyPoints",
     {"-n", "801"},
     1,
     "Příliš mnoho bodů (nejvýše 801) (too many points, at most 801)\n",
     false},
    {"KeepWritesThePlaneAnyway",
     {"-r", "ln(t)", "--keep"},
     1,
     "Nepřípustný argument logaritmu (the logarithm of a number that is not positive)\nat sample 1 "
     "of 502, t = 0\n",
     true},
    {"UnknownOption",
     {"--colour", "red"},
     2,
     "polarcurve-render: unknown option '--colour'",
     false},
    {"ScaleTooLarge", {"--scale", "9"}, 2, "polarcurve-render: --scale takes", false},
    {"ScaleNotANumber", {"--scale", "2x"}, 2, "polarcurve-render: --scale takes", false},
    {"StrayArgument", {"extra"}, 2, "polarcurve-render: unexpected argument 'extra'", false},
    {"LongOptionWithOneDash",
     {"-x1", "5"},
     2,
     "polarcurve-render: unknown option '-x' in '-x1'; did you mean --x1?",
     false},
    {"UnknownLetterInACluster",
     {"-Zo", "x.png"},
     2,
     "polarcurve-render: unknown option '-Z'\n",
     false},
    {"AmbiguousPrefix",
     {"--x", "1"},
     2,
     "polarcurve-render: option '--x' is ambiguous: --x1, --x2\n",
     false},
    {"UniquePrefix", {"--form", "t"}, 0, "", true},
    {"EmptyFrom", {"--from", ""}, 2, "polarcurve-render: --from needs a file name", false},
    {"EmptyCheck", {"--check", ""}, 2, "polarcurve-render: --check needs a file name", false},
    {"CheckBesideAnOutput",
     {"--check", "a.png"},
     2,
     "polarcurve-render: --check compares and writes nothing",
     false},
    {"LenientReadingNotedOncePerOption",
     {"--t2", "2*pi", "--x1", "-4", "--y1", "-4 "},
     1,
     "polarcurve-render: --y1 '-4 ' is read as 4\npolarcurve-render: --t2 '2*pi' is read as "
     "2\nFloating point division by zero.\ny1 must be less than y2\n",
     false},
    {"LenientReadingDrawsAsTheWindowDoes",
     {"--t2", "6.28x", "-n", "6,5"},
     0,
     "polarcurve-render: --t2 '6.28x' is read as 628\npolarcurve-render: --segments '6,5' is "
     "read as 6\n",
     true},
    {"StrictRefusesALenientReading",
     {"--t2", "2*pi", "--strict"},
     2,
     "polarcurve-render: --t2 '2*pi' is read as 2 (--strict)",
     false},
    {"AxesBackOnAfterNoAxes", {"--no-axes", "--axes"}, 0, "", true},
};

// Googletest refuses two parameters of one name in a suite, and names with anything but letters,
// digits and underscores. Every Name above keeps to this, and a new row has to as well.
INSTANTIATE_TEST_SUITE_P(RenderTool, Outcomes, testing::ValuesIn(OutcomeRows), RowName());

// These cases cannot be rows of the table above, because that test adds an output of its own to
// each command line.
TEST(RenderTool, UsageErrorsWithoutAnOutputFile) {
    TScratchFolder folder;
    TProgramRun missing = Render(folder, {"-r", "t"});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_NE(missing.Errors.find("no output"), std::string::npos) << missing.Errors;
    EXPECT_NE(missing.Errors.find("--help"), std::string::npos) << missing.Errors;

    // An extension the program does not write counts as a mistake in the command line, hence 2 and
    // not the 3 of a file that could not be written.
    TProgramRun extension = Render(folder, {"-o", "picture.gif"});
    EXPECT_EQ(extension.ExitCode, 2);
    EXPECT_FALSE(Exists(folder / "picture.gif"));
}

// Help needs no output file and ends with 0. Each text is looked for anywhere in the output, so
// neither the order nor which default stands beside which option is checked, and a new option is
// covered only once it is added to this list.
TEST(RenderTool, HelpListsEveryOptionWithItsDefault) {
    TScratchFolder folder;
    TProgramRun help = Render(folder, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* text : {"--formula",  "3*sin(6*t)", "--x1",
                             "--x2",       "--y1",       "--y2",
                             "--t1",       "--t2",       "6.28",
                             "--segments", "500",        "--axes",
                             "--no-axes",  "--keep",     "--strict",
                             "--scale",    "--from",     "--check",
                             "--output",   "--table",    "--animate",
                             "--frames",   "--seconds",  "--batch",
                             "--jobs",     "--version",  "At most 801 points",
                             "--columns",  "--decimals", "--every",
                             "--angles",   "--measure",  "past t2"})
        EXPECT_NE(help.Output.find(text), std::string::npos) << text;
}

// --- Files: a failed run leaves what was there -----------------------------------------

TEST(RenderTool, FailedRunLeavesTheExistingFileIntact) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-o", "out.png"}).ExitCode, 0);
    std::string before = ReadWholeFile(folder / "out.png");
    // ln(t) already fails at the first sample, t = 0. Without --keep, the picture from the
    // successful run must then survive byte for byte.
    EXPECT_EQ(Render(folder, {"-r", "ln(t)", "-o", "out.png"}).ExitCode, 1);
    EXPECT_EQ(ReadWholeFile(folder / "out.png"), before);
    // No temporary file is left beside it either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(RenderTool, UnwritablePathNamesTheFileAndTheReason) {
    TScratchFolder folder;
    // The missing parent folder must not be created on the way: the count at the end of this test
    // would then find a second entry.
    TProgramRun noFolder = Render(folder, {"-o", "missing/out.png"});
    EXPECT_EQ(noFolder.ExitCode, 3);
    // The path is reported as it was given, relative to the folder the program runs in, followed
    // by the system's own words for the error.
    EXPECT_EQ(noFolder.Errors,
              "polarcurve-render: cannot write missing/out.png: No such file or directory\n");

    // A folder in the way: the picture cannot replace it, and nothing is left behind.
    std::filesystem::create_directory(folder / "taken.png");
    TProgramRun folderInTheWay = Render(folder, {"-o", "taken.png"});
    EXPECT_EQ(folderInTheWay.ExitCode, 3);
    EXPECT_NE(folderInTheWay.Errors.find("cannot write taken.png: "), std::string::npos)
        << folderInTheWay.Errors;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.png"));
    // The one entry allowed is taken.png itself, so this covers leftovers of both runs above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// --- What the picture holds -------------------------------------------------------------

TEST(RenderTool, PngHoldsThePlanesColourTableIndicesAndInputs) {
    TScratchFolder folder;
    // The trailing space in "-4 " is deliberate: the drawing has to use the value it is read as,
    // while the file has to store the text as typed.
    ASSERT_EQ(Render(folder, {"-r", "5", "--x1", "-4 ", "--x2", "6", "--no-axes", "-o", "out.png"})
                  .ExitCode,
              0);
    TIndexedImage image = ReadPng(folder / "out.png");
    ASSERT_EQ(image.Width, 500);
    ASSERT_EQ(image.Height, 500);
    TColorTable table = PlaneColorTable();
    // All 256 entries are compared, including those no pixel of this picture uses, against the
    // table the plane itself supplies.
    for (int index = 0; index < 256; ++index) {
        EXPECT_EQ(image.Palette[index].rgbRed, table[index].rgbRed) << index;
        EXPECT_EQ(image.Palette[index].rgbGreen, table[index].rgbGreen) << index;
        EXPECT_EQ(image.Palette[index].rgbBlue, table[index].rgbBlue) << index;
    }
    // A circle of radius 5 in the window 4..6 x -4..4 (x1 reads "-4 " as 4): only blue and
    // white, the axes off.
    int blue = 0;
    // ASSERT stops at the first pixel of another colour instead of reporting up to 250000 of them.
    // The braces turn the index into an int, since a uint8_t would be printed as a character.
    for (uint8_t index : image.Pixels) {
        ASSERT_TRUE(index == IndexWhite || index == IndexBlue) << int{index};
        blue += index == IndexBlue;
    }
    // An entirely white picture would pass the loop above. The circle does cross this window: it
    // runs through (5, 0) and leaves at x = 4, where y is 3 or -3.
    EXPECT_GT(blue, 0);
    EXPECT_EQ(TextOf(image, "polarcurve.formula"), "5");
    EXPECT_EQ(TextOf(image, "polarcurve.x1"), "-4 ");
    EXPECT_EQ(TextOf(image, "polarcurve.x2"), "6");
    // The number of segments was not given on the command line, so this shows that defaults are
    // stored too and a file does not depend on what they are later.
    EXPECT_EQ(TextOf(image, "polarcurve.segments"), "500");
    EXPECT_EQ(TextOf(image, "polarcurve.axes"), "off");
    // Only the start is compared, so the test does not depend on what follows the program's name.
    EXPECT_EQ(TextOf(image, "Software").rfind("polarcurve-render ", 0), 0u);
}

// The BMP is compared by its decoded pixels, the standard output byte for byte with the PNG file.
// Nothing stored in a PNG may therefore depend on the name it is written to.
TEST(RenderTool, BmpAndStandardOutputCarryTheSamePixels) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-o", "out.png"}).ExitCode, 0);
    ASSERT_EQ(Render(folder, {"-o", "out.bmp"}).ExitCode, 0);
    TProgramRun piped = Render(folder, {"-o", "-"});
    ASSERT_EQ(piped.ExitCode, 0) << piped.Errors;

    TIndexedImage png = ReadPng(folder / "out.png");
    std::string bmpBytes = ReadWholeFile(folder / "out.bmp");
    TIndexedImage bmp;
    std::string error;
    ASSERT_TRUE(DecodeBmp(std::vector<uint8_t>(bmpBytes.begin(), bmpBytes.end()), bmp, error))
        << error;
    EXPECT_EQ(bmp.Pixels, png.Pixels);
    EXPECT_EQ(piped.Output, ReadWholeFile(folder / "out.png"));
}

TEST(RenderTool, ScaleEnlargesEveryPixelEvenly) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-o", "one.png"}).ExitCode, 0);
    ASSERT_EQ(Render(folder, {"--scale", "3", "-o", "three.png"}).ExitCode, 0);
    TIndexedImage one = ReadPng(folder / "one.png"), three = ReadPng(folder / "three.png");
    ASSERT_EQ(three.Width, 1500);
    ASSERT_EQ(three.Height, 1500);
    // Integer division maps each enlarged pixel to its source: row 4, column 1499 comes from row
    // 4/3 = 1, column 1499/3 = 499, which is index 1 * 500 + 499 = 999. The size checks above keep
    // these indices inside the enlarged picture.
    for (int row = 0; row < 1500; ++row)
        for (int column = 0; column < 1500; ++column)
            ASSERT_EQ(three.Pixels[row * 1500 + column], one.Pixels[row / 3 * 500 + column / 3])
                << row << ", " << column;
}

// --- Pictures that prove themselves -----------------------------------------------------

TEST(RenderTool, FromTakesTheInputsAndOptionsGivenOverrideThem) {
    TScratchFolder folder;
    ASSERT_EQ(
        Render(folder, {"-r", "1+t/5", "--t2", "12", "--no-axes", "-o", "first.png"}).ExitCode, 0);
    ASSERT_EQ(Render(folder, {"--from", "first.png", "-o", "again.png"}).ExitCode, 0);
    EXPECT_EQ(ReadPng(folder / "again.png").Pixels, ReadPng(folder / "first.png").Pixels);

    // Only the number of segments is overridden; formula, range and axes must still come from the
    // file.
    ASSERT_EQ(Render(folder, {"--from", "first.png", "-n", "50", "-o", "fewer.png"}).ExitCode, 0);
    TIndexedImage fewer = ReadPng(folder / "fewer.png");
    EXPECT_EQ(TextOf(fewer, "polarcurve.formula"), "1+t/5");
    EXPECT_EQ(TextOf(fewer, "polarcurve.t2"), "12");
    EXPECT_EQ(TextOf(fewer, "polarcurve.segments"), "50");
    EXPECT_EQ(TextOf(fewer, "polarcurve.axes"), "off");
    // The texts alone could be right while the curve was still drawn with the stored count. Steps
    // of 12/50 = 0.24 in t instead of 0.024 give a visibly coarser spiral.
    EXPECT_NE(fewer.Pixels, ReadPng(folder / "first.png").Pixels);
}

TEST(RenderTool, CheckCountsDifferingPixels) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-r", "3*cos(2*t)", "--scale", "2", "-o", "rose.png"}).ExitCode, 0);
    TProgramRun equal = Render(folder, {"--check", "rose.png"});
    EXPECT_EQ(equal.ExitCode, 0) << equal.Errors;
    EXPECT_EQ(equal.Output, "0 pixels differ\n");

    TIndexedImage changed = ReadPng(folder / "rose.png");
    // At scale 2 the picture is 1000 pixels wide, so this is row 123, column 456. The choice of
    // colour guarantees a change whatever was there. The count expected below is 1 and not 4:
    // pixels are compared at the enlarged size, not per pixel of the plane.
    changed.Pixels[123456] = changed.Pixels[123456] == IndexBlue ? IndexWhite : IndexBlue;
    // The decoded image still carries its texts and they are encoded again with it; --check needs
    // them to draw the picture to compare with.
    std::vector<uint8_t> bytes = EncodePng(changed);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program is started to read it.
    std::ofstream(folder / "changed.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    TProgramRun differ = Render(folder, {"--check", "changed.png"});
    EXPECT_EQ(differ.ExitCode, 1);
    EXPECT_EQ(differ.Output, "1 pixel differs\n");
}

// Files made before the numerics had a version: their stored inputs have no
// polarcurve.numerics, and their values came from the C library's functions. Simulated by
// taking the keyword out of a fresh file and, for a difference, moving one value by a last
// place.
TEST(RenderTool, CheckSaysAFileWasMadeWithTheCLibrary) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-r", "3*sin(6*t)", "--table", "new.csv", "-o", "new.png"}).ExitCode,
              0);
    const std::string table = ReadWholeFile(folder / "new.csv");
    const std::string keyword = "polarcurve.numerics=cr1;";
    // The lambda below erases from where the keyword is found, and std::string::erase throws when
    // given npos. Stopping here shows the table instead.
    ASSERT_NE(table.find(keyword), std::string::npos) << table;
    // The text is taken by value, here and in the next lambda, so the original table stays whole
    // for the other variants made from it.
    auto without = [&](std::string text) { return text.erase(text.find(keyword), keyword.size()); };
    // Row 10's radius, one place up.
    auto nudged = [](std::string text) {
        size_t row = text.find("\n10,");
        // The columns are i,t,r. Four characters past the line break, after "\n10,", stands t; the
        // comma that ends it is the one before r, and the next comma ends r.
        size_t start = text.find(',', row + 4) + 1, end = text.find(',', start);
        double value = std::stod(text.substr(start, end - start));
        char shown[32];
        // Without a precision, to_chars writes the shortest digits that read back as the same
        // double, so the new text is exactly one representable value away. Such text is at most 24
        // characters long and fits the buffer.
        auto stop = std::to_chars(shown, shown + sizeof shown, std::nextafter(value, 1e300)).ptr;
        return text.replace(start, end - start, std::string(shown, stop));
    };
    std::string unknown = table;
    // The replacement has the same length, so the version is the only thing that differs from the
    // table the program wrote.
    unknown.replace(unknown.find("=cr1;"), 5, "=cr9;");
    TIndexedImage picture = ReadPng(folder / "new.png");
    std::erase_if(picture.Texts,
                  [](const auto& text) { return text.first == "polarcurve.numerics"; });
    // Exactly one text must have gone. Had the keyword not been there, the "old" picture would be
    // an ordinary new one and the cases below would prove nothing.
    ASSERT_EQ(picture.Texts.size(), ReadPng(folder / "new.png").Texts.size() - 1);
    TIndexedImage changed = picture;
    changed.Pixels[200 * 500 + 250] =
        changed.Pixels[200 * 500 + 250] == IndexBlue ? IndexWhite : IndexBlue;
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    auto writePicture = [&](const char* name, const TIndexedImage& image) {
        const std::vector<uint8_t> bytes = EncodePng(image);
        write(name, std::string(bytes.begin(), bytes.end()));
    };
    write("old.csv", without(table));
    write("old-nudged.csv", nudged(without(table)));
    write("new-nudged.csv", nudged(table));
    write("unknown.csv", unknown);
    writePicture("old.png", picture);
    writePicture("old-changed.png", changed);

    // An empty Output means the standard output is not compared in the loop; new-nudged.csv has
    // its own check after it. The old files hold values this program has just computed, so without
    // a nudge they compare as the same, while a single last place is already enough for exit code
    // 1.
    const struct {
        const char* File;
        int ExitCode;
        std::string Output, ErrorsStart;
    } cases[] = {
        {"old.csv", 0, "the same values (made with the C library's functions)\n", ""},
        {"old-nudged.csv", 1,
         "made with the C library's functions: 1 value differs in the last place\n", ""},
        {"new-nudged.csv", 1, "", ""},
        {"unknown.csv", 3, "",
         "polarcurve-render: cannot read unknown.csv: polarcurve.numerics 'cr9' is not a "
         "version of the numerics this program knows (cr1)"},
        {"old.png", 0, "0 pixels differ\n", ""},
        {"old-changed.png", 1, "made with the C library's functions: 1 pixel differs\n", ""},
    };
    for (const auto& c : cases) {
        TProgramRun run = Render(folder, {"--check", c.File});
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.File << ": " << run.Errors;
        if (!c.Output.empty()) {
            EXPECT_EQ(run.Output, c.Output) << c.File;
        }
        // An empty ErrorsStart matches any text, so the standard error is really checked only for
        // unknown.csv.
        EXPECT_EQ(run.Errors.rfind(c.ErrorsStart, 0), 0u) << c.File << ": " << run.Errors;
    }
    // A file with the version that differs is told as before, with no word of the C library.
    TProgramRun fresh = Render(folder, {"--check", "new-nudged.csv"});
    EXPECT_EQ(fresh.Output.rfind("differs at byte ", 0), 0u) << fresh.Output;
    // --from refuses the unknown version too.
    EXPECT_EQ(Render(folder, {"--from", "unknown.csv", "-o", "x.png"}).ExitCode, 3);
}

// Two kinds of refusal, both with 3: bytes that are no picture at all, and a sound PNG that lacks
// the stored inputs.
TEST(RenderTool, PicturesItDidNotWriteAreRefused) {
    TScratchFolder folder;
    std::ofstream(folder / "garbage.png") << "not a picture";
    TProgramRun garbage = Render(folder, {"--check", "garbage.png"});
    EXPECT_EQ(garbage.ExitCode, 3);
    EXPECT_EQ(garbage.Errors.rfind("polarcurve-render: cannot read garbage.png: ", 0), 0u)
        << garbage.Errors;

    // Its Texts are left empty, so the file decodes well and is refused only for the missing
    // keyword, which the message has to name.
    TIndexedImage plain;
    plain.Width = plain.Height = 2;
    plain.Pixels = {0, 1, 2, 3};
    std::vector<uint8_t> bytes = EncodePng(plain);
    std::ofstream(folder / "plain.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    TProgramRun foreign = Render(folder, {"--from", "plain.png", "-o", "out.png"});
    EXPECT_EQ(foreign.ExitCode, 3);
    EXPECT_NE(foreign.Errors.find("polarcurve.formula"), std::string::npos) << foreign.Errors;
    // The refusal has to come before anything is written.
    EXPECT_FALSE(Exists(folder / "out.png"));
}

} // namespace
