// --measure: the area and length lines on the standard output and in both tables, carried by
// the table's stored inputs so that --check and --from measure again, and absent from every
// table written without it.
#include "tests/render/RenderToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The value and bound after "name " in a measure line.
void ValueAndBound(const std::string& line, const std::string& name, long double& value,
                   long double& bound) {
    const size_t at = line.find(name + " ");
    ASSERT_NE(at, std::string::npos) << line;
    char* end = nullptr;
    value = std::strtold(line.c_str() + at + name.size() + 1, &end);
    const std::string plusMinus = " ± ";
    ASSERT_EQ(std::string(end, plusMinus.size()), plusMinus) << line;
    bound = std::strtold(end + plusMinus.size(), nullptr);
}

// The default rose over t = 0 ... 6.28: 1/2 of 9 sin^2 6t is 9/4 (1 - cos 12t).
TEST(Measure, TheDefaultRoseWithinItsBoundWhateverTheSegments) {
    TScratchFolder folder;
    const TProgramRun run = Render(folder, {"--measure"});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(Count(run.Output, "\n"), 1u) << run.Output;
    EXPECT_EQ(run.Output.rfind("r = 3*sin(6*t): area 14.1371651960714", 0), 0u) << run.Output;
    EXPECT_NE(run.Output.find("(t from 0 to 6.28)\n"), std::string::npos) << run.Output;
    long double area = 0, bound = 0;
    ValueAndBound(run.Output, "area", area, bound);
    const long double t = 6.28L;
    const long double expected = 2.25L * (t - sinl(12 * t) / 12);
    EXPECT_LE(fabsl(area - expected), bound);
    EXPECT_LE(bound, 1e-12L * expected);
    for (const char* segments : {"5", "800"})
        EXPECT_EQ(Render(folder, {"--measure", "-n", segments}).Output, run.Output) << segments;
}

TEST(Measure, ThePlanesTableHoldsItsLineAndChecks) {
    TScratchFolder folder;
    const TProgramRun run =
        Render(folder, {"-r", "1+cos(t)", "--t2", "3.14", "--measure", "--table", "m.csv"});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    const std::string table = ReadWholeFile(folder / "m.csv");
    EXPECT_NE(table.find(";polarcurve.measure=on;"), std::string::npos) << table;
    EXPECT_NE(table.find("\n# measure: " + run.Output + "i,t,r,x,y,col,row,status\n"),
              std::string::npos)
        << table;

    const TProgramRun check = Render(folder, {"--check", "m.csv"});
    EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
    // Taken again from the file: the same table, line and all.
    ASSERT_EQ(Render(folder, {"--from", "m.csv", "--table", "again.csv"}).ExitCode, 0);
    EXPECT_EQ(ReadWholeFile(folder / "again.csv"), table);

    // A measure line that says otherwise is a difference.
    std::string altered = table;
    const size_t area = altered.find("area ") + 5;
    altered[area] = altered[area] == '9' ? '8' : '9';
    {
        std::ofstream out(folder / "altered.csv", std::ios::binary);
        out << altered;
    }
    EXPECT_EQ(Render(folder, {"--check", "altered.csv"}).ExitCode, 1);
}

TEST(Measure, NoLineAndNoKeywordWithoutIt) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--table", "plane.csv"}).ExitCode, 0);
    ASSERT_EQ(Render(folder, {"--figure", "--table", "figure.csv"}).ExitCode, 0);
    for (const char* name : {"plane.csv", "figure.csv"}) {
        const std::string table = ReadWholeFile(folder / name);
        EXPECT_EQ(table.find("measure"), std::string::npos) << name;
    }
}

// A table to hand out keeps the measure as comment lines of its own shape, and checks.
TEST(Measure, TablesToHandOutHoldTheLineInTheirComments) {
    struct Row {
        std::vector<std::string> Words;
        const char* File;
        const char* Line; // how a measure line begins
    };
    const Row rows[] = {
        {{"--measure", "--decimals", "3"}, "m.md", "\n<!-- measure: r = 3*sin(6*t): area "},
        {{"--measure", "--every", "50"}, "m.tex", "\n% measure: r = 3*sin(6*t): area "},
        {{"--figure", "-r", "1", "--measure", "--columns", "t,r"},
         "f.md",
         "\n<!-- measure: curve 1 (r = 1): area "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.File);
        TScratchFolder folder;
        std::vector<std::string> words = row.Words;
        words.insert(words.end(), {"--table", row.File});
        ASSERT_EQ(Render(folder, words).ExitCode, 0);
        const std::string table = ReadWholeFile(folder / row.File);
        EXPECT_NE(table.find(row.Line), std::string::npos) << table;
        EXPECT_NE(table.find("polarcurve.measure=on"), std::string::npos) << table;
        const TProgramRun check = Render(folder, {"--check", row.File});
        EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
    }
}

// Each curve of a figure, the lemniscate over the parts where it is defined.
TEST(Measure, AFiguresCurvesEachInTheTable) {
    TScratchFolder folder;
    const TProgramRun run = Render(folder, {"--figure", "-r", "1+cos(t)", "-r", "sqrt(cos(2*t))",
                                            "--measure", "--table", "f.csv"});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Output.rfind("curve 1 (r = 1+cos(t)): area 4.71238898038468", 0), 0u)
        << run.Output;
    EXPECT_NE(run.Output.find(", length 8.000000000000000 ± "), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("\ncurve 2 (r = sqrt(cos(2*t))): area 0.99999999999999"),
              std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("r is undefined on part of the range: measured over [0, "
                              "0.7853981633974483] and "),
              std::string::npos)
        << run.Output;
    const std::string table = ReadWholeFile(folder / "f.csv");
    EXPECT_EQ(Count(table, "\n# measure: curve "), 2u) << table;
    const TProgramRun check = Render(folder, {"--check", "f.csv"});
    EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
    EXPECT_EQ(check.Output.rfind("the same ", 0), 0u) << check.Output;
}

} // namespace
