// --figure: a figure to hand out, written as PNG, SVG and PDF, each file carrying the options
// that shaped it so that --from draws it again and --check compares.
#include "tests/render/RenderToolRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::PrintTo;
using test_support::RowName;

// Runs the render tool as a separate program in a fresh scratch folder for each case, then judges
// it by exit code, by the text on its two output streams and by the files it leaves. Tables of
// rows drive the parameterised tests: one set of figures must survive a round trip through its own
// files, one set of command lines must be refused. The Tamper helpers alter a file's drawing while
// leaving its stored options readable, so --check has to find a difference and not a broken file.
// The later tests cover precedence of options, batches, help, a broken cairo, edited stored
// options and the pixel limit. Exit codes carry the meaning throughout: 1 for a difference, 2 for
// a bad command line, 3 for an unreadable file or a failed cairo.
struct FigureRow {
    const char* Name;
    // Put after the output options in one command line, so a row must not name outputs itself.
    std::vector<std::string> Options;
    // A curve with stretches where r is undefined: one note for it on stderr.
    int Notes = 0;
};

// Order matters within a row: an option before the first -r goes to every curve, one after an -r
// to that curve. In CardioidAndCircleWithLegend, --segments 400 is shared, while vermillion and
// the dash belong to the circle alone. LemniscateWithGaps expects a note because cos(2*t) falls
// below 0, as at t = pi/2, where the root does not exist.
const FigureRow FigureRows[] = {
    {"RoseInPi", {"-r", "2*cos(3*t)", "--grid", "polar", "--angles", "pi"}},
    {"LemniscateWithGaps", {"-r", "sqrt(cos(2*t))", "--title", "Lemniscate"}, 1},
    {"CardioidAndCircleWithLegend",
     {"--segments", "400", "-r", "1+cos(t)", "--label", "cardioid", "-r", "1", "--label", "circle",
      "--colour", "vermillion", "--dash", "dash", "--size", "16x10cm"}},
    {"SpiralInDegrees", {"-r", "t/2", "--t2", "4*pi", "--angles", "degrees", "--dpi", "150"}},
    {"DarkTheme", {"--theme", "dark", "-r", "3*sin(6*t)", "--line-width", "1.5"}},
    {"TransparentWithNegativeRDashed",
     {"--theme", "transparent", "-r", "cos(2*t)", "--negative-r", "dashed", "--dpi", "96"}},
    {"CartesianOverATinyWindow",
     {"--grid", "cartesian", "-r", "t", "--t2", "pi/2", "--x1", "-1e-4", "--x2", "1e-4", "--y1",
      "-1e-4", "--y2", "1e-4", "--size", "8cm"}},
};

// Takes the first list by value and extends that copy, so the caller's list is left as it was. The
// second list's words come last, which matters to options that depend on their place.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The search starts again one character past each match, so overlapping matches count: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Reads the four bytes from `at` with the highest first, the order PNG uses: 00 00 01 2C gives
// 300. The caller makes sure that four bytes are there.
uint32_t BigEndian(const std::string& bytes, size_t at) {
    // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended where char is
    // signed, which would set all the higher bits of the result.
    auto byte = [&](size_t k) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// One byte of the pixels changed in a PNG that stays sound: its IDAT inflated, changed in the
// middle row, deflated and its CRC made right.
void ChangeAPixel(std::string& png) {
    // The chunks begin after the 8-byte signature. Each has a length, a type, its data and a CRC,
    // so the next one is 12 bytes plus the data's length further on.
    size_t at = 8;
    while (at + 12 <= png.size() && png.compare(at + 4, 4, "IDAT") != 0)
        at += 12 + BigEndian(png, at);
    // A failed ASSERT leaves only this helper. The caller goes on with the bytes unchanged, and
    // its check for a difference then fails too.
    ASSERT_LT(at + 12, png.size()) << "no IDAT";
    const uint32_t length = BigEndian(png, at);
    // IHDR is the first chunk, so its data starts at 8 + 8 = 16: four bytes of width, then four of
    // height.
    const uint32_t width = BigEndian(png, 16), height = BigEndian(png, 20);
    // Four bytes a pixel and one filter byte ahead of each row. A picture 4 wide and 2 high takes
    // (16 + 1) * 2 = 34 bytes.
    std::string pixels((4 * width + 1) * height, '\0');
    uLongf size = pixels.size();
    // `size` goes in as the room available and comes back as the bytes written. The whole zlib
    // stream must lie in this one IDAT chunk, or the result is not Z_OK.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(pixels.data()), &size,
                         reinterpret_cast<const Bytef*>(png.data() + at + 8), length),
              Z_OK);
    // Skips the rows above and this row's filter byte to reach the first channel of the middle
    // pixel: for 4 by 2, 17 * 1 + 1 + 8 = 26. Flipping a bit always changes the value, and sparing
    // the filter byte keeps the row decodable.
    pixels[(4 * width + 1) * (height / 2) + 1 + 4 * (width / 2)] ^= 0x40;
    // compressBound gives the most that compress can need. The real length comes back in
    // packedSize, and the string is cut to it afterwards, so no padding ends up in the chunk.
    uLongf packedSize = compressBound(pixels.size());
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef*>(pixels.data()), pixels.size()),
              Z_OK);
    packed.resize(packedSize);
    std::string chunk = "IDAT" + packed;
    // A PNG chunk's CRC covers the type and the data but not the length, so it is taken before the
    // length is put in front.
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size());
    std::string out;
    for (uint32_t value : {static_cast<uint32_t>(packed.size())})
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>(value >> shift);
    out += chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(crc >> shift);
    // The old chunk is dropped by its old length plus 12. The new data may deflate to another
    // size, so the chunks after it can move.
    png = png.substr(0, at) + out + png.substr(at + 12 + length);
}

// A digit of the first curve's path.
void ChangeAPathDigit(std::string& svg) {
    size_t at = svg.find("<path d=\"M");
    ASSERT_NE(at, std::string::npos);
    // The text searched for is 10 characters long, so the search begins two characters after the
    // M. A 7 becomes 8 and any other digit becomes 7: the digit always changes and the file keeps
    // its length.
    at = svg.find_first_of("0123456789", at + 12);
    svg[at] = svg[at] == '7' ? '8' : '7';
}

// A byte inside the page's content stream, which holds the drawing.
void ChangeTheContent(std::string& pdf) {
    size_t at = pdf.find("stream\n");
    ASSERT_NE(at, std::string::npos);
    // "stream\n" is 7 characters, so this is the byte at offset 20 of the first stream in the
    // file. Flipping its lowest bit keeps the length, so byte offsets elsewhere in the PDF still
    // hold.
    pdf[at + 7 + 20] ^= 0x01;
}

// A digit of the first curve's coordinates.
void ChangeACoordinate(std::string& tex) {
    size_t at = tex.find("coordinates {\n  (");
    ASSERT_NE(at, std::string::npos);
    // The opening text is 17 characters, so the search begins three characters into the first
    // pair. Zeros are passed over.
    at = tex.find_first_of("123456789", at + 20);
    tex[at] = tex[at] == '7' ? '8' : '7';
}

// Tamper edits the file's bytes in place. It must change what is drawn and leave the stored
// options alone, since the test expects exit 1 and not the 3 of a file that cannot be read.
struct FileKind {
    const char* Extension;
    void (*Tamper)(std::string&);
};
const FileKind FileKinds[] = {{"png", ChangeAPixel},
                              {"svg", ChangeAPathDigit},
                              {"pdf", ChangeTheContent},
                              {"tex", ChangeACoordinate}};

class Figures : public testing::TestWithParam<FigureRow> {};

TEST_P(Figures, EachFileChecksRedrawsFromItselfAndFailsWhenChanged) {
    const FigureRow& row = GetParam();
    TScratchFolder folder;
    // One run writes all four figures and the table, so every later step works on files that came
    // from the same options.
    TProgramRun written = Render(folder, Joined({"--figure", "-o", "f.png", "-o", "f.svg", "-o",
                                                 "f.pdf", "-o", "f.tex", "--table", "f.csv"},
                                                row.Options));
    ASSERT_EQ(written.ExitCode, 0) << written.Errors;
    // The note is counted over the whole run: one for the curve, not one for each of the five
    // files written.
    EXPECT_EQ(Count(written.Errors, "r is undefined"), static_cast<size_t>(row.Notes))
        << written.Errors;
    const std::string table = ReadWholeFile(folder / "f.csv");
    // The leading newline means the header is not the file's first line, and the first row after
    // it must be sample 0 of curve 1.
    EXPECT_NE(table.find("\ncurve,i,t,r,x,y,status\n1,0,"), std::string::npos);

    for (const FileKind& kind : FileKinds) {
        const std::string file = std::string("f.") + kind.Extension;
        SCOPED_TRACE(file);
        TProgramRun check = Render(folder, {"--check", file});
        EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
        // Either wording counts as a match; rfind with position 0 asks whether the output starts
        // with the text.
        EXPECT_TRUE(check.Output == "0 pixels differ\n" || check.Output.rfind("the same ", 0) == 0)
            << check.Output;

        const std::string again = std::string("again.") + kind.Extension;
        TProgramRun from = Render(folder, {"--from", file, "-o", again});
        ASSERT_EQ(from.ExitCode, 0) << from.Errors;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole files, some of
        // them binary.
        EXPECT_TRUE(ReadWholeFile(folder / again) == ReadWholeFile(folder / file));

        std::string bytes = ReadWholeFile(folder / file);
        kind.Tamper(bytes);
        const std::string tampered = std::string("tampered.") + kind.Extension;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the next run reads them.
        std::ofstream(folder / tampered, std::ios::binary) << bytes;
        TProgramRun changed = Render(folder, {"--check", tampered});
        EXPECT_EQ(changed.ExitCode, 1) << changed.Output << changed.Errors;
        EXPECT_NE(changed.Output.find("differ"), std::string::npos) << changed.Output;
    }
    TProgramRun tableCheck = Render(folder, {"--check", "f.csv"});
    EXPECT_EQ(tableCheck.ExitCode, 0) << tableCheck.Output << tableCheck.Errors;
}

INSTANTIATE_TEST_SUITE_P(RenderTool, Figures, testing::ValuesIn(FigureRows), RowName());

struct UsageRow {
    const char* Name;
    std::vector<std::string> Arguments;
    // The start of the message after "polarcurve-render: ".
    std::string Says;
};

// Most rows are sound but for one fault, so that the message can only be about that. ColorSpelling
// shows that --color is reported under the name --colour, and HalfAWindow gives two of the four
// edges. FigureWithNoOutput ends its text with a newline, which pins the end of the message as
// well as its start.
const UsageRow UsageRows[] = {
    {"TNotAConstant", {"--figure", "-r", "t", "--t2", "x+1", "-o", "f.svg"}, "--t2: "},
    {"SegmentsZero", {"--figure", "-r", "t", "-n", "0", "-o", "f.svg"}, "--segments: "},
    {"SegmentsNotWhole", {"--figure", "-n", "2.5", "-r", "t", "-o", "f.svg"}, "--segments: "},
    {"UnknownColour", {"--figure", "-r", "t", "--colour", "mauve", "-o", "f.svg"}, "--colour: "},
    {"ColorSpelling", {"--figure", "-r", "t", "--color", "#12345", "-o", "f.svg"}, "--colour: "},
    {"BadDash", {"--figure", "-r", "t", "--dash", "4,-2", "-o", "f.svg"}, "--dash: "},
    {"LabelNotUtf8", {"--figure", "-r", "t", "--label", "a\xff", "-o", "f.svg"}, "--label takes"},
    {"NoSuchTheme", {"--figure", "--theme", "sepia", "-o", "f.svg"}, "--theme takes"},
    {"NoSuchGrid", {"--figure", "--grid", "hex", "-o", "f.svg"}, "--grid takes"},
    {"NoSuchAngles", {"--figure", "--angles", "radians", "-o", "f.svg"}, "--angles takes"},
    {"NoSuchNegative", {"--figure", "--negative-r", "hide", "-o", "f.svg"}, "--negative-r takes"},
    {"SizeWithoutUnit", {"--figure", "--size", "12", "-o", "f.svg"}, "--size: "},
    {"DpiTooLow", {"--figure", "--dpi", "3", "-o", "f.png"}, "--dpi: "},
    {"TooManyPixels", {"--figure", "--size", "100in", "--dpi", "2400", "-o", "f.png"}, "--size at"},
    {"LineWidthZero", {"--figure", "--line-width", "0", "-o", "f.svg"}, "--line-width: "},
    {"HalfAWindow", {"--figure", "--x1", "-1", "--x2", "1", "-o", "f.svg"}, "a figure's window"},
    {"WindowNotAConstant",
     {"--figure", "--x1", "-t", "--x2", "1", "--y1", "-1", "--y2", "1", "-o", "f.svg"},
     "--x1: "},
    {"FigureOptionWithoutFigure", {"--label", "a", "-o", "f.png"}, "unknown option '--label'"},
    {"PlaneOptionInAFigure", {"--figure", "--scale", "2", "-o", "f.png"}, "--scale goes with"},
    {"AnimationInAFigure", {"--figure", "--animate", "f.gif"}, "--animate goes with"},
    {"BmpFigure", {"--figure", "-o", "f.bmp"}, "a figure is written as"},
    // A figure has no animation, so the message does not offer one.
    {"FigureWithNoOutput",
     {"--figure", "-r", "t"},
     "no output: give -o FILE, --table FILE or --measure\n"},
    {"StandaloneWithAValue",
     {"--figure", "--standalone=no", "-o", "f.tex"},
     "option '--standalone'"},
    {"StandaloneWithoutFigure", {"--standalone", "-o", "f.png"}, "unknown option '--standalone'"},
    {"TexOfThePlane", {"-o", "f.tex"}, "a .tex file is a figure: give --figure"},
};

class FigureUsage : public testing::TestWithParam<UsageRow> {};

TEST_P(FigureUsage, IsRefusedNamingTheOption) {
    const UsageRow& row = GetParam();
    TScratchFolder folder;
    TProgramRun run = Render(folder, row.Arguments);
    EXPECT_EQ(run.ExitCode, 2) << run.Errors;
    EXPECT_EQ(run.Errors.rfind("polarcurve-render: " + row.Says, 0), 0u) << run.Errors;
    // A refusal is two lines on stderr: the message and one more after it.
    EXPECT_EQ(Count(run.Errors, "\n"), 2u) << run.Errors;
    EXPECT_FALSE(std::ifstream(folder / "f.svg") || std::ifstream(folder / "f.png"));
}

INSTANTIATE_TEST_SUITE_P(RenderTool, FigureUsage, testing::ValuesIn(UsageRows), RowName());

// The command line's words win over the file's: figure-wide ones, curve options given before
// any -r over every stored curve's own, and curves given over the stored curves.
TEST(RenderTool, FigureFromAFileTakesTheCommandLineOverIt) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--figure", "-r", "1", "--t2", "pi", "-r", "2", "--t2", "pi/2",
                              "--theme", "dark", "-o", "f.svg"})
                  .ExitCode,
              0);
    // Writes one figure by each command line and compares the bytes. The files carry their
    // options, so equal files mean equal stored options as well as equal drawings.
    auto same = [&](const std::vector<std::string>& from, const std::vector<std::string>& direct) {
        EXPECT_EQ(Render(folder, Joined(from, {"-o", "a.svg"})).ExitCode, 0);
        EXPECT_EQ(Render(folder, Joined(direct, {"-o", "b.svg"})).ExitCode, 0);
        EXPECT_TRUE(ReadWholeFile(folder / "a.svg") == ReadWholeFile(folder / "b.svg"))
            << testing::PrintToString(from);
    };
    // The --t2 comes before any -r, so it replaces both the stored pi and pi/2, while the dark
    // theme, not named here, is kept from the file.
    same({"--from", "f.svg", "--t2", "2*pi"},
         {"--figure", "--t2", "2*pi", "--theme", "dark", "-r", "1", "-r", "2"});
    // The new -r drops both stored curves along with their own --t2, so r = 3 is drawn over the
    // default range.
    same({"--from", "f.svg", "--theme", "light", "-r", "3"},
         {"--figure", "--theme", "light", "-r", "3"});
    // The order of the options is not stored: the same figure, the same file.
    same({"--figure", "--theme", "dark", "-r", "1", "--t2", "pi", "-r", "2", "--t2", "pi/2"},
         {"--figure", "-r", "1", "--t2", "pi", "-r", "2", "--t2", "pi/2", "--theme", "dark"});

    // A figure's file and a copy of the plane do not take each other's options.
    ASSERT_EQ(Render(folder, {"-o", "plane.svg"}).ExitCode, 0);
    // Exit 2 and not 3: plane.svg itself is sound, and it is the options given with it that do not
    // fit.
    TProgramRun planeAsFigure = Render(folder, {"--figure", "--from", "plane.svg", "-o", "c.svg"});
    EXPECT_EQ(planeAsFigure.ExitCode, 2) << planeAsFigure.Errors;
    TProgramRun labelOnPlane = Render(folder, {"--check", "plane.svg", "--label", "x"});
    EXPECT_EQ(labelOnPlane.ExitCode, 2) << labelOnPlane.Errors;
    TProgramRun scaleOnFigure = Render(folder, {"--check", "f.svg", "--scale", "2"});
    EXPECT_EQ(scaleOnFigure.ExitCode, 2) << scaleOnFigure.Errors;
}

TEST(RenderTool, FigureLinesInABatchWriteWhatSingleRunsWrite) {
    TScratchFolder folder;
    // The second line is wrong on purpose and stands between two good ones, to show that a failed
    // line does not stop the next. Quotes group words as a shell does, as the label with spaces
    // needs.
    std::ofstream(folder / "lines.txt")
        << "--figure -r 'sqrt(cos(2*t))' -o a.svg -o a.png\n"
        << "--figure -r t --colour mauve -o b.svg\n"
        << "--figure -r 1+cos(t) --label 'r = 1 + cos t' -r 1 --grid none -o c.pdf\n";
    TProgramRun batch = Render(folder, {"--batch", "lines.txt"});
    EXPECT_EQ(batch.ExitCode, 2) << batch.Errors;
    // A line's failure is reported on standard output as a tab-separated row that holds the
    // message a single run would put on stderr.
    EXPECT_NE(batch.Output.find("2\t-\t2\tpolarcurve-render: --colour: "), std::string::npos)
        << batch.Output;
    for (const char* file : {"a.svg", "a.png", "c.pdf"}) {
        TProgramRun check = Render(folder, {"--check", file});
        EXPECT_EQ(check.ExitCode, 0) << file << check.Output << check.Errors;
    }
    // The batch line also wrote a PNG, so equal bytes show too that a second output does not alter
    // the SVG.
    ASSERT_EQ(Render(folder, {"--figure", "-r", "sqrt(cos(2*t))", "-o", "single.svg"}).ExitCode, 0);
    EXPECT_TRUE(ReadWholeFile(folder / "single.svg") == ReadWholeFile(folder / "a.svg"));
}

} // namespace

namespace {

TEST(RenderTool, HelpNamesEveryFigureOption) {
    TScratchFolder folder;
    TProgramRun help = Render(folder, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // --color is not a part of --colour, so the help has to name both spellings.
    for (const char* text :
         {"--figure", "--label", "--colour", "--color", "--dash", "--size", "--dpi", "--line-width",
          "--theme", "--grid", "--angles", "--negative-r", "--title", "--standalone", ".tex"})
        EXPECT_NE(help.Output.find(text), std::string::npos) << text;
}

} // namespace

namespace {

// A libcairo.so.2 that returns nothing, says every call succeeded but does nothing, or fails
// with no text for its status: a figure's PNG or PDF, which cairo paints, ends with exit 3 and
// one line naming the library, and writes no file; its SVG and LaTeX, written and measured
// without cairo, are written as ever.
TEST(RenderTool, ABrokenCairoWritesNoPaintedFigure) {
    for (int kind : {0, 1, 2})
        for (const char* name : {"x.svg", "x.tex", "x.png", "x.pdf"}) {
            SCOPED_TRACE(std::to_string(kind) + " " + name);
            TScratchFolder folder;
            TToolStart start;
            // The dynamic loader looks in LD_LIBRARY_PATH before the system's folders, so the tool
            // picks up the stub, chosen by the number at the end of its folder's name.
            start.Environment = {std::string("LD_LIBRARY_PATH=") + CAIRO_STUBS + "/cairo-stub-" +
                                 std::to_string(kind)};
            TProgramRun run = RenderStarted(folder, {"--figure", "-o", name}, start);
            if (std::string(name) == "x.svg" || std::string(name) == "x.tex") {
                EXPECT_EQ(run.ExitCode, 0) << run.Errors;
                EXPECT_TRUE(std::ifstream(folder / name));
                continue;
            }
            EXPECT_EQ(run.ExitCode, 3) << run.Errors;
            EXPECT_EQ(run.Errors.rfind("polarcurve-render: cairo failed: ", 0), 0u) << run.Errors;
            EXPECT_EQ(Count(run.Errors, "\n"), 1u) << run.Errors;
            EXPECT_FALSE(std::ifstream(folder / name));
        }
}

} // namespace

namespace {

// A figure's stored options pass the command line's checks, and the file is named when they
// do not: each edit of a sound SVG's stored line is refused with exit 3.
TEST(RenderTool, AFigureFileWithOptionsItCannotHoldIsRefused) {
    struct Edit {
        std::string From, To, Says;
    };
    // The first four edits put an extra option in front of --formula= and keep the rest of the
    // line. %2B is an encoded plus sign, so the stored --t2 reads as x+1, the value that gets exit
    // 2 when typed on the command line.
    const Edit edits[] = {
        {"--formula=", "--t2=x%2B1;--formula=", "its stored --t2: "},
        {"--formula=", "--scale=2;--formula=", "a figure option it cannot hold: '--scale'"},
        {"--formula=", "--dpi=1;--formula=", "its stored --dpi: "},
        {"--formula=", "--standalone=no;--formula=", "its stored --standalone takes no value"},
        {"polarcurve.numerics=cr1", "polarcurve.numerics=cr9", "polarcurve.numerics 'cr9'"},
    };
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--figure", "-r", "t", "-o", "f.svg"}).ExitCode, 0);
    const std::string svg = ReadWholeFile(folder / "f.svg");
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.To);
        std::string edited = svg;
        size_t at = edited.find(edit.From);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, edit.From.size(), edit.To);
        std::ofstream(folder / "edited.svg", std::ios::binary) << edited;
        // Both ways of reading a figure file must refuse it. The first list spells out its type
        // because nested braces alone give the loop nothing to deduce.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--check", "edited.svg"},
              {"--from", "edited.svg", "-o", "out.svg"}}) {
            TProgramRun run = Render(folder, arguments);
            EXPECT_EQ(run.ExitCode, 3) << run.Errors;
            EXPECT_EQ(
                run.Errors.rfind("polarcurve-render: cannot read edited.svg: " + edit.Says, 0), 0u)
                << run.Errors;
            EXPECT_FALSE(std::ifstream(folder / "out.svg"));
        }
    }
}

} // namespace

namespace {

// A page of 100 in is 30000 pixels a side at the default 300 dpi: too many for a PNG, nothing
// to an SVG or a PDF.
TEST(RenderTool, AFigureIsHeldToAPixelCountOnlyAsAPng) {
    TScratchFolder folder;
    TProgramRun png = Render(folder, {"--figure", "--size", "100in", "-o", "f.png"});
    EXPECT_EQ(png.ExitCode, 2) << png.Errors;
    // The count is 30000 * 30000, and the message names the resolution although the command line
    // gave none.
    EXPECT_EQ(png.Errors.rfind("polarcurve-render: --size at --dpi 300 makes 900000000 pixels", 0),
              0u)
        << png.Errors;
    for (const char* name : {"f.svg", "f.pdf"}) {
        TProgramRun vector = Render(folder, {"--figure", "--size", "100in", "-o", name});
        EXPECT_EQ(vector.ExitCode, 0) << name << vector.Errors;
    }
}

} // namespace
