/*
 * Reads a figure's option words, draws the figure once and turns that drawing into the bytes of
 * each file wanted, or compares it with a file already written. RequestOf turns the words into
 * typed values, DrawFigure lays the figure out and keeps the texts to store beside it, and
 * TDrawnFigure::Encode makes the bytes for both RenderFigure and CheckFigure. Words read from a
 * file go through StoredWords first, and MergedFigureWords then puts the command line's after
 * them, which works because the last word for an option wins. Encode is to be called only once
 * DrawFigure has returned true.
 */
#include "render/FigureRun.h"

#include "figure/Figure.h"
#include "figure/Svg.h"
#include "figure/Tex.h"
#include "render/FigureOutput.h"
#include "render/Formats.h"
#include "render/MeasureLines.h"
#include "render/Messages.h"

#include <algorithm>
#include <charconv>

namespace {

// The options of a figure in the order its file stores them.
constexpr const char* FigureOptions[] = {
    "--x1",       "--x2",    "--y1",     "--y2",         "--size",      "--dpi", "--line-width",
    "--theme",    "--grid",  "--angles", "--negative-r", "--title",     "--t1",  "--t2",
    "--segments", "--label", "--colour", "--dash",       "--standalone"};
// The formula comes first because RequestOf takes the front word of a curve as its formula. The
// other options here are in FigureOptions too, where they hold for every curve that does not set
// its own.
constexpr const char* CurveOptions[] = {"--formula", "--t1",   "--t2",      "--label",
                                        "--colour",  "--dash", "--segments"};

// The last value given for `option`, or null.
const std::string* Last(const std::vector<TFigureWord>& words, std::string_view option) {
    // The search runs from the back, so of --dpi 150 followed by --dpi 300 it finds 300.
    // MergedFigureWords relies on this when it appends the command line's words to a file's. The
    // pointer returned points into `words` and lasts only as long as that vector is left
    // unchanged.
    for (auto word = words.rbegin(); word != words.rend(); ++word)
        if (word->Option == option) return &word->Value;
    return nullptr;
}

// Each option once, its last value, in `order`.
template <size_t N>
std::vector<TFigureWord> Canonical(const std::vector<TFigureWord>& words,
                                   const char* const (&order)[N]) {
    std::vector<TFigureWord> kept;
    // A word whose option is not in `order` is dropped here without an error, so a new option has
    // to be added to the table as well, or the files will not store it.
    for (const char* option : order)
        if (const std::string* value = Last(words, option)) kept.push_back({option, *value});
    return kept;
}

// The error is thrown as a TUsageError because that is the type StoredWords catches to name the
// file a bad value came from.
double Constant(const std::string& text, const char* option) {
    TReadResult<double> read = ReadConstant(text, option);
    if (!read.Ok) throw TUsageError(read.Error);
    return read.Value;
}

// Does for the other readers what Constant does for ReadConstant. The result is taken by value so
// that its value can be moved out; a member is not moved by a plain return.
template <typename T> T Checked(TReadResult<T> read) {
    if (!read.Ok) throw TUsageError(read.Error);
    return std::move(read.Value);
}

// One of a few words.
template <typename T, size_t N>
T Choice(const std::string& text, const char* option,
         const std::pair<const char*, T> (&choices)[N]) {
    // Gathers the names passed over, so that when nothing matches the error can list them all, as
    // in "--grid takes polar|cartesian|none, not 'x'". The match is exact, capitals included.
    std::string names;
    for (const auto& [name, value] : choices) {
        if (text == name) return value;
        names += (names.empty() ? "" : "|") + std::string(name);
    }
    throw TUsageError(std::string(option) + " takes " + names + ", not '" + Visible(text) + "'");
}

// The most pixels a figure's PNG may have (5000 x 5000; A4 at 600 dpi is 35 million): its
// painting holds a few copies of them, four bytes a pixel each.
constexpr double LargestPixels = 25e6;

// The design, which decides what is drawn, with the two settings that matter only when it is
// encoded or its pixels are counted. The values here hold when the words do not give the option.
struct TFigureRequest {
    TFigureDesign Design;
    double Dpi = 300;
    bool Standalone = false; // a LaTeX file is a whole document, not a picture to \input
};

// An option that is not a curve's falls through and changes nothing: RequestOf passes every shared
// word here, --title and --grid among them, and sets the formula itself. Words are applied in the
// order of the calls, so a later one overwrites an earlier one.
void ApplyCurveWord(TFigureCurve& curve, const TFigureWord& word) {
    const char* option = word.Option.c_str();
    if (word.Option == "--t1")
        curve.T1 = Constant(word.Value, option);
    else if (word.Option == "--t2")
        curve.T2 = Constant(word.Value, option);
    else if (word.Option == "--segments")
        curve.Segments = Checked(ReadWhole(word.Value, option, 1, MaxFigureSegments));
    else if (word.Option == "--label")
        curve.Label = word.Value;
    else if (word.Option == "--colour")
        curve.Colour = Checked(ReadColour(word.Value, option));
    else if (word.Option == "--dash")
        curve.Dash = Checked(ReadDash(word.Value, option));
}

// Every number read strictly, every error naming its option.
TFigureRequest RequestOf(const TFigureWords& words) {
    // Applied to every word before any is read, so a text is refused even where a later word for
    // the same option would have replaced it.
    auto refuseText = [](const TFigureWord& word) {
        if (auto refusal = RefusalOf(word.Value))
            throw TUsageError(word.Option + " takes " + *refusal + ": '" + Visible(word.Value) +
                              "'");
    };
    std::for_each(words.Shared.begin(), words.Shared.end(), refuseText);
    for (const std::vector<TFigureWord>& curve : words.Curves)
        std::for_each(curve.begin(), curve.end(), refuseText);
    TFigureRequest request;
    TFigureDesign& design = request.Design;
    const std::vector<TFigureWord>& shared = words.Shared;
    // The resolution has to be read before --size, since ReadPageSize is passed it; in the other
    // order the size would be read at the default 300 whatever --dpi says.
    if (const std::string* dpi = Last(shared, "--dpi"))
        request.Dpi = Checked(ReadNumberIn(*dpi, "--dpi", 36, 2400));
    if (const std::string* size = Last(shared, "--size"))
        design.Size = Checked(ReadPageSize(*size, request.Dpi));
    if (const std::string* width = Last(shared, "--line-width"))
        design.LineWidth = Checked(ReadNumberIn(*width, "--line-width", 0.05, 20));
    if (const std::string* theme = Last(shared, "--theme"))
        design.Theme = Choice<TTheme>(*theme, "--theme",
                                      {{"light", TTheme::Light},
                                       {"dark", TTheme::Dark},
                                       {"transparent", TTheme::Transparent}});
    if (const std::string* grid = Last(shared, "--grid"))
        design.Grid = Choice<TGridKind>(*grid, "--grid",
                                        {{"polar", TGridKind::Polar},
                                         {"cartesian", TGridKind::Cartesian},
                                         {"none", TGridKind::None}});
    if (const std::string* angles = Last(shared, "--angles"))
        design.Angles = Choice<TAngleUnit>(
            *angles, "--angles", {{"pi", TAngleUnit::Pi}, {"degrees", TAngleUnit::Degrees}});
    if (const std::string* negative = Last(shared, "--negative-r"))
        design.Negative = Choice<TNegativeR>(*negative, "--negative-r",
                                             {{"draw", TNegativeR::Draw},
                                              {"dashed", TNegativeR::Dashed},
                                              {"omit", TNegativeR::Omit}});
    if (const std::string* title = Last(shared, "--title")) design.Title = *title;
    if (const std::string* standalone = Last(shared, "--standalone")) {
        // The option takes no value; a stored file holds it as "yes".
        if (*standalone != "yes")
            throw TUsageError("--standalone takes no value, not '" + Visible(*standalone) + "'");
        request.Standalone = true;
    }
    const char* bounds[] = {"--x1", "--x2", "--y1", "--y2"};
    // Counts how many of the four bounds are present, each test adding 0 or 1. With only --x1 and
    // --x2 the count is 2 and the window is refused; with none, the design's window is left as it
    // was.
    int given = 0;
    for (const char* bound : bounds)
        given += Last(shared, bound) != nullptr;
    if (given != 0 && given != 4)
        throw TUsageError("a figure's window takes all of --x1, --x2, --y1 and --y2, or none");
    // All four are known to be present here, so none of the pointers from Last is null.
    if (given == 4)
        design.Window = TWorldWindow{
            Constant(*Last(shared, "--x1"), "--x1"), Constant(*Last(shared, "--x2"), "--x2"),
            Constant(*Last(shared, "--y1"), "--y1"), Constant(*Last(shared, "--y2"), "--y2")};
    // No --formula: the plane's own default curve.
    std::vector<std::vector<TFigureWord>> curves = words.Curves;
    // The default goes into this local copy only. A figure drawn without --formula therefore
    // stores none, and reading its file back comes through here again to get the default.
    if (curves.empty()) curves.push_back({{"--formula", TRenderInputs().Formula}});
    if (curves.size() > MaxFigureCurves)
        throw TUsageError("at most " + std::to_string(MaxFigureCurves) +
                          " curves (--formula) in one figure");
    for (const std::vector<TFigureWord>& curveWords : curves) {
        TFigureCurve curve;
        curve.Formula = curveWords.front().Value;
        // Shared words go first and the curve's own after them, so the curve's own win: with a
        // shared --t2 10, a curve that has --t2 5 ends at 5 and the others at 10.
        for (const TFigureWord& word : shared)
            ApplyCurveWord(curve, word);
        for (const TFigureWord& word : curveWords)
            ApplyCurveWord(curve, word);
        design.Curves.push_back(std::move(curve));
    }
    return request;
}

// Throws TUsageError for a PNG larger than a figure's may be; the vector files have no pixels.
void CheckPixels(const TFigureRequest& request) {
    // The first factor is made a double so that the product is not computed in int: 50000 x 50000
    // is 2.5e9, past what a 32-bit int holds. Exactly 25 million pixels still pass, as the test
    // below is strict.
    const double pixels =
        static_cast<double>(FigurePixels(request.Design.Size.Width, request.Dpi)) *
        FigurePixels(request.Design.Size.Height, request.Dpi);
    if (pixels > LargestPixels)
        throw TUsageError(Format("--size at --dpi %g makes %.0f pixels, more than a figure's "
                                 "PNG may have (%.0f)",
                                 request.Dpi, pixels, LargestPixels));
}

// The format a figure's file of this name is written in.
TFormat FigureFormatOf(const std::string& path) {
    // As for the plane: "-" is a PNG, and never to a terminal.
    if (path == "-") {
        // The format returned is dropped, as a figure has its own; the call is made for its check
        // of the output alone.
        OutputFormat(path);
        return TFormat::FigurePng;
    }
    const std::string extension = LowerExtension(path);
    // An entry may have no extension, and comparing a string with a null pointer is undefined, so
    // the pointer is tested first.
    for (const TFormatEntry& entry : Formats())
        if (entry.Figure && entry.Extension && extension == entry.Extension) return entry.Format;
    throw TUsageError("a figure is written as .png, .svg, .pdf or .tex: cannot write '" +
                      Visible(path) + "'");
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, with
// a point whatever the locale: 0.1 gives "0.1". The longest such text is 24 characters, so 32 are
// enough, and no terminator is needed because append takes a range.
void AppendNumber(std::string& out, double value) {
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Builds the comma-separated form, from which Encode makes any other layout. Comment lines come
// first, then a header and one row a sample. Curves are numbered from 1, as in the measures, and
// samples from 0.
std::string FigureTable(const TFigure& figure, const std::string& storedLine,
                        const std::vector<std::string>& measures) {
    std::string out = "# " + VersionLine() + ": the samples of a figure\n";
    out += "# " + storedLine + "\n";
    for (const std::string& line : measures)
        out += "# measure: " + line + "\n";
    out += "curve,i,t,r,x,y,status\n";
    for (size_t c = 0; c < figure.Curves.size(); ++c) {
        const TCurveSamples& curve = figure.Curves[c];
        for (size_t k = 0; k < curve.Samples.size(); ++k) {
            const TFigureSample& sample = curve.Samples[k];
            out += std::to_string(c + 1) + ',' + std::to_string(k) + ',';
            AppendNumber(out, sample.T);
            out += ',';
            if (sample.Defined()) {
                AppendNumber(out, sample.R);
                out += ',';
                AppendNumber(out, sample.X);
                out += ',';
                AppendNumber(out, sample.Y);
                out += ",ok\n";
            } else {
                // The comma after t is already written, so these three leave r, x and y empty and
                // the reason falls in the status column. The row keeps its seven fields, as in
                // 2,14,0.5,,,,reason.
                out += ",,,";
                AppendCsvField(out, curve.MessageOf(sample));
                out += '\n';
            }
        }
    }
    return out;
}

// An empty title counts as none. One curve sin(t) without a title gives "polarcurve: r = sin(t)",
// while two curves without one give plain "polarcurve", since no single formula names the figure.
std::string PdfTitle(const TFigureRequest& request) {
    std::string title = request.Design.Title.value_or("");
    if (title.empty() && request.Design.Curves.size() == 1)
        title = "r = " + request.Design.Curves.front().Formula;
    return title.empty() ? "polarcurve" : "polarcurve: " + title;
}

// A figure drawn from its words, ready to be written in any of its formats.
struct TDrawnFigure {
    TFigureRequest Request;
    TFigure Figure;
    TStoredTexts Texts;
    std::string StoredLine;
    // With --measure: a line per curve, and the table's stored texts, which say so.
    std::vector<std::string> Measures;
    TStoredTexts MeasuredTexts;

    // CheckFigure compares the result with a stored file byte by byte for every format but PNG, so
    // the same words and options must always give the same bytes. A time or a random value put in
    // here would make an unchanged figure differ.
    std::vector<uint8_t> Encode(TFormat format, const TOptions& options) const {
        switch (format) {
        case TFormat::FigurePng:
            return EncodeFigurePng(TFigureRaster(Figure.List, Request.Dpi), Request.Dpi,
                                   StoredLine);
        case TFormat::FigureSvg: {
            std::string svg = WriteFigureSvg(Figure.List, StoredLine);
            return {svg.begin(), svg.end()};
        }
        case TFormat::FigurePdf:
            return EncodeFigurePdf(Figure.List, PdfTitle(Request), StoredLine);
        case TFormat::FigureTex: {
            const std::string version = VersionLine();
            std::string tex =
                WriteFigureTex(Request.Design, Figure, {version, StoredLine, Request.Standalone});
            return {tex.begin(), tex.end()};
        }
        default: {
            // Every format not named above is written as a table. The texts are copied because the
            // table's own options are added to them, while the drawing stays as it is for the next
            // file. Only a table says that the curves were measured.
            TStoredTexts texts = Measures.empty() ? Texts : MeasuredTexts;
            AddTableTexts(texts, options, true);
            // The leading :: is needed: inside this struct the member StoredLine hides the
            // function of that name.
            std::string table = FigureTable(Figure, ::StoredLine(texts), Measures);
            const bool degrees = Request.Design.Angles == TAngleUnit::Degrees;
            if (std::optional<TTableLayout> layout = HandOutLayout(options, format, degrees))
                table = HandOutTable(table, *layout);
            return {table.begin(), table.end()};
        }
        }
    }
};

// Draws the figure; false when it cannot be laid out, with the reason said.
bool DrawFigure(const TFigureWords& words, bool measure, TRun& run, TDrawnFigure& drawn) {
    // Fills `drawn` step by step. When the layout fails, only the request and the figure are set
    // and the stored texts are still empty, so a caller must stop on false and encode nothing.
    drawn.Request = RequestOf(words);
    run.Stage = "drawing the figure";
    drawn.Figure = BuildFigure(drawn.Request.Design, FigureTextWidth);
    if (!drawn.Figure.Ok) {
        run.Warn("polarcurve-render: " + drawn.Figure.Error);
        return false;
    }
    for (const std::string& note : drawn.Figure.Notes)
        run.Warn("polarcurve-render: " + note);
    // The stored texts come from the words as given, not from the values read out of them, so an
    // option left at its default is not stored.
    drawn.Texts = FigureTexts(words);
    drawn.StoredLine = StoredLine(drawn.Texts);
    if (measure) {
        run.Stage = "measuring the figure's curves";
        const std::vector<TFigureCurve>& curves = drawn.Request.Design.Curves;
        for (size_t c = 0; c < curves.size(); ++c)
            drawn.Measures.push_back(MeasureLine(curves[c].Formula, curves[c].T1, curves[c].T2,
                                                 static_cast<int>(c + 1)));
        drawn.MeasuredTexts = drawn.Texts;
        // FigureTexts puts the software text last, and inserting one place before the end keeps it
        // there. A text added after it in FigureTexts would move this one too.
        drawn.MeasuredTexts.insert(drawn.MeasuredTexts.end() - 1, {MeasureKeyword, "on"});
    }
    return true;
}

bool IsFigure(TFormat format) {
    return EntryOf(format).Figure;
}

// A figure's file's words, refused with the file named unless each is an option of a figure
// that reads as the command line would read it.
TFigureWords StoredWords(const TStoredFile& file) {
    MadeWithTheCLibrary(file);
    for (const auto& text : file.Texts) {
        const std::string& keyword = text.first;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the keyword begins with "--". The figure's other texts, such as the numerics version, do
        // not and are passed over.
        if (keyword.rfind("--", 0) != 0) continue;
        // The formula is tested apart because it is not a figure-wide option. The other options of
        // a curve are found in FigureOptions.
        const bool known = keyword == "--formula" ||
                           std::any_of(std::begin(FigureOptions), std::end(FigureOptions),
                                       [&](const char* option) { return keyword == option; });
        if (!known) Refuse(file.Path, "a figure option it cannot hold: '" + Visible(keyword) + "'");
    }
    TFigureWords words = FigureWordsOf(file.Texts);
    try {
        // Called for its checks only, and before the command line's words are merged in. A bad
        // stored value is thus blamed on the file, and is refused even when the command line would
        // override it.
        RequestOf(words);
    } catch (const TUsageError& error) {
        Refuse(file.Path, std::string("its stored ") + error.what());
    }
    return words;
}

} // namespace

// The texts are added in the order they are stored, in which FigureTexts puts the figure-wide
// words before the curves and each formula before its curve's options.
TFigureWords FigureWordsOf(const TStoredTexts& texts) {
    TFigureWords words;
    for (const auto& [keyword, value] : texts)
        if (keyword.rfind("--", 0) == 0) AddFigureWord(words, keyword, value);
    return words;
}

TFigureWords MergedFigureWords(const TFigureWords& stored, const TFigureWords& given) {
    TFigureWords merged;
    // Both words for an option are kept, the given one behind: a stored --dpi 300 and a given
    // --dpi 150 leave both in the list, and Last finds 150. Canonical drops the older one when the
    // texts are stored.
    merged.Shared = stored.Shared;
    merged.Shared.insert(merged.Shared.end(), given.Shared.begin(), given.Shared.end());
    // The stored curves go with all their own options, but the file's figure-wide words stay and
    // apply to the new curves.
    if (!given.Curves.empty()) {
        merged.Curves = given.Curves;
        return merged;
    }
    for (std::vector<TFigureWord> curve : stored.Curves) {
        // RequestOf applies a curve's own words after the shared ones, so a stored curve's --t2 10
        // would beat a --t2 5 given now unless it were removed here. The formula stays, and stays
        // in front, since erasing keeps the order of the rest.
        std::erase_if(curve, [&](const TFigureWord& word) {
            return word.Option != "--formula" && Last(given.Shared, word.Option);
        });
        merged.Curves.push_back(std::move(curve));
    }
    return merged;
}

// The order is a rule others depend on: shared words before the curves for reading back, and the
// software text last for DrawFigure, which inserts the measure text just before it.
TStoredTexts FigureTexts(const TFigureWords& words) {
    TStoredTexts texts = {{FigureKeyword, "1"}};
    for (const TFigureWord& word : Canonical(words.Shared, FigureOptions))
        texts.emplace_back(word.Option, word.Value);
    for (const std::vector<TFigureWord>& curve : words.Curves)
        for (const TFigureWord& word : Canonical(curve, CurveOptions))
            texts.emplace_back(word.Option, word.Value);
    texts.emplace_back(NumericsKeyword, NumericsVersion);
    texts.emplace_back(SoftwareKeyword, VersionLine());
    return texts;
}

int RenderFigure(TOptions& options, TRun& run, const TStoredFile* from) {
    // Every output name is turned into a format before anything is drawn, so one that cannot be
    // written stops the run before the first file. The list has one entry per output, in the same
    // order, for the loop at the end to pair them.
    std::vector<TFormat> formats;
    for (const std::string& output : options.Outputs)
        formats.push_back(FigureFormatOf(output));
    TFigureWords words = options.FigureWords;
    if (from) {
        if (!IsFigure(from->Format))
            throw TUsageError(Visible(from->Path) +
                              " holds a copy of the plane, not a figure: --figure and its "
                              "options do not go with it");
        words = MergedFigureWords(StoredWords(*from), words);
        TakeTableOptions(*from, options, true);
        options.Measure = options.Measure || TextOf(from->Texts, MeasureKeyword);
    }
    if (options.Table.empty() && !options.TableOnly.empty())
        throw TUsageError(options.TableOnly + " goes with --table");
    if (!options.Table.empty()) CheckTableColumns(options, true);
    // Only a PNG has a limit on its pixels. The words are read here once more than DrawFigure
    // needs, so that a picture too large is refused before the work of drawing it.
    if (std::count(formats.begin(), formats.end(), TFormat::FigurePng))
        CheckPixels(RequestOf(words));
    TDrawnFigure drawn;
    if (!DrawFigure(words, options.Measure, run, drawn)) return ExitDrawMessage;
    for (const std::string& line : drawn.Measures)
        run.Say(line);
    // The stage is set before each step so that it names the work under way and its file. Each
    // file is encoded and written before the next is begun, the table first, all from the one
    // drawing.
    auto write = [&](TFormat format, const std::string& path) {
        run.Stage = std::string("encoding the ") + EntryOf(format).Name + " for " + path;
        std::vector<uint8_t> bytes = drawn.Encode(format, options);
        run.Stage = "writing " + path;
        run.Write(path, std::move(bytes));
    };
    if (!options.Table.empty()) write(TableFormat(options.Table, true), options.Table);
    for (size_t k = 0; k < formats.size(); ++k)
        write(formats[k], options.Outputs[k]);
    return ExitWritten;
}

// The command line's words are merged over the stored ones here too, so the drawing compared is
// the one they give together. A match returns ExitWritten; a difference, or a figure that cannot
// be laid out, returns ExitDrawMessage.
int CheckFigure(TOptions& options, TRun& run, const TStoredFile& stored) {
    if (!IsFigure(stored.Format))
        throw TUsageError(Visible(stored.Path) +
                          " holds a copy of the plane, not a figure: --figure and its options "
                          "do not go with it");
    if (IsTable(stored.Format))
        TakeTableOptions(stored, options, true);
    else if (!options.TableOnly.empty())
        throw TUsageError(options.TableOnly + " goes with a table, and " + Visible(stored.Path) +
                          " holds a " + EntryOf(stored.Format).Name);
    CheckTableColumns(options, true);
    TDrawnFigure drawn;
    const bool measure = options.Measure || TextOf(stored.Texts, MeasureKeyword);
    if (!DrawFigure(MergedFigureWords(StoredWords(stored), options.FigureWords), measure, run,
                    drawn))
        return ExitDrawMessage;
    run.Stage = "comparing with " + stored.Path;
    if (stored.Format == TFormat::FigurePng) {
        // The size and resolution come from the file's own words, so the limit is applied before
        // any memory is taken for decoding or painting.
        CheckPixels(drawn.Request);
        const int width = FigurePixels(drawn.Figure.List.Width, drawn.Request.Dpi);
        const int height = FigurePixels(drawn.Figure.List.Height, drawn.Request.Dpi);
        // Only a picture of the size its inputs give is decoded.
        if (stored.Width != width || stored.Height != height)
            Refuse(stored.Path, Format("%d x %d pixels, not the %d x %d its inputs give",
                                       stored.Width, stored.Height, width, height));
        std::vector<uint8_t> file, now;
        std::string error;
        if (!DecodeFigurePng(stored.Bytes, width, height, file, error)) Refuse(stored.Path, error);
        int w = 0, h = 0;
        now = PaintFigurePixels(drawn.Figure.List, drawn.Request.Dpi, w, h);
        long differing = 0;
        // Steps four bytes at a time, one RGBA pixel, so a pixel counts once however many of its
        // channels differ. There is no tolerance: one channel off by 1 is a difference. Reading
        // `file` at the same offsets relies on it holding as many bytes as `now`, which the size
        // check and the decoder's width and height are for.
        for (size_t k = 0; k < now.size(); k += 4)
            differing += !std::equal(now.begin() + static_cast<std::ptrdiff_t>(k),
                                     now.begin() + static_cast<std::ptrdiff_t>(k + 4),
                                     file.begin() + static_cast<std::ptrdiff_t>(k));
        run.Say(std::to_string(differing) + (differing == 1 ? " pixel differs" : " pixels differ"));
        return differing == 0 ? ExitWritten : ExitDrawMessage;
    }
    std::vector<uint8_t> now = drawn.Encode(stored.Format, options);
    if (now == stored.Bytes) {
        run.Say(Format("the same %zu bytes", now.size()));
        return ExitWritten;
    }
    // With both ends given, mismatch stops at the shorter of the two. When one file is the start
    // of the other, the position is the shorter length, and the byte reported is the first one
    // past it.
    size_t at =
        std::mismatch(now.begin(), now.end(), stored.Bytes.begin(), stored.Bytes.end()).first -
        now.begin();
    size_t line = 1 + static_cast<size_t>(std::count(now.begin(), now.begin() + at, '\n'));
    run.Say(Format("differs at byte %zu (line %zu); %zu bytes against the drawing's %zu", at + 1,
                   line, stored.Bytes.size(), now.size()));
    return ExitDrawMessage;
}
