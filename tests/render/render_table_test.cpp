// Tables to hand out, written by the program: --columns, --decimals, --every and --angles on
// the command line and in a batch line, the shape the file's name asks for, --from and --check
// on each, and the exact table left as it was when none of them is given.
#include "tests/render/RenderToolRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::PrintTo;
using test_support::RowName;

// A table's lines after its comment lines, whichever the shape.
std::string Body(const std::string& table) {
    std::istringstream lines(table);
    std::string body;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("#") && !line.starts_with("<!--") && !line.starts_with("% "))
            body += line + "\n";
    return body;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The exact table of a command that fails at its third sample, byte for byte after its two
// comment lines, whatever the name (only .md and .tex ask for another shape).
TEST(HandOutTables, TheExactTableIsAsItWas) {
    TScratchFolder folder;
    const std::vector<std::string> inputs = {"-r", "1/(t-1)", "--t2", "2", "-n", "4"};
    for (const char* name : {"a.csv", "a.txt", "a", "-"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> arguments = inputs;
        arguments.insert(arguments.end(), {"--table", name});
        TProgramRun run = Render(folder, arguments);
        EXPECT_EQ(run.ExitCode, 1) << run.Errors;
        const std::string table =
            std::string(name) == "-" ? run.Output : ReadWholeFile(folder / name);
        EXPECT_EQ(Body(table), "i,t,r,x,y,col,row,status\n"
                               "1,0,-1,-1,-0,188,250,ok\n"
                               "2,0.5,-2,-1.7551651237807455,-0.958851077208406,140,310,ok\n"
                               "3,1,,,,,,Dělení nulou\n");
        EXPECT_EQ(table.find("# polarcurve-inputs;polarcurve.formula=1/%28t-1%29;"),
                  table.find('\n') + 1)
            << table;
        EXPECT_EQ(table.find("polarcurve.decimals"), std::string::npos);
    }
}

// Without --decimals a table to hand out loses nothing: every number reads back as the exact
// table's double, only never in exponent form.
TEST(HandOutTables, WithoutDecimalsEveryNumberReadsBackTheSame) {
    TScratchFolder folder;
    const std::vector<std::string> inputs = {"-r", "t^3/100000", "-n", "300"};
    std::vector<std::string> exact = inputs, handOut = inputs;
    exact.insert(exact.end(), {"--table", "exact.csv"});
    handOut.insert(handOut.end(), {"--table", "people.csv", "--every", "1"});
    ASSERT_EQ(Render(folder, exact).ExitCode, 0);
    ASSERT_EQ(Render(folder, handOut).ExitCode, 0);
    std::istringstream a(Body(ReadWholeFile(folder / "exact.csv"))),
        b(Body(ReadWholeFile(folder / "people.csv")));
    size_t rows = 0, exponents = 0;
    for (std::string exactLine, line; std::getline(a, exactLine) && std::getline(b, line);) {
        ++rows;
        const auto exactFields = Fields(exactLine), fields = Fields(line);
        ASSERT_EQ(exactFields.size(), fields.size()) << line;
        for (size_t f = 0; f < fields.size(); ++f) {
            EXPECT_EQ(fields[f].find_first_of("eE"), std::string::npos) << line;
            exponents += exactFields[f].find('e') != std::string::npos;
            double x = 0, y = 0;
            if (std::from_chars(exactFields[f].data(),
                                exactFields[f].data() + exactFields[f].size(), x)
                    .ec != std::errc()) {
                EXPECT_EQ(fields[f], exactFields[f]);
                continue;
            }
            std::from_chars(fields[f].data(), fields[f].data() + fields[f].size(), y);
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << exactFields[f] << " " << fields[f];
        }
    }
    EXPECT_GT(rows, 300u);
    // The case that matters is there: the exact table has numbers in exponent form.
    EXPECT_GT(exponents, 0u);
}

struct ShapeRow {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Body;
};

// r = t over half a turn, in four steps: t = pi/4 k, and one step past pi.
const ShapeRow ShapeRows[] = {
    {"ColumnsInTheirOrderWithDecimalsAndDegrees",
     {"-r", "t", "--t2", "3.1415926535897932", "-n", "4", "--table", "p.csv", "--columns",
      "i,t,r,y", "--decimals", "3", "--angles", "degrees"},
     "i,t_deg,r,y\n"
     "1,0.000,0.000,0.000\n"
     "2,45.000,0.785,0.555\n"
     "3,90.000,1.571,1.571\n"
     "4,135.000,2.356,1.666\n"
     "5,180.000,3.142,0.000\n"
     "6,225.000,3.927,-2.777\n"},
    {"AnglesPiKeepsRadians",
     {"-r", "t", "--t2", "3.1415926535897932", "-n", "4", "--table", "p.csv", "--columns",
      "status,t", "--decimals", "2", "--angles", "pi"},
     "status,t\nok,0.00\nok,0.79\nok,1.57\nok,2.36\nok,3.14\nok,3.93\n"},
    {"EveryKthFromTheFirstAndTheLast",
     {"-r", "t-1", "--t2", "4", "-n", "8", "--table", "q.csv", "--every", "4", "--columns",
      "i,r,status"},
     "i,r,status\n1,-1,ok\n5,1,ok\n9,3,ok\n10,3.5,ok\n"},
    // t = 0.75 is a tie at one decimal: to the even 0.8.
    {"TheLastKeptIsWhereSamplingStopped",
     {"-r", "1/(t-1)", "--t2", "2", "-n", "8", "--table", "q.csv", "--every", "3", "--decimals",
      "1", "--columns", "t,x,status"},
     "t,x,status\n0.0,-1.0,ok\n0.8,-2.9,ok\n1.0,,Dělení nulou\n"},
    {"Markdown",
     {"-r", "t", "--t2", "3.1415926535897932", "-n", "2", "--table", "p.md", "--columns",
      "t,x,status", "--decimals", "1", "--angles", "degrees"},
     "\n"
     "| t (°) |    x | status |\n"
     "|------:|-----:|:-------|\n"
     "|   0.0 |  0.0 | ok     |\n"
     "|  90.0 |  0.0 | ok     |\n"
     "| 180.0 | -3.1 | ok     |\n"
     // x = 3 pi / 2 cos t is about -9e-16 there: nothing, written without its sign.
     "| 270.0 |  0.0 | ok     |\n"},
    {"Latex",
     {"-r", "1/(t-1)", "--t2", "2", "-n", "2", "--table", "p.tex", "--decimals", "2", "--columns",
      "i,r,status"},
     "\\begin{tabular}{rrl}\n"
     "\\hline\n"
     "  i &     r & status \\\\\n"
     "\\hline\n"
     "  1 & -1.00 & ok \\\\\n"
     "  2 &       & Dělení nulou \\\\\n"
     "\\hline\n"
     "\\end{tabular}\n"},
    {"FigureMarkdownInTheFiguresDegrees",
     {"--figure", "-r", "1", "-n", "4", "--angles", "degrees", "--table", "f.md", "--columns",
      "curve,t,y", "--decimals", "0"},
     "\n"
     "| curve | t (°) |   y |\n"
     "|------:|------:|----:|\n"
     "|     1 |     0 |   0 |\n"
     "|     1 |    90 |   1 |\n"
     "|     1 |   180 |   0 |\n"
     "|     1 |   270 |  -1 |\n"
     "|     1 |   360 |   0 |\n"},
};

class Shapes : public testing::TestWithParam<ShapeRow> {};

TEST_P(Shapes, WriteTheTableAsAsked) {
    const ShapeRow& row = GetParam();
    TScratchFolder folder;
    TProgramRun run = Render(folder, row.Arguments);
    EXPECT_LE(run.ExitCode, 1) << run.Errors;
    const std::string& name =
        *(std::find(row.Arguments.begin(), row.Arguments.end(), "--table") + 1);
    EXPECT_EQ(Body(ReadWholeFile(folder / name)), row.Body);
}

INSTANTIATE_TEST_SUITE_P(HandOutTables, Shapes, testing::ValuesIn(ShapeRows), RowName());

struct RoundTripRow {
    const char* Name;
    std::vector<std::string> Write;
    std::string File;
};

const RoundTripRow RoundTripRows[] = {
    {"Csv", {"--columns", "t,r,x,y", "--decimals", "4", "--every", "5"}, "p.csv"},
    {"Markdown", {"--decimals", "2", "--angles", "degrees"}, "p.md"},
    {"Latex", {"--columns", "i,t,status", "--every", "7"}, "p.tex"},
    {"MarkdownWithoutOptions", {}, "p.md"},
    {"FigureCsv", {"--figure", "--angles", "degrees", "--decimals", "3"}, "f.csv"},
    {"FigureMarkdown", {"--figure", "--every", "9", "--columns", "curve,t,r"}, "f.md"},
    {"FigureLatex", {"--figure", "--angles", "degrees", "--decimals", "1"}, "f.tex"},
};

class RoundTrips : public testing::TestWithParam<RoundTripRow> {};

// A table to hand out keeps its inputs and its own options: --from writes it again byte for
// byte, --check finds it the same, and finds a copy with one digit changed, or checked with
// another option given, different.
TEST_P(RoundTrips, FromAndCheckKeepTheTablesOptions) {
    const RoundTripRow& row = GetParam();
    TScratchFolder folder;
    std::vector<std::string> write = {"-r", "2+sin(5*t)", "-n", "60"};
    write.insert(write.end(), row.Write.begin(), row.Write.end());
    write.insert(write.end(), {"--table", row.File});
    ASSERT_EQ(Render(folder, write).ExitCode, 0);
    const std::string bytes = ReadWholeFile(folder / row.File);

    TProgramRun check = Render(folder, {"--check", row.File});
    EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
    EXPECT_EQ(check.Output.rfind("the same ", 0), 0u) << check.Output;

    const std::string again = "again-" + row.File;
    TProgramRun from = Render(folder, {"--from", row.File, "--table", again});
    ASSERT_EQ(from.ExitCode, 0) << from.Errors;
    EXPECT_TRUE(ReadWholeFile(folder / again) == bytes) << ReadWholeFile(folder / again);

    std::string tampered = bytes;
    size_t at = tampered.find_first_of("0123456789", tampered.find('\n', bytes.find("Software=")));
    ASSERT_NE(at, std::string::npos);
    tampered[at] = tampered[at] == '7' ? '8' : '7';
    std::ofstream(folder / ("tampered-" + row.File), std::ios::binary) << tampered;
    TProgramRun bad = Render(folder, {"--check", "tampered-" + row.File});
    EXPECT_EQ(bad.ExitCode, 1) << bad.Output << bad.Errors;
    EXPECT_NE(bad.Output.find("differs at byte"), std::string::npos) << bad.Output;

    // An option given wins over the stored one.
    TProgramRun other = Render(folder, {"--check", row.File, "--decimals", "11"});
    EXPECT_EQ(other.ExitCode, 1) << other.Output << other.Errors;
}

INSTANTIATE_TEST_SUITE_P(HandOutTables, RoundTrips, testing::ValuesIn(RoundTripRows), RowName());

struct TableUsageRow {
    const char* Name;
    // Given after "--table t.csv" unless the row has its own outputs.
    std::string Line;
    std::string Says;
};

const TableUsageRow TableUsageRows[] = {
    {"NegativeDecimals", "--table t.csv --decimals -1",
     "--decimals takes a whole number from 0 to 17, not '-1'"},
    {"TooManyDecimals", "--table t.csv --decimals 18",
     "--decimals takes a whole number from 0 to 17, not '18'"},
    {"EveryZero", "--table t.csv --every 0",
     "--every takes a whole number from 1 to 1000000, not '0'"},
    {"NoColumns", "--table t.csv --columns ''",
     "--columns takes names separated by commas, such as t,r,x,y, not ''"},
    {"UnknownColumn", "--table t.csv --columns t,theta",
     "--columns: no column 'theta' in a table (the plane's: i,t,r,x,y,col,row,status; a "
     "figure's: curve,i,t,r,x,y,status)"},
    {"AColumnTwice", "--table t.csv --columns t,r,t", "--columns names 't' twice"},
    {"AFiguresColumnInThePlanesTable", "--table t.csv --columns curve,t",
     "--columns: the plane's table has no column 'curve' (i,t,r,x,y,col,row,status)"},
    {"ThePlanesColumnInAFiguresTable", "--figure --table t.csv --columns t,col",
     "--columns: a figure's table has no column 'col' (curve,i,t,r,x,y,status)"},
    {"NoSuchAngles", "--table t.csv --angles radians", "--angles takes pi|degrees, not 'radians'"},
    {"DecimalsWithoutATable", "-o t.png --decimals 2", "--decimals goes with --table"},
    {"AnglesWithoutATable", "-o t.png --angles degrees", "--angles goes with --table or --figure"},
};

class TableUsage : public testing::TestWithParam<TableUsageRow> {};

// Each is a usage error of one line, alone and as a line of a batch, and writes nothing.
TEST_P(TableUsage, IsRefusedInOneLine) {
    const TableUsageRow& row = GetParam();
    TScratchFolder folder;
    std::ofstream(folder / "lines.txt") << "-o ok.png\n" << row.Line << "\n";
    TProgramRun batch = Render(folder, {"--batch", "lines.txt"});
    EXPECT_EQ(batch.ExitCode, 2) << batch.Errors;
    EXPECT_EQ(batch.Output, "1\tok.png\t0\t\n2\t-\t2\tpolarcurve-render: " + row.Says + "\n");
    EXPECT_FALSE(std::ifstream(folder / "t.csv") || std::ifstream(folder / "t.png"));

    std::vector<std::string> words;
    std::istringstream split(row.Line);
    for (std::string word; split >> word;)
        words.push_back(word == "''" ? "" : word);
    TProgramRun alone = Render(folder, words);
    EXPECT_EQ(alone.ExitCode, 2) << alone.Errors;
    EXPECT_EQ(alone.Errors.substr(0, alone.Errors.find('\n')), "polarcurve-render: " + row.Says);
}

INSTANTIATE_TEST_SUITE_P(HandOutTables, TableUsage, testing::ValuesIn(TableUsageRows), RowName());

// A table's options are checked against the file --check reads: a picture has no columns.
TEST(HandOutTables, CheckOfAPictureRefusesTheTablesOptions) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-n", "20", "-o", "p.png"}).ExitCode, 0);
    TProgramRun run = Render(folder, {"--check", "p.png", "--every", "2"});
    EXPECT_EQ(run.ExitCode, 2) << run.Errors;
    EXPECT_EQ(run.Errors.rfind("polarcurve-render: --every goes with a table, and p.png holds a "
                               "PNG\n",
                               0),
              0u)
        << run.Errors;
}

// TeX reads a line of a file whole, so that long stored inputs go on over lines of their own in
// a LaTeX table; the file still checks, and a continuation taken apart is refused.
TEST(HandOutTables, LongStoredInputsGoOnOverLinesInLatex) {
    TScratchFolder folder;
    const std::string title(3000, 'x');
    ASSERT_EQ(Render(folder, {"--figure", "-r", "1", "--title", title, "--table", "long.tex",
                              "--decimals", "2"})
                  .ExitCode,
              0);
    const std::string table = ReadWholeFile(folder / "long.tex");
    std::istringstream lines(table);
    size_t longest = 0, goingOn = 0;
    for (std::string line; std::getline(lines, line);) {
        longest = std::max(longest, line.size());
        goingOn += line.starts_with("%+");
    }
    EXPECT_LE(longest, 1002u);
    EXPECT_GE(goingOn, 3u);
    TProgramRun check = Render(folder, {"--check", "long.tex"});
    EXPECT_EQ(check.ExitCode, 0) << check.Errors;
    std::string apart = table;
    apart.replace(apart.find("\n%+") + 1, 2, "% ");
    std::ofstream(folder / "apart.tex", std::ios::binary) << apart;
    TProgramRun refused = Render(folder, {"--check", "apart.tex"});
    EXPECT_EQ(refused.ExitCode, 3) << refused.Errors;
}

} // namespace
