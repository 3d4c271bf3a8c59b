/*
 * Binds each output format to the way it is told apart, read back and written, through one table
 * of entries that the other lookups walk. A reader takes a file's bytes and fills a TReadBack, or
 * returns false with the reason in `error`; a claim test reads the same bytes into scratch objects
 * and answers whether they hold a figure. In the other direction a path's extension picks the
 * format, and Encode gathers the stored texts, calls the entry's encoder and, for a table,
 * reshapes the result. The texts are order-sensitive: additions go in before the last one, which
 * stays last.
 */
#include "render/Formats.h"

#include "render/Messages.h"

#include "figure/Svg.h"
#include "figure/Tex.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// --- Reading back ----------------------------------------------------------------------

bool ReadPng(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    // A PNG keeps its inputs as separate keyword and value texts, so this fills Texts and leaves
    // StoredLine as it came, unlike the readers below.
    TPngOutline outline;
    if (!ReadPngOutline(bytes, outline, error)) return false;
    file.Texts = std::move(outline.Texts);
    file.Width = outline.Width;
    file.Height = outline.Height;
    return true;
}

bool ReadBmp(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    TBmpOutline outline;
    // The bound goes into the parser itself, so an oversized note is its business to refuse and no
    // length is checked here.
    if (!ReadBmpOutline(bytes, outline, error, LargestStoredLine)) return false;
    file.Width = outline.Width;
    file.Height = outline.Height;
    file.StoredLine = std::move(outline.Note);
    return true;
}

// Its blocks are walked to the trailer, never decoded: cheap whatever they hold.
bool ReadGif(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    // LargestFrames bounds what the outline may gather from a file that claims very many images.
    if (!ReadGifOutline(bytes, file.Gif, error, LargestFrames)) return false;
    // These checks come after the walk because they need its results. Each sets a reason and the
    // test below turns it into a refusal, so `error` has to be empty when the reader is called.
    // The side limit is 8 * 500 = 4000: a width of 4000 passes, 4001 is refused.
    if (!file.Gif.GlobalColours)
        error = "a GIF without a global colour table";
    else if (file.Gif.Frames.empty())
        error = "a GIF without an image";
    else if (file.Gif.Width > 8 * 500 || file.Gif.Height > 8 * 500)
        error = Format("a GIF of %d x %d pixels, more than %d a side", file.Gif.Width,
                       file.Gif.Height, 8 * 500);
    if (!error.empty()) return false;
    file.Width = file.Gif.Width;
    file.Height = file.Gif.Height;
    file.StoredLine = file.Gif.StoredLine;
    return true;
}

// A view, not a copy: it is valid only while `bytes` lives and is not resized or reassigned.
std::string_view TextOf(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool ReadSvg(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    // The drawing is parsed first, so a stored line is taken only from an SVG whose drawing could
    // be read.
    if (!ReadSvgDrawing(TextOf(bytes), file.Svg, error)) return false;
    file.StoredLine = StoredLineOfSvg(bytes);
    return true;
}

// A PDF ends with "%%EOF" and at most a line end after it; a later update would end with its
// own. Anything else after it is another file riding along. One without any end is left to
// the reading of its objects, which names what it lacks.
bool EndsAsAPdf(const std::vector<uint8_t>& bytes) {
    constexpr std::string_view End = "%%EOF";
    auto same = [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); };
    // The search is for the last marker, since a PDF that was updated holds several and only what
    // follows the final one matters.
    auto last = std::find_end(bytes.begin(), bytes.end(), End.begin(), End.end(), same);
    if (last == bytes.end()) return true;
    // Any run of CR and LF bytes passes, an empty one included; a single other byte fails. So
    // "%%EOF" and "%%EOF\r\n" are accepted, while "%%EOF\n" followed by a space is not.
    return std::all_of(last + static_cast<std::ptrdiff_t>(End.size()), bytes.end(),
                       [](uint8_t byte) { return byte == '\r' || byte == '\n'; });
}

bool ReadPdf(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    // Checked before the objects are parsed, so that trailing bytes are reported as such whatever
    // the parser would make of them.
    if (!EndsAsAPdf(bytes)) {
        error = "bytes after the end of the PDF (its last %%EOF)";
        return false;
    }
    if (!ReadPdfDrawing(TextOf(bytes), file.Pdf, error)) return false;
    file.StoredLine = file.Pdf.StoredLine;
    return true;
}

// The stored line among the leading comment lines of a text file, each line `open`, its text
// and `close`: a table's "# " lines, a Markdown table's "<!-- " ... " -->", a LaTeX file's
// "% " lines, where it may go on in lines that begin with TexStoredMore (`goesOn`), since TeX
// reads a line of a file whole. Only that line is copied, and only once it is found short
// enough to be one.
bool ReadCommentedLine(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error,
                       std::string_view open, std::string_view close = "", bool goesOn = false) {
    // The mark is searched for together with the opening, but only the opening is cut off later:
    // StoredLine keeps StoredLineMark at its start, which IsFigureLine relies on.
    const std::string mark = std::string(open) + StoredLineMark;
    const std::string_view more = TexStoredMore;
    auto at = bytes.begin();
    // The length is compared first because std::equal would otherwise read past the end of a short
    // last line.
    auto startsWith = [](auto from, auto end, std::string_view text) {
        return static_cast<size_t>(end - from) >= text.size() &&
               std::equal(text.begin(), text.end(), from);
    };
    auto tooLong = [&] {
        error = "stored inputs of more than " + std::to_string(LargestStoredLine) + " bytes";
        return false;
    };
    // Only the first character of `open` decides whether a line still belongs to the leading
    // comments, so "#x" does not stop the scan of a table. The first line that begins otherwise,
    // an empty one too, ends it, and the body of the file is never searched.
    while (at != bytes.end() && *at == static_cast<uint8_t>(open.front())) {
        auto end = std::find(at, bytes.end(), '\n');
        if (startsWith(at, end, mark)) {
            // The count takes in `close`: with " -->" a Markdown line's text can have at most
            // LargestStoredLine - 4 bytes.
            if (static_cast<size_t>(end - at) - open.size() > LargestStoredLine) return tooLong();
            // The line must have room for the mark and `close` side by side, so that the same
            // bytes cannot serve as both. An empty `close` fits any line. The line runs up to the
            // LF, so a Markdown line ending in CR LF ends in "-->\r", does not match and counts as
            // damaged.
            if (static_cast<size_t>(end - at) < mark.size() + close.size() ||
                !std::equal(close.begin(), close.end(),
                            end - static_cast<std::ptrdiff_t>(close.size()))) {
                error = "damaged stored inputs";
                return false;
            }
            // Assigned before the continuation lines are looked at, so when one of them makes the
            // whole too long, StoredLine still holds the beginning. ClaimsTex depends on that.
            file.StoredLine.assign(at + static_cast<std::ptrdiff_t>(open.size()),
                                   end - static_cast<std::ptrdiff_t>(close.size()));
            // Each following line that begins with `more` is joined on without that prefix and
            // without its line end; the first that does not begin so ends the stored line. A last
            // line without LF leaves `end` at the end of the bytes, which stops the loop before
            // `end + 1` could step past them.
            while (goesOn && end != bytes.end()) {
                at = end + 1;
                end = std::find(at, bytes.end(), '\n');
                if (!startsWith(at, end, more)) break;
                // Tested before the append, so the string never grows past the limit. The prefix
                // is counted although it is not copied, which makes the test slightly stricter
                // than the joined length.
                if (file.StoredLine.size() + static_cast<size_t>(end - at) > LargestStoredLine)
                    return tooLong();
                file.StoredLine.append(at + static_cast<std::ptrdiff_t>(more.size()), end);
            }
            // The first marked line wins; later ones are not looked at.
            return true;
        }
        // Steps over the LF, except after a last line that has none, where `at` must stay at the
        // end.
        at = end == bytes.end() ? end : end + 1;
    }
    // No stored line is not an error: StoredLine stays as it came, and the caller has to tell an
    // empty one apart.
    return true;
}

bool ReadTable(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    return ReadCommentedLine(bytes, file, error, "# ");
}

bool ReadMarkdownTable(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    return ReadCommentedLine(bytes, file, error, "<!-- ", " -->");
}

bool ReadLatex(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    return ReadCommentedLine(bytes, file, error, "% ", "", true);
}

// --- Figures ---------------------------------------------------------------------------

bool IsFigureLine(const std::string& line) {
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // scan the rest of a long line.
    return line.rfind(FigureLineStart(), 0) == 0;
}

bool ClaimsPng(const std::vector<uint8_t>& bytes) {
    TPngOutline outline;
    std::string error;
    // A PNG that cannot be walked is simply not claimed, and its error is dropped.
    if (!ReadPngOutline(bytes, outline, error)) return false;
    for (const auto& [keyword, value] : outline.Texts)
        if (keyword == FigureKeyword) return true;
    return false;
}

// Its one text, the stored line; its pixels are RGBA, which the plane's reader does not take.
bool ReadFigurePng(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    TPngOutline outline;
    if (!ReadPngOutline(bytes, outline, error)) return false;
    file.Width = outline.Width;
    file.Height = outline.Height;
    // A file without the keyword still reads as true with StoredLine untouched; if the keyword
    // came twice, the last value would stay.
    for (const auto& [keyword, value] : outline.Texts)
        if (keyword == FigureKeyword) file.StoredLine = value;
    return true;
}

bool ClaimsSvg(const std::vector<uint8_t>& bytes) {
    // The line is tested as it stands in the file, before the unescaping ReadFigureSvg does, so
    // FigureLineStart has to look the same in escaped form.
    return IsFigureLine(StoredLineOfSvg(bytes));
}

// What it draws is its own: only its stored line is read.
bool ReadFigureSvg(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    if (!UnescapeStoredLine(StoredLineOfSvg(bytes), file.StoredLine)) {
        error = "damaged stored inputs";
        return false;
    }
    return true;
}

bool ClaimsPdf(const std::vector<uint8_t>& bytes) {
    // The end of the file is not checked here: a figure PDF with bytes after its end is still
    // claimed, and ReadFigurePdf then refuses it with the reason.
    return IsFigureLine(StoredLineOfPdf(bytes));
}

bool ReadFigurePdf(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error) {
    if (!EndsAsAPdf(bytes)) {
        error = "bytes after the end of the PDF (its last %%EOF)";
        return false;
    }
    file.StoredLine = StoredLineOfPdf(bytes);
    return true;
}

bool ClaimsTable(const std::vector<uint8_t>& bytes) {
    TReadBack file;
    std::string error;
    // Reads into a scratch object, so a damaged or overlong stored line makes the claim false;
    // compare ClaimsTex, which ignores the reader's verdict.
    return ReadTable(bytes, file, error) && IsFigureLine(file.StoredLine);
}

bool ClaimsMarkdownTable(const std::vector<uint8_t>& bytes) {
    TReadBack file;
    std::string error;
    return ReadMarkdownTable(bytes, file, error) && IsFigureLine(file.StoredLine);
}

// A figure's LaTeX file is a table or a picture, told apart by the table's tabular.
bool HoldsTabular(const std::vector<uint8_t>& bytes) {
    // The leading LF asks for a tabular at the very start of a line, so one named inside a "% "
    // comment, or indented, does not count.
    constexpr std::string_view Tabular = "\n\\begin{tabular}";
    return std::search(bytes.begin(), bytes.end(), Tabular.begin(), Tabular.end()) != bytes.end();
}

bool ClaimsLatexTable(const std::vector<uint8_t>& bytes) {
    TReadBack file;
    std::string error;
    return ReadLatex(bytes, file, error) && IsFigureLine(file.StoredLine) && HoldsTabular(bytes);
}

// Also one whose stored inputs go on too long: its reading back then says so.
bool ClaimsTex(const std::vector<uint8_t>& bytes) {
    TReadBack file;
    std::string error;
    // The result is ignored on purpose: for overlong inputs ReadLatex returns false but has
    // already stored the first line, which is enough to recognise a figure.
    ReadLatex(bytes, file, error);
    return IsFigureLine(file.StoredLine) && !HoldsTabular(bytes);
}

// --- Writing ---------------------------------------------------------------------------

// Encoded from the plane's own rows: a copy would take a quarter of a megabyte of fresh
// memory, about as long to touch as the whole encoding.
std::vector<uint8_t> WritePng(const TPlaneCopy& figure, const TAnimation&) {
    return EncodePng(*figure.Plane.Image1->Bitmap(), figure.Scale, figure.Texts);
}

std::vector<uint8_t> WriteBmp(const TPlaneCopy& figure, const TAnimation&) {
    // A BMP gets the texts joined into one line, where the PNG writer hands them over separately.
    return EncodeBmp(*figure.Plane.Image1->Bitmap(), figure.Scale, StoredLine(figure.Texts));
}

std::vector<uint8_t> WriteGif(const TPlaneCopy& figure, const TAnimation& animation) {
    return EncodeGif(figure, animation);
}

std::vector<uint8_t> WriteSvg(const TPlaneCopy& figure, const TAnimation&) {
    return EncodeSvg(figure);
}

std::vector<uint8_t> WritePdf(const TPlaneCopy& figure, const TAnimation&) {
    return EncodePdf(figure);
}

// Serves the plane's three table formats alike: it gives the same plain table for each, and Encode
// turns that into Markdown or LaTeX afterwards.
std::vector<uint8_t> WriteTable(const TPlaneCopy& figure, const TAnimation&) {
    std::string table = EncodeTable(figure);
    return std::vector<uint8_t>(table.begin(), table.end());
}

} // namespace

// Built on the first call and kept for the whole run, so references to entries stay valid.
const std::vector<TFormatEntry>& Formats() {
    // Figure entries share extensions and opening bytes with the plane's, so those alone cannot
    // separate the two; the claim function at the end of an entry does. Figure entries have a null
    // encoder, so they must not reach Encode below. In "\x89PNG" the hex escape ends at the P only
    // because P is no hex digit; a letter from A to F there would be swallowed.
    static const std::vector<TFormatEntry> formats = {
        {TFormat::Png,
         "PNG",
         ".png",
         "-o",
         nullptr,
         {"\x89PNG", {}},
         0,
         true,
         true,
         TComparison::Pixels,
         ReadPng,
         WritePng},
        {TFormat::Bmp,
         "BMP",
         ".bmp",
         "-o",
         nullptr,
         {"BM", {}},
         54,
         true,
         false,
         TComparison::Pixels,
         ReadBmp,
         WriteBmp},
        {TFormat::Gif,
         "GIF",
         ".gif",
         "--animate",
         "a GIF is the curve being traced: --animate FILE",
         {"GIF87a", "GIF89a"},
         0,
         true,
         false,
         TComparison::Frames,
         ReadGif,
         WriteGif},
        {TFormat::Svg,
         "SVG",
         ".svg",
         "-o",
         nullptr,
         {"<?xml", "<svg"},
         0,
         false,
         false,
         TComparison::Drawing,
         ReadSvg,
         WriteSvg},
        {TFormat::Pdf,
         "PDF",
         ".pdf",
         "-o",
         nullptr,
         {"%PDF-", {}},
         0,
         false,
         false,
         TComparison::Drawing,
         ReadPdf,
         WritePdf},
        {TFormat::Table,
         "table",
         nullptr,
         "--table",
         nullptr,
         {"#", {}},
         0,
         false,
         false,
         TComparison::Text,
         ReadTable,
         WriteTable},
        {TFormat::TableMarkdown,
         "Markdown table",
         nullptr,
         "--table",
         nullptr,
         {"<!--", {}},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadMarkdownTable,
         WriteTable},
        {TFormat::TableLatex,
         "LaTeX table",
         nullptr,
         "--table",
         nullptr,
         {"% ", {}},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadLatex,
         WriteTable,
         false,
         HoldsTabular},
        {TFormat::FigurePng,
         "figure PNG",
         ".png",
         "--figure -o",
         nullptr,
         {"\x89PNG", {}},
         0,
         true,
         false,
         TComparison::Pixels,
         ReadFigurePng,
         nullptr,
         true,
         ClaimsPng},
        {TFormat::FigureSvg,
         "figure SVG",
         ".svg",
         "--figure -o",
         nullptr,
         {"<?xml", "<svg"},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadFigureSvg,
         nullptr,
         true,
         ClaimsSvg},
        {TFormat::FigurePdf,
         "figure PDF",
         ".pdf",
         "--figure -o",
         nullptr,
         {"%PDF-", {}},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadFigurePdf,
         nullptr,
         true,
         ClaimsPdf},
        {TFormat::FigureTable,
         "figure table",
         nullptr,
         "--figure --table",
         nullptr,
         {"#", {}},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadTable,
         nullptr,
         true,
         ClaimsTable},
        {TFormat::FigureTableMarkdown,
         "figure Markdown table",
         nullptr,
         "--figure --table",
         nullptr,
         {"<!--", {}},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadMarkdownTable,
         nullptr,
         true,
         ClaimsMarkdownTable},
        {TFormat::FigureTableLatex,
         "figure LaTeX table",
         nullptr,
         "--figure --table",
         nullptr,
         {"% ", {}},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadLatex,
         nullptr,
         true,
         ClaimsLatexTable},
        {TFormat::FigureTex,
         "figure LaTeX",
         ".tex",
         "--figure -o",
         nullptr,
         {"%", {}},
         0,
         false,
         false,
         TComparison::Bytes,
         ReadLatex,
         nullptr,
         true,
         ClaimsTex},
    };
    return formats;
}

const TFormatEntry& EntryOf(TFormat format) {
    for (const TFormatEntry& entry : Formats())
        if (entry.Format == format) return entry;
    // A TFormat without an entry ends the program, so a new enumerator needs its row in Formats.
    std::abort();
}

std::string FigureLineStart() {
    // The "=" closes the keyword, so a longer keyword that merely begins with FigureKeyword does
    // not match.
    return std::string(StoredLineMark) + FigureKeyword + "=";
}

std::string LowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/curve" gives "", while "out/Curve.PNG"
    // gives ".png". A name that is nothing but ".svg" counts as an extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    // Only ASCII letters are lowered, so the result does not depend on the locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

TFormat OutputFormat(const std::string& path) {
    if (path == "-") {
        // The standard output has no name to judge by, so it gets a PNG, whose binary bytes are
        // kept off a terminal.
        if (isatty(STDOUT_FILENO))
            throw TUsageError("will not write a PNG to a terminal: redirect the standard output "
                              "or give -o FILE");
        return TFormat::Png;
    }
    const std::string extension = LowerExtension(path);
    std::vector<const char*> named;
    for (const TFormatEntry& entry : Formats()) {
        // Figure entries are passed over here, so ".png" finds the plane's PNG and not the
        // figure's.
        if (!entry.Extension || entry.Figure) continue;
        const bool output = std::string_view(entry.WrittenBy) == "-o";
        if (extension == entry.Extension) {
            if (output) return entry.Format;
            // Reached when the extension is known but written by another option, as with ".gif";
            // such an entry must carry a Refusal text.
            throw TUsageError(entry.Refusal);
        }
        if (output) named.push_back(entry.Extension);
    }
    // A name only a figure is written as (.tex).
    for (const TFormatEntry& entry : Formats())
        if (entry.Figure && entry.Extension && extension == entry.Extension)
            throw TUsageError(std::string("a ") + entry.Extension +
                              " file is a figure: give --figure");
    std::string list;
    // Commas between the names and " or " before the last: the four "-o" entries give ".png, .bmp,
    // .svg or .pdf". The first loop has run to its end by now, so the list is complete.
    for (size_t k = 0; k < named.size(); ++k)
        list += (k == 0 ? "" : k + 1 == named.size() ? " or " : ", ") + std::string(named[k]);
    throw TUsageError("cannot tell the format of '" + Visible(path) + "': give a " + list +
                      " name");
}

// Never refuses a name: anything but ".md" and ".tex", "-" included, gets the plain table.
TFormat TableFormat(const std::string& path, bool figure) {
    const std::string extension = LowerExtension(path);
    if (extension == ".md") return figure ? TFormat::FigureTableMarkdown : TFormat::TableMarkdown;
    if (extension == ".tex") return figure ? TFormat::FigureTableLatex : TFormat::TableLatex;
    return figure ? TFormat::FigureTable : TFormat::Table;
}

bool IsTable(TFormat format) {
    // A new table format has to be added here too; otherwise Encode returns its bytes without
    // table texts or layout.
    switch (format) {
    case TFormat::Table:
    case TFormat::TableMarkdown:
    case TFormat::TableLatex:
    case TFormat::FigureTable:
    case TFormat::FigureTableMarkdown:
    case TFormat::FigureTableLatex:
        return true;
    default:
        return false;
    }
}

// Stores just the options that were given, so a table made without them carries no trace of them.
// A figure's Angles are left out.
void AddTableTexts(TStoredTexts& texts, const TOptions& options, bool figure) {
    TStoredTexts added;
    if (options.Columns) added.emplace_back(ColumnsKeyword, *options.Columns);
    if (options.Decimals) added.emplace_back(DecimalsKeyword, std::to_string(*options.Decimals));
    if (options.Every) added.emplace_back(EveryKeyword, std::to_string(*options.Every));
    if (options.Angles && !figure) added.emplace_back(AnglesKeyword, *options.Angles);
    // Inserted before the last text, which must exist: `texts` may not be empty. With texts A, Z
    // and the options Decimals 3 and Every 5 the order becomes A, decimals, every, Z.
    texts.insert(texts.end() - 1, added.begin(), added.end());
}

std::optional<TTableLayout> HandOutLayout(const TOptions& options, TFormat format, bool degrees) {
    const bool figure = EntryOf(format).Figure;
    TTableLayout layout;
    layout.Shape = format == TFormat::TableMarkdown || format == TFormat::FigureTableMarkdown
                       ? TTableShape::Markdown
                   : format == TFormat::TableLatex || format == TFormat::FigureTableLatex
                       ? TTableShape::Latex
                       : TTableShape::Csv;
    // No layout means the table stays byte for byte as encoded. That holds only for the plain
    // shape with no option that changes it; Markdown and LaTeX get a layout even without options.
    // For a figure, Angles alone does not ask for one.
    if (layout.Shape == TTableShape::Csv && !options.Columns && !options.Decimals &&
        !options.Every && (figure || !options.Angles))
        return std::nullopt;
    std::string error;
    if (options.Columns && !ColumnsOf(*options.Columns, layout.Columns, error))
        throw TUsageError(error);
    layout.Decimals = options.Decimals;
    // Unset, every row is kept, as a step of 1.
    layout.Every = options.Every.value_or(1);
    // `degrees` counts only for a figure; for the plane an unset Angles compares unequal to
    // "degrees" and gives false.
    layout.Degrees = figure ? degrees : options.Angles == "degrees";
    return layout;
}

// Checks the column names without keeping them, against the set the figure's or the plane's table
// offers. A list that cannot be parsed throws TUsageError; with no list there is nothing to check.
void CheckTableColumns(const TOptions& options, bool figure) {
    std::vector<std::string> names;
    std::string error;
    if (!options.Columns) return;
    if (!ColumnsOf(*options.Columns, names, error)) throw TUsageError(error);
    CheckColumns(names, figure ? FigureTableColumns : PlaneTableColumns,
                 figure ? "a figure's table" : "the plane's table");
}

TAnimation AnimationOf(const TOptions& options, const TRenderOutcome& outcome) {
    // The default follows the number of segments within 1 to 100: 0 segments give 1 frame, 40 give
    // 40, 250 give 100. Frames given by the user are taken as they are, without the clamp.
    return {options.Frames.value_or(std::clamp(outcome.Segments, 1, 100)),
            options.Seconds.value_or(4.0)};
}

std::vector<uint8_t> Encode(TFormat format, const TRenderOutcome& outcome,
                            const TOptions& options) {
    const int scale = options.Scale.value_or(1);
    const TAnimation animation = AnimationOf(options, outcome);
    // The outcome must hold a plane, which is dereferenced unchecked.
    TPlaneCopy figure{outcome, *outcome.Plane, scale, StoredTexts(options.Inputs, scale)};
    // Added before AddTableTexts runs, so this text stands ahead of the table options; both go in
    // before the last text.
    if (IsTable(format) && options.Measure)
        figure.Texts.insert(figure.Texts.end() - 1, {MeasureKeyword, "on"});
    if (format == TFormat::Gif) {
        char seconds[32];
        // 17 significant digits bring back exactly the same double when read: 4 is written as "4",
        // 0.1 as "0.10000000000000001". The longest such text has 24 characters, so 32 bytes are
        // enough.
        std::snprintf(seconds, sizeof seconds, "%.17g", animation.Seconds);
        // The numbers stored are those in effect after the defaults, so the file tells its frames
        // and seconds even when neither was given.
        figure.Texts.insert(figure.Texts.end() - 1,
                            {FramesKeyword, std::to_string(animation.Frames)});
        figure.Texts.insert(figure.Texts.end() - 1, {SecondsKeyword, seconds});
    }
    if (!IsTable(format)) return EntryOf(format).Encode(figure, animation);
    AddTableTexts(figure.Texts, options, false);
    // The texts have to be complete by now, since the encoder writes them into the table.
    std::vector<uint8_t> table = EntryOf(format).Encode(figure, animation);
    if (std::optional<TTableLayout> layout = HandOutLayout(options, format, false)) {
        // HandOutTable reads `table` through a view, so its result goes into a string of its own
        // before `table` is overwritten.
        std::string handOut = HandOutTable(TextOf(table), *layout);
        table.assign(handOut.begin(), handOut.end());
    }
    return table;
}
