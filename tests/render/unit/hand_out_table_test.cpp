// The table to hand out: numbers rounded from their exact binary values, the columns chosen,
// every K-th sample of each curve, and the CSV, Markdown and LaTeX shapes.
#include "render/HandOutTable.h"
#include "render/Run.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// These tests pin the exact text that the table functions return, so a change in rounding,
// spacing, quoting or row choice shows up as a string mismatch. A table of values drives the
// rounding checks. The layout tests feed one shared figure table through HandOutTable with a fresh
// layout, set only the options under test and compare the result, often after Body has cut off the
// comment lines. The last test covers the parsing of option values and the refusal of unknown
// columns. No test changes shared data, so they can run in any order.
struct RoundingRow {
    double Value;
    int Decimals;
    const char* Text;
};

// Ties are the values a double holds exactly (0.125, 0.375, 2.5): they go to the even digit.
// The rest are rounded as their binary values lie, not as their shortest decimals suggest:
// 1.005 is 1.00499999999999989..., and -0.005 is -0.00500000000000000010...
const RoundingRow RoundingRows[] = {
    {0.125, 2, "0.12"},
    {0.375, 2, "0.38"},
    {2.5, 0, "2"},
    {3.5, 0, "4"},
    {0.5, 0, "0"},
    {-1.25, 1, "-1.2"},
    {1.005, 2, "1.00"},
    {2.675, 2, "2.67"},
    {-0.005, 2, "-0.01"},
    {0.1, 17, "0.10000000000000001"},
    {2.698e-11, 4, "0.0000"},
    // What rounds to nothing is written as a person writes it, without its minus sign.
    {-2.698e-11, 4, "0.0000"},
    {-0.0, 2, "0.00"},
    {-0.4, 0, "0"},
    {1e22, 1, "10000000000000000000000.0"},
    {-7.0, 3, "-7.000"},
};

TEST(HandOutTable, DecimalsRoundTheExactValueHalfToEvenWithoutExponent) {
    for (const RoundingRow& row : RoundingRows)
        EXPECT_EQ(FixedDecimals(row.Value, row.Decimals), row.Text)
            << row.Value << " to " << row.Decimals;
    // The largest double, whole: 309 digits and no exponent.
    const std::string largest = FixedDecimals(1.7976931348623157e308, 0);
    // With 0 decimals there is no point either, so a text of digits alone, 309 long, rules out a
    // sign, a point and an exponent at once.
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.find_first_not_of("0123456789"), std::string::npos);
}

// Two curves as the figure's exact table writes them, the first undefined at one sample
// (its message with a comma, so quoted), the second with a value in exponent form.
const char* FigureTable = "# polarcurve-render test: the samples of a figure\n"
                          "# polarcurve-inputs;polarcurve.figure=1;\n"
                          "curve,i,t,r,x,y,status\n"
                          "1,0,0,1,1,0,ok\n"
                          "1,1,0.7853981633974483,0.5,0.3535533905932738,0.35355339059327373,ok\n"
                          "1,2,1.5707963267948966,,,,\"no, not here\"\n"
                          "1,3,2.356194490192345,0.125,-0.08838834764831843,0.0883883476483184,ok\n"
                          "1,4,3.141592653589793,-0.375,0.375,-4.592425496802574e-17,ok\n"
                          "2,0,0,2.698e-11,2.698e-11,0,ok\n"
                          "2,1,3.141592653589793,2.5,-2.5,3.061616997868383e-16,ok\n";

// Returns what follows the first commentLines lines, so a test can compare header and rows without
// repeating the comments. The table must hold at least that many newlines: a failed find gives
// npos, and npos + 1 wraps to 0, which starts again at the top.
std::string Body(const std::string& table, size_t commentLines) {
    size_t at = 0;
    for (size_t k = 0; k < commentLines; ++k)
        at = table.find('\n', at) + 1;
    return table.substr(at);
}

// Curve 1 has samples 0 to 4, so a step of 3 keeps 0 and 3, and then 4 because it is the last.
// Curve 2 has only samples 0 and 1: the count starts afresh there, and 1 is kept as its last.
TEST(HandOutTable, CsvKeepsTheColumnsInTheOrderGivenAndEveryKthOfEachCurveWithItsLast) {
    TTableLayout layout;
    layout.Columns = {"status", "t", "curve", "r"};
    layout.Decimals = 2;
    layout.Every = 3;
    const std::string table = HandOutTable(FigureTable, layout);
    // status is the first column asked for and the word occurs in neither comment line, so the
    // text before it is exactly the comments, unchanged.
    EXPECT_EQ(table.substr(0, table.find("status")),
              "# polarcurve-render test: the samples of a figure\n"
              "# polarcurve-inputs;polarcurve.figure=1;\n");
    // The r of sample 3 is 0.125, a tie that goes to 0.12, while -0.375 goes to -0.38. The
    // 2.698e-11 of curve 2 becomes 0.00.
    EXPECT_EQ(Body(table, 2), "status,t,curve,r\n"
                              "ok,0.00,1,1.00\n"
                              "ok,2.36,1,0.12\n"
                              "ok,3.14,1,-0.38\n"
                              "ok,0.00,2,0.00\n"
                              "ok,3.14,2,2.50\n");
}

TEST(HandOutTable, WithoutDecimalsNumbersAreTheShortestThatReadBackAndNeverInExponentForm) {
    TTableLayout layout;
    layout.Columns = {"r", "y", "status"};
    const std::string body = Body(HandOutTable(FigureTable, layout), 2);
    // Every is left at its default and all seven samples appear. The undefined sample keeps its
    // row with empty numbers, and its message stays quoted because of the comma.
    EXPECT_EQ(body, "r,y,status\n"
                    "1,0,ok\n"
                    "0.5,0.35355339059327373,ok\n"
                    ",,\"no, not here\"\n"
                    "0.125,0.0883883476483184,ok\n"
                    "-0.375,-0.00000000000000004592425496802574,ok\n"
                    "0.00000000002698,0,ok\n"
                    "2.5,0.0000000000000003061616997868383,ok\n");
}

TEST(HandOutTable, DegreesNameTheirUnitInEachShape) {
    struct Row {
        TTableShape Shape;
        const char* Header;
    };
    // In the CSV case t is the only column, so the newline in the expected header also proves that
    // nothing follows the unit.
    for (const Row& row : {Row{TTableShape::Csv, "t_deg\n"}, Row{TTableShape::Markdown, "t (°)"},
                           Row{TTableShape::Latex, "t ($^\\circ$)"}}) {
        TTableLayout layout;
        layout.Shape = row.Shape;
        layout.Columns = {"t"};
        layout.Degrees = true;
        layout.Decimals = 3;
        const std::string table = HandOutTable(FigureTable, layout);
        EXPECT_NE(table.find(row.Header), std::string::npos) << table;
        for (const char* degrees : {"45.000", "90.000", "135.000", "180.000"})
            EXPECT_NE(table.find(degrees), std::string::npos) << degrees << "\n" << table;
    }
    // Without decimals, the double nearest to t * 180 / pi: pi itself gives 180 exactly.
    TTableLayout layout;
    layout.Columns = {"t"};
    layout.Degrees = true;
    // The undefined sample still has its t, so 90 is listed. The closing 0 and 180 belong to the
    // second curve.
    EXPECT_EQ(Body(HandOutTable(FigureTable, layout), 2), "t_deg\n0\n45\n90\n135\n180\n0\n180\n");
}

TEST(HandOutTable, MarkdownIsAPaddedPipeTableUnderItsCommentsWithTheMessageShown) {
    TTableLayout layout;
    layout.Shape = TTableShape::Markdown;
    layout.Columns = {"i", "t", "r", "status"};
    layout.Decimals = 2;
    layout.Every = 2;
    const std::string table = HandOutTable(FigureTable, layout);
    // Cells are padded to the widest one in their column, as -0.38 sets five for r, but the i
    // column is three wide although its cells are single characters. Numbers align right and
    // status left. The message loses its CSV quotes, since a comma separates nothing here.
    EXPECT_EQ(table, "<!-- polarcurve-render test: the samples of a figure -->\n"
                     "<!-- polarcurve-inputs;polarcurve.figure=1; -->\n"
                     "\n"
                     "|   i |    t |     r | status       |\n"
                     "|----:|-----:|------:|:-------------|\n"
                     "|   0 | 0.00 |  1.00 | ok           |\n"
                     "|   2 | 1.57 |       | no, not here |\n"
                     "|   4 | 3.14 | -0.38 | ok           |\n"
                     "|   0 | 0.00 |  0.00 | ok           |\n"
                     "|   1 | 3.14 |  2.50 | ok           |\n");
}

TEST(HandOutTable, LatexIsAPlainTabularUnderItsComments) {
    TTableLayout layout;
    layout.Shape = TTableShape::Latex;
    layout.Columns = {"curve", "x", "status"};
    layout.Decimals = 1;
    layout.Every = 4;
    const std::string table = HandOutTable(FigureTable, layout);
    // A step of 4 lands on sample 4 of curve 1, which is also its last, and the row appears once.
    // The status column comes last and is not padded.
    EXPECT_EQ(table, "% polarcurve-render test: the samples of a figure\n"
                     "% polarcurve-inputs;polarcurve.figure=1;\n"
                     "\\begin{tabular}{rrl}\n"
                     "\\hline\n"
                     "curve &    x & status \\\\\n"
                     "\\hline\n"
                     "    1 &  1.0 & ok \\\\\n"
                     "    1 &  0.4 & ok \\\\\n"
                     "    2 &  0.0 & ok \\\\\n"
                     "    2 & -2.5 & ok \\\\\n"
                     "\\hline\n"
                     "\\end{tabular}\n");
}

TEST(HandOutTable, MessagesAreEscapedForTheShape) {
    const char* table = "# c\ni,t,status\n1,0,\"a|b_c%d&e#f$g{h}i\\j^k~l*m\"\n";
    // Columns stays empty, and the status text is still written. This table also has no curve
    // column.
    TTableLayout layout;
    layout.Shape = TTableShape::Markdown;
    // Markdown escapes only the pipe, underscore, backslash and asterisk of this message; the
    // characters special to LaTeX pass through.
    EXPECT_NE(HandOutTable(table, layout).find("a\\|b\\_c%d&e#f$g{h}i\\\\j^k~l\\*m"),
              std::string::npos);
    layout.Shape = TTableShape::Latex;
    // The backslash turns into a command that ends in braces of its own. Those must not be escaped
    // in turn, so replacing the backslash first and the braces in a later pass would break this.
    EXPECT_NE(HandOutTable(table, layout)
                  .find("a|b\\_c\\%d\\&e\\#f\\$g\\{h\\}i\\textbackslash{}j\\^{}k"
                        "\\textasciitilde{}l*m"),
              std::string::npos);
}

TEST(HandOutTable, OptionValuesAndColumns) {
    EXPECT_EQ(DecimalsOf("0"), 0);
    EXPECT_EQ(DecimalsOf("17"), 17);
    // The accepted range is 0 to 17, in plain digits: a sign, a leading zero, a space or a point
    // is refused.
    for (const char* bad : {"", "-1", "18", "+2", "02", "2.0", " 2", "99999999"})
        EXPECT_FALSE(DecimalsOf(bad)) << bad;
    EXPECT_EQ(EveryOf("1"), 1);
    EXPECT_EQ(EveryOf("1000000"), 1000000);
    // Here 0 is refused, unlike for decimals, and 1000000 is the largest step.
    for (const char* bad : {"0", "", "-3", "1000001", "1e3"})
        EXPECT_FALSE(EveryOf(bad)) << bad;

    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(ColumnsOf("y,x,curve", names, error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"y", "x", "curve"}));
    for (const char* bad : {"", ",", "t,", "t,,r", "T", "t,t", "t r"}) {
        // Cleared each time so that the checks below see the message of this call, not one left by
        // the previous bad list.
        error.clear();
        EXPECT_FALSE(ColumnsOf(bad, names, error)) << bad;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // rfind with position 0 can match only at the start, so this asks that the message begin
        // with the option's name.
        EXPECT_EQ(error.rfind("--columns", 0), 0u) << error;
    }
    // The same name, col, is refused for a figure and accepted for the plane: which columns are
    // valid depends on the list passed in.
    EXPECT_THROW(CheckColumns({"t", "col"}, FigureTableColumns, "a figure's table"), TUsageError);
    EXPECT_NO_THROW(CheckColumns({"col", "row"}, PlaneTableColumns, "the plane's table"));
    TTableLayout layout;
    layout.Columns = {"col"};
    // HandOutTable refuses the unknown column itself, without a prior call to CheckColumns by the
    // test.
    EXPECT_THROW(HandOutTable(FigureTable, layout), TUsageError);
}

} // namespace
