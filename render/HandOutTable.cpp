/*
 * Rewrites the text of an exact sample table as a table to hand out, in CSV, Markdown or LaTeX.
 * HandOutTable cuts the text into comment lines, a header and rows, resolves the chosen columns to
 * positions in that header, marks the rows to keep, and only then formats cells and writes them.
 * The helpers before it parse CSV, format numbers and escape text, and keep no state between
 * calls. DecimalsOf, EveryOf and ColumnsOf check option texts and turn them into values, while
 * CheckColumns tests names against one given table.
 */
#include "render/HandOutTable.h"

#include "figure/Tex.h"

#include "render/Messages.h"
#include "render/Outputs.h"
#include "render/Run.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// Takes plain digits only, so a sign, a blank or a point gives nothing. A leading zero is refused
// as well: "0" passes, "07" does not.
std::optional<int> WholeIn(const std::string& text, int least, int most) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != text.npos ||
        (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    // At most seven digits get here, so the value is 9999999 at the largest and std::stoi can
    // neither overflow nor throw.
    int value = std::stoi(text);
    if (value < least || value > most) return std::nullopt;
    return value;
}

// Gives one part more than there are separators: "t,,r" becomes "t", "" and "r", and an empty text
// becomes one empty part. ColumnsOf relies on these empty parts to refuse a stray comma.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        size_t end = std::min(text.find(separator), text.size());
        parts.emplace_back(text.substr(0, end));
        if (end == text.size()) return parts;
        text.remove_prefix(end + 1);
    }
}

// Compares whole names, so "ro" is not found in a list that holds "row".
bool Has(const char* columns, const std::string& name) {
    const std::vector<std::string> names = Split(columns, ',');
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Up to 309 digits before the point, 17 after, a sign; a value in degrees too large for a
// double has one more digit.
constexpr size_t LongestNumber = 400;

// Without decimals std::to_chars picks the shortest digits that read back as the same Real, so the
// type matters: a long double may need more digits than the double nearest to it.
template <class Real> std::string Fixed(Real value, std::optional<int> decimals) {
    char text[LongestNumber];
    std::to_chars_result written =
        decimals
            ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, *decimals)
            : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (written.ec != std::errc()) throw std::runtime_error("a number too long for the table");
    std::string out(text, written.ptr);
    // A person writes 0.0000 for what rounds to nothing, whatever side it came from.
    if (out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
    return out;
}

// t in degrees: the product worked out in extended precision (t * 180 is exact there),
// rounded to a double as every stored value is, unless a double cannot hold it.
std::string Degrees(double t, std::optional<int> decimals) {
    constexpr long double Pi = 3.14159265358979323846264338327950288L;
    const long double degrees = static_cast<long double>(t) * 180 / Pi;
    // A NaN fails this comparison and takes the extended branch, as a value too large for a double
    // does.
    if (std::fabs(degrees) <= DBL_MAX) return Fixed(static_cast<double>(degrees), decimals);
    return Fixed(degrees, decimals);
}

// A CSV line's fields, a quoted one unquoted.
void CsvFields(std::string_view line, std::vector<std::string>& fields) {
    // Starts with one empty field, so an empty line yields one field and fields.back() is valid
    // from the first character on. Whatever the caller's vector held is dropped.
    fields.assign(1, std::string());
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        // A doubled quote inside quotes has to be tested before the single one, which would end
        // the quoting. The line a,"b,""c""" gives the two fields a and b,"c".
        if (quoted && c == '"' && k + 1 < line.size() && line[k + 1] == '"')
            fields.back() += line[++k];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
}

bool IsReal(const std::string& column) {
    return column == "t" || column == "r" || column == "x" || column == "y";
}

// A status, written so that the shape shows it as it is, on one line.
std::string Escaped(const std::string& text, TTableShape shape) {
    std::string out;
    for (char c : text) {
        // A line break would end the table row in the middle of a cell, so it becomes a space in
        // either shape.
        if (c == '\r' || c == '\n') {
            out += ' ';
        } else if (shape == TTableShape::Markdown &&
                   std::string_view("\\|*_`<>[]").find(c) != std::string_view::npos) {
            out += '\\';
            out += c;
        } else if (shape == TTableShape::Latex &&
                   std::string_view("&%$#_{}").find(c) != std::string_view::npos) {
            out += '\\';
            out += c;
        } else if (shape == TTableShape::Latex && c == '\\') {
            // A backslash before a backslash is a line break in LaTeX, so this character needs a
            // command. The empty braces end the command's name, or letters that follow would be
            // read as part of it.
            out += "\\textbackslash{}";
        } else if (shape == TTableShape::Latex && c == '^') {
            out += "\\^{}";
        } else if (shape == TTableShape::Latex && c == '~') {
            out += "\\textasciitilde{}";
        } else {
            out += c;
        }
    }
    return out;
}

// Characters as a reader sees them: UTF-8 bytes that begin one.
size_t Width(const std::string& text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Header(const std::string& column, const TTableLayout& layout) {
    if (column != "t" || !layout.Degrees) return column;
    switch (layout.Shape) {
    case TTableShape::Csv:
        return "t_deg";
    case TTableShape::Markdown:
        return "t (°)";
    case TTableShape::Latex:
        return "t ($^\\circ$)";
    }
    return column;
}

} // namespace

std::optional<int> DecimalsOf(const std::string& text) {
    return WholeIn(text, 0, LargestDecimals);
}

// The least value is 1 because HandOutTable takes a remainder by it.
std::optional<int> EveryOf(const std::string& text) {
    return WholeIn(text, 1, LargestEvery);
}

// Stops at the first bad name and leaves its reason in `error`, which must be empty on entry,
// since a text already there makes the first name fail. `names` is filled even when the answer is
// false. A name passes if either table has it; whether the table at hand does is for CheckColumns
// or HandOutTable to tell.
bool ColumnsOf(const std::string& text, std::vector<std::string>& names, std::string& error) {
    names = Split(text, ',');
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        if (name.empty())
            error = "--columns takes names separated by commas, such as t,r,x,y, not '" +
                    Visible(text) + "'";
        else if (!Has(PlaneTableColumns, name) && !Has(FigureTableColumns, name))
            error = "--columns: no column '" + Visible(name) +
                    "' in a table (the plane's: " + PlaneTableColumns +
                    "; a figure's: " + FigureTableColumns + ")";
        else if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k), name) !=
                 names.begin() + static_cast<std::ptrdiff_t>(k))
            error = "--columns names '" + name + "' twice";
        if (!error.empty()) return false;
    }
    return true;
}

// An empty list of names passes, which fits a layout whose empty Columns means every column.
void CheckColumns(const std::vector<std::string>& names, const char* columns, const char* table) {
    for (const std::string& name : names)
        if (!Has(columns, name))
            throw TUsageError("--columns: " + std::string(table) + " has no column '" +
                              Visible(name) + "' (" + columns + ")");
}

std::string FixedDecimals(double value, int decimals) {
    return Fixed(value, decimals);
}

// The comments, header and rows are views into `exact`, so its text must stay in place until the
// call returns.
std::string HandOutTable(std::string_view exact, const TTableLayout& layout) {
    std::vector<std::string_view> comments, rows;
    std::string_view headerLine;
    for (std::string_view rest = exact; !rest.empty();) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        // The last line may lack its line break; removing end + 1 characters would then go past
        // the end of the view.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Only lines before the header count as comments. Once a header is found, a line that
        // begins with '#' is a row like any other.
        if (headerLine.empty() && line.starts_with('#'))
            comments.push_back(line.substr(line.starts_with("# ") ? 2 : 1));
        else if (headerLine.empty())
            headerLine = line;
        else
            rows.push_back(line);
    }
    const std::vector<std::string> header = Split(headerLine, ',');
    const std::vector<std::string> names = layout.Columns.empty() ? header : layout.Columns;
    // Positions in the header, in the order asked for. With the header i,t,r,x,y,col,row,status
    // and the columns y,t this holds 4 and 1, and headings, cells and alignment all go by it.
    std::vector<size_t> picked;
    for (const std::string& name : names) {
        auto at = std::find(header.begin(), header.end(), name);
        if (at == header.end())
            throw TUsageError("--columns: the table has no column '" + Visible(name) + "' (" +
                              std::string(headerLine) + ")");
        picked.push_back(static_cast<size_t>(at - header.begin()));
    }

    // Which rows are kept: every K-th of a curve from its first, and its last, which shows
    // where the curve ends or where sampling stopped.
    const auto curveColumn = std::find(header.begin(), header.end(), "curve");
    std::vector<std::string> fields, next;
    std::vector<bool> kept(rows.size(), false);
    // inCurve is the row's place in its own curve. With Every = 3 a curve of 8 samples keeps
    // places 0, 3, 6 and, as its last, 7.
    for (size_t k = 0, inCurve = 0; k < rows.size(); ++k, ++inCurve) {
        CsvFields(rows[k], fields);
        bool last = k + 1 == rows.size();
        if (!last && curveColumn != header.end()) {
            const size_t c = static_cast<size_t>(curveColumn - header.begin());
            CsvFields(rows[k + 1], next);
            // A row too short to have a curve field counts as the end of a curve, and so is kept.
            last = c >= fields.size() || c >= next.size() || fields[c] != next[c];
        }
        kept[k] = inCurve % static_cast<size_t>(layout.Every) == 0 || last;
        // The loop's ++inCurve wraps this largest value round to 0, so the next row starts a new
        // curve.
        if (last) inCurve = static_cast<size_t>(-1);
    }

    // Uses the outer `fields` as its working space, so the marking of rows above must be done with
    // it. `cells` gets one entry for each picked column, even where the row is short.
    auto cellsOf = [&](std::string_view row, std::vector<std::string>& cells) {
        CsvFields(row, fields);
        cells.clear();
        for (size_t column : picked) {
            const std::string& name = header[column];
            std::string field = column < fields.size() ? fields[column] : std::string();
            // An empty number stays an empty cell; formatted, it would show the 0 that `value`
            // starts from.
            if (!field.empty() && IsReal(name)) {
                double value = 0;
                std::from_chars(field.data(), field.data() + field.size(), value);
                field = name == "t" && layout.Degrees ? Degrees(value, layout.Decimals)
                                                      : Fixed(value, layout.Decimals);
            } else if (layout.Shape != TTableShape::Csv) {
                // CSV text is left alone here because AppendCsvField takes it when the row is
                // written.
                field = Escaped(field, layout.Shape);
            }
            cells.push_back(std::move(field));
        }
    };
    std::vector<std::string> headings;
    for (size_t column : picked)
        headings.push_back(Header(header[column], layout));

    std::string out;
    if (layout.Shape == TTableShape::Csv) {
        for (std::string_view comment : comments)
            out.append("# ").append(comment).append("\n");
        for (size_t k = 0; k < headings.size(); ++k)
            out += (k ? "," : "") + headings[k];
        out += '\n';
        std::vector<std::string> cells;
        for (size_t k = 0; k < rows.size(); ++k) {
            if (!kept[k]) continue;
            cellsOf(rows[k], cells);
            for (size_t c = 0; c < cells.size(); ++c) {
                if (c) out += ',';
                AppendCsvField(out, cells[c]);
            }
            out += '\n';
        }
        return out;
    }

    // Markdown and LaTeX are read as text too: each column padded to its widest cell.
    std::vector<size_t> widths;
    // These widths must cover the headings and each kept row before line() runs: it subtracts a
    // cell's width from them in unsigned arithmetic, and a wider cell would wrap round to a huge
    // padding.
    for (const std::string& heading : headings)
        widths.push_back(std::max<size_t>(3, Width(heading)));
    std::vector<std::string> cells;
    // Cells are made once here to be measured and again below to be written, so the whole
    // formatted table is not held in memory beside the output.
    for (size_t k = 0; k < rows.size(); ++k) {
        if (!kept[k]) continue;
        cellsOf(rows[k], cells);
        for (size_t c = 0; c < cells.size(); ++c)
            widths[c] = std::max(widths[c], Width(cells[c]));
    }
    const bool markdown = layout.Shape == TTableShape::Markdown;
    // The status is text and reads from the left; the other columns are aligned right.
    auto leftAligned = [&](size_t c) { return header[picked[c]] == "status"; };
    auto line = [&](const std::vector<std::string>& row) {
        if (markdown) out += "| ";
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string padding(widths[c] - Width(row[c]), ' ');
            if (c) out += markdown ? " | " : " & ";
            // The last cell of a LaTeX row is not padded: nothing follows it but the row's end.
            const bool pad = markdown || c + 1 < row.size();
            out += leftAligned(c) ? row[c] + (pad ? padding : "") : padding + row[c];
        }
        out += markdown ? " |\n" : " \\\\\n";
    };
    for (std::string_view comment : comments) {
        if (markdown) {
            out.append("<!-- ").append(comment).append(" -->\n");
            continue;
        }
        // TeX reads a line of a file whole, comment or not: a long one goes on in lines of
        // its own, as a LaTeX figure's stored inputs do.
        out += "% ";
        // The first pass always runs, so an empty comment still gets its line. A comment of
        // exactly one chunk takes one line, and one character more makes a second, which opens
        // with TexStoredMore.
        for (bool first = true; first || !comment.empty(); first = false) {
            if (!first) out += TexStoredMore;
            const size_t take = std::min(comment.size(), TexStoredChunk);
            out.append(comment.substr(0, take)) += '\n';
            comment.remove_prefix(take);
        }
    }
    if (markdown) {
        out += '\n';
        line(headings);
        out += '|';
        // A colon and width + 1 dashes fill the same space as a cell with its two blanks: for
        // width 3, five characters each. The colon's side tells Markdown the alignment.
        for (size_t c = 0; c < widths.size(); ++c)
            out += leftAligned(c) ? ':' + std::string(widths[c] + 1, '-') + '|'
                                  : std::string(widths[c] + 1, '-') + ":|";
        out += '\n';
    } else {
        out += "\\begin{tabular}{";
        // One letter for each column: i,t,status gives rrl.
        for (size_t c = 0; c < widths.size(); ++c)
            out += leftAligned(c) ? 'l' : 'r';
        out += "}\n\\hline\n";
        line(headings);
        out += "\\hline\n";
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        if (!kept[k]) continue;
        cellsOf(rows[k], cells);
        line(cells);
    }
    if (!markdown) out += "\\hline\n\\end{tabular}\n";
    return out;
}
