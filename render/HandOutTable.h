// A table of samples to hand out: the exact table (the plane's or a figure's) with the columns
// chosen, numbers in fixed notation, t in degrees, every K-th sample, as CSV, Markdown or
// LaTeX. It is made from the exact table's text, so that its comment lines, the stored inputs
// among them, come along whatever lines the exact table gains.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TTableShape { Csv, Markdown, Latex };

struct TTableLayout {
    TTableShape Shape = TTableShape::Csv;
    // The columns kept, in this order; empty: every column.
    std::vector<std::string> Columns;
    // Numbers rounded to this many decimals; otherwise the shortest that reads back the same.
    std::optional<int> Decimals;
    // Every K-th sample of a curve from its first, and its last.
    int Every = 1;
    bool Degrees = false;
};

// The columns of the plane's table and of a figure's, as their headers name them.
inline constexpr const char* PlaneTableColumns = "i,t,r,x,y,col,row,status";
inline constexpr const char* FigureTableColumns = "curve,i,t,r,x,y,status";

inline constexpr int LargestDecimals = 17;
inline constexpr int LargestEvery = 1000000;

// The values of --decimals, --every and --columns, from the command line or a stored file;
// nothing, or false with a one-line reason, for a text that is not one.
std::optional<int> DecimalsOf(const std::string& text);
std::optional<int> EveryOf(const std::string& text);
bool ColumnsOf(const std::string& text, std::vector<std::string>& names, std::string& error);

// Throws TUsageError naming the first of `names` that a table with these columns lacks.
void CheckColumns(const std::vector<std::string>& names, const char* columns, const char* table);

// `value` with exactly `decimals` decimals, the exact binary value rounded half to even, never
// in exponent form; a value that rounds to zero is written without its minus sign.
std::string FixedDecimals(double value, int decimals);

// The table to hand out from the exact table's text. Throws TUsageError for a column it lacks.
std::string HandOutTable(std::string_view exact, const TTableLayout& layout);
