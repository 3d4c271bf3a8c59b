#include "render/RenderTool.h"

#include "plane/Draw2D.h"
#include "platform/core/ImageFile.h"
#include "platform/core/RunTime.h"
#include "render/Batch.h"
#include "render/Draw.h"
#include "render/Files.h"
#include "render/Messages.h"
#include "render/Options.h"
#include "render/Outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

namespace {

// Twice the largest file the program writes (a BMP at scale 8 is 16 MB): anything larger is
// not one of its files, and is refused before a byte of it is read.
constexpr size_t LargestFile = size_t{32} << 20;

constexpr const char* FramesKeyword = "polarcurve.frames";
constexpr const char* SecondsKeyword = "polarcurve.seconds";

// What one run says: on the standard output (a --check's verdict), on the standard error, and
// the files it wrote, in order.
TRunResult* Run = nullptr;
// Whether this run's writes wait for FinishWrites.
bool DeferWrites = false;

template <class... Values> std::string Format(const char* format, Values... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void Say(const std::string& line) {
    Run->Output += line + "\n";
}

void Warn(const std::string& line) {
    Run->Errors += line + "\n";
}

// What the program is doing, for the one line that says what could not be done when memory
// runs out.
std::string Stage = "starting";

enum class TFormat { Png, Bmp, Svg, Pdf, Gif, Table };

const char* NameOf(TFormat format) {
    switch (format) {
    case TFormat::Png:
        return "PNG";
    case TFormat::Bmp:
        return "BMP";
    case TFormat::Svg:
        return "SVG";
    case TFormat::Pdf:
        return "PDF";
    case TFormat::Gif:
        return "GIF";
    case TFormat::Table:
        return "table";
    }
    return "";
}

std::string LowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// A file this program wrote, as far as reading it back needs: its format, its inputs, and
// for a picture its size.
struct TStoredFile {
    std::string Path;
    std::vector<uint8_t> Bytes;
    TFormat Format = TFormat::Png;
    TImageTexts Texts;
    int Width = 0;
    int Height = 0;
};

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw TFileError("cannot read " + Visible(path) + ": " + reason);
}

bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// The stored line of a table: among its leading '#' lines.
std::string StoredLineOfTable(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size() && bytes[at] == '#') {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
        if (line.rfind(std::string("# ") + StoredLineMark, 0) == 0) return line.substr(2);
        at = end + 1;
    }
    return "";
}

TStoredFile ReadStoredFile(const std::string& path) {
    Stage = "reading " + path;
    TStoredFile file{path, ReadRegularFile(path, LargestFile), TFormat::Png, {}, 0, 0};
    const std::vector<uint8_t>& bytes = file.Bytes;
    std::string error, line;
    if (StartsWith(bytes, "\x89PNG")) {
        TPngOutline outline;
        if (!ReadPngOutline(bytes, outline, error)) Refuse(path, error);
        file.Texts = std::move(outline.Texts);
        file.Width = outline.Width;
        file.Height = outline.Height;
        return file;
    }
    if (StartsWith(bytes, "BM") && bytes.size() >= 54) {
        file.Format = TFormat::Bmp;
        file.Width = static_cast<int32_t>(LittleEndian32(bytes, 18));
        file.Height = static_cast<int32_t>(LittleEndian32(bytes, 22));
        line = BmpNote(bytes);
    } else if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
        file.Format = TFormat::Gif;
        TGifReader gif(bytes);
        if (!gif.Open(error)) Refuse(path, error);
        file.Width = gif.Width();
        file.Height = gif.Height();
        line = gif.StoredLine();
    } else if (StartsWith(bytes, "%PDF-")) {
        file.Format = TFormat::Pdf;
        line = StoredLineOfPdf(bytes);
    } else if (StartsWith(bytes, "<?xml") || StartsWith(bytes, "<svg")) {
        file.Format = TFormat::Svg;
        line = StoredLineOfSvg(bytes);
    } else if (StartsWith(bytes, "#")) {
        file.Format = TFormat::Table;
        line = StoredLineOfTable(bytes);
    } else {
        Refuse(path, "not a file polarcurve-render writes (PNG, BMP, GIF, SVG, PDF or table)");
    }
    if (line.empty())
        Refuse(path, std::string("a ") + NameOf(file.Format) +
                         " without stored inputs; was it written by polarcurve-render?");
    if (!ReadStoredLine(line, file.Texts, error)) Refuse(path, error);
    return file;
}

const std::string* TextOf(const TImageTexts& texts, const char* keyword) {
    for (const auto& [key, value] : texts)
        if (key == keyword) return &value;
    return nullptr;
}

bool Given(const TOptions& options, TInputField field) {
    for (TInputField given : options.Given)
        if (given == field) return true;
    return false;
}

// Fills the inputs the command line left open from a file this program wrote. Its values
// pass the checks the same texts on the command line pass.
void TakeInputsFrom(const TStoredFile& file, TOptions& options) {
    for (const TInputKey& key : InputKeys) {
        const std::string* value = TextOf(file.Texts, key.Keyword);
        if (!value)
            Refuse(file.Path, std::string("no ") + key.Keyword +
                                  " in it; was it written by polarcurve-render?");
        if (auto refusal = RefusalOf(*value))
            Refuse(file.Path, std::string(key.Keyword) + " holds " + *refusal);
        if (!Given(options, key.Field)) options.Inputs.*key.Field = *value;
    }
    if (!options.Axes) {
        const std::string* axes = TextOf(file.Texts, AxesKeyword);
        if (axes && *axes != "on" && *axes != "off")
            Refuse(file.Path, std::string(AxesKeyword) + " is neither on nor off");
        options.Axes = !axes || *axes == "on";
    }
    if (!options.Scale) {
        const std::string* scale = TextOf(file.Texts, ScaleKeyword);
        options.Scale = scale ? ScaleOf(*scale) : 1;
        if (!options.Scale) Refuse(file.Path, "a scale it cannot hold: '" + Visible(*scale) + "'");
    }
    if (!options.Frames) {
        if (const std::string* frames = TextOf(file.Texts, FramesKeyword)) {
            options.Frames = FramesOf(*frames);
            if (!options.Frames) Refuse(file.Path, "a number of frames it cannot hold");
        }
    }
    if (!options.Seconds) {
        if (const std::string* seconds = TextOf(file.Texts, SecondsKeyword)) {
            Extended value;
            if (!TextToFloat(*seconds, value) || !(value >= 0.1L && value <= 600.0L))
                Refuse(file.Path, "a length in seconds it cannot hold");
            options.Seconds = static_cast<double>(value);
        }
    }
}

// Says how a number box reads a text that it reads otherwise than the text shows, once per
// option; under --strict that is a usage error.
void NoteReadings(const TOptions& options, const std::string& from) {
    for (const TInputKey& key : InputKeys) {
        const std::string& text = options.Inputs.*key.Field;
        auto reading = CutOf(text);
        std::string note;
        if (reading)
            note = std::string(key.Option) + " " + *reading;
        else if (key.Number && (reading = ReadingOf(text)))
            note = std::string(key.Option) + " '" + Visible(text) + "' " + *reading;
        else
            continue;
        if (!Given(options, key.Field) && !from.empty())
            note += " (stored in " + Visible(from) + ")";
        if (options.Strict) throw TUsageError(note + " (--strict)");
        Warn("polarcurve-render: " + note);
    }
}

TFormat OutputFormat(const std::string& output) {
    if (output == "-") {
        if (isatty(STDOUT_FILENO))
            throw TUsageError("will not write a PNG to a terminal: redirect the standard output "
                              "or give -o FILE");
        return TFormat::Png;
    }
    std::string extension = LowerExtension(output);
    if (extension == ".png") return TFormat::Png;
    if (extension == ".bmp") return TFormat::Bmp;
    if (extension == ".svg") return TFormat::Svg;
    if (extension == ".pdf") return TFormat::Pdf;
    if (extension == ".gif") throw TUsageError("a GIF is the curve being traced: --animate FILE");
    throw TUsageError("cannot tell the format of '" + Visible(output) +
                      "': give a .png, .bmp, .svg or .pdf name");
}

void ReportOutcome(const TRenderOutcome& outcome) {
    Warn(outcome.Message);
    if (!outcome.Where.empty()) Warn(outcome.Where);
}

TAnimation AnimationOf(const TOptions& options) {
    int segments = Control_Panel ? Control_Panel->Segments : 1;
    return {options.Frames.value_or(std::clamp(segments, 1, 100)), options.Seconds.value_or(4.0)};
}

// The inputs as a file of `format` carries them.
TImageTexts TextsFor(TFormat format, const TOptions& options) {
    int scale = options.Scale.value_or(1);
    TImageTexts texts = StoredTexts(options.Inputs, scale);
    if (format == TFormat::Gif) {
        TAnimation animation = AnimationOf(options);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.17g", animation.Seconds);
        texts.insert(texts.end() - 1, {FramesKeyword, std::to_string(animation.Frames)});
        texts.insert(texts.end() - 1, {SecondsKeyword, seconds});
    }
    return texts;
}

// The bytes of one output of the Draw command just run.
std::vector<uint8_t> Encode(TFormat format, const TRenderOutcome& outcome,
                            const TOptions& options) {
    int scale = options.Scale.value_or(1);
    TFigure figure{outcome, *Draw2D, scale, TextsFor(format, options)};
    // Encoded from the plane's own rows: a copy would take a quarter of a megabyte of fresh
    // memory, about as long to touch as the whole encoding.
    const TBitmap& plane = *Draw2D->Image1->Bitmap();
    switch (format) {
    case TFormat::Png:
        return EncodePng(plane, scale, figure.Texts);
    case TFormat::Bmp:
        return EncodeBmp(plane, scale, StoredLine(figure.Texts));
    case TFormat::Svg:
        return EncodeSvg(figure);
    case TFormat::Pdf:
        return EncodePdf(figure);
    case TFormat::Gif:
        return EncodeGif(figure, AnimationOf(options));
    case TFormat::Table: {
        std::string table = EncodeTable(figure);
        return std::vector<uint8_t>(table.begin(), table.end());
    }
    }
    return {};
}

// --- --check ---------------------------------------------------------------------------

long DifferingPixels(const TIndexedImage& a, const TIndexedImage& b) {
    long differing = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i) {
        const RGBQUAD& p = a.Palette[a.Pixels[i]];
        const RGBQUAD& q = b.Palette[b.Pixels[i]];
        differing += a.Pixels[i] != b.Pixels[i] || p.rgbRed != q.rgbRed ||
                     p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue;
    }
    return differing;
}

std::string PixelsDiffer(long count) {
    return std::to_string(count) + (count == 1 ? " pixel differs" : " pixels differ");
}

// Compares a picture's pixels with the plane's; prints the count.
bool CheckPicture(const TStoredFile& stored, int scale) {
    TIndexedImage picture;
    std::string error;
    bool read = stored.Format == TFormat::Png ? DecodePng(stored.Bytes, picture, error)
                                              : DecodeBmp(stored.Bytes, picture, error);
    if (!read) Refuse(stored.Path, error);
    TIndexedImage drawn = IndexedImageOf(*Draw2D->Image1->Bitmap(), scale);
    long differing = DifferingPixels(drawn, picture);
    Say(PixelsDiffer(differing));
    return differing == 0;
}

// The stored GIF and the one drawn, read side by side one frame at a time so that only their
// two pictures are held: 1000 frames at scale 8 kept whole would take 16 GB.
bool CheckGif(const TStoredFile& stored, const TRenderOutcome& outcome, const TOptions& options) {
    int side = 500 * options.Scale.value_or(1);
    const std::vector<uint8_t> drawnBytes = Encode(TFormat::Gif, outcome, options);
    TGifReader file(stored.Bytes, side, LargestFrames), drawn(drawnBytes, side, LargestFrames);
    std::string error;
    if (!file.Open(error)) Refuse(stored.Path, error);
    if (!drawn.Open(error)) throw std::runtime_error("cannot read back the GIF drawn: " + error);
    if (file.Width() != drawn.Width() || file.Height() != drawn.Height())
        Refuse(stored.Path, Format("%dx%d pixels, the drawing %dx%d", file.Width(), file.Height(),
                                   drawn.Width(), drawn.Height()));
    // A file may hold as many full-screen frames as the bounds allow, each costing a full
    // decode: past twice the rows the drawing's frames hold, it is not the drawing's file,
    // and reading it further would only take time.
    long drawnRows = 0, fileRows = 0;
    {
        TGifReader count(drawnBytes, side, LargestFrames);
        if (count.Open(error))
            while (count.Next(error))
                drawnRows += count.ChangedRows();
    }
    const long largestRows = 2 * drawnRows + 2L * side;
    auto next = [&](TGifReader& reader) {
        if (reader.Next(error)) {
            if (&reader == &file && (fileRows += reader.ChangedRows()) > largestRows)
                Refuse(stored.Path, "its frames hold far more than the drawing's (frame " +
                                        std::to_string(reader.FrameCount()) + ")");
            return true;
        }
        if (error.empty()) return false;
        if (&reader == &file) Refuse(stored.Path, error);
        throw std::runtime_error("cannot read back the GIF drawn: " + error);
    };
    // A pixel differs when its index or its colour does; with one colour table per file, the
    // colour of an index both share differs or not for the whole file.
    bool sameColour[256];
    for (int k = 0; k < 256; ++k) {
        const RGBQUAD &p = file.Palette()[k], &q = drawn.Palette()[k];
        sameColour[k] = p.rgbRed == q.rgbRed && p.rgbGreen == q.rgbGreen && p.rgbBlue == q.rgbBlue;
    }
    // Each frame is counted whole, but only the rows either frame drew into are counted again.
    const int width = drawn.Width(), height = drawn.Height();
    std::vector<long> rowDiffering(height, 0);
    auto touched = [](const TGifReader& reader, int row) {
        return row >= reader.ChangedTop() && row - reader.ChangedTop() < reader.ChangedRows();
    };
    long shown = 0, differing = 0;
    int firstFrame = 0;
    for (;;) {
        bool more = next(file), moreDrawn = next(drawn);
        if (!more || !moreDrawn) {
            // Both are read to their end, so that a damaged tail is refused and the counts of
            // frames can be told.
            while (more && next(file)) {
            }
            while (moreDrawn && next(drawn)) {
            }
            break;
        }
        for (int row = 0; row < height; ++row) {
            if (!touched(file, row) && !touched(drawn, row)) continue;
            const uint8_t* a = &file.Picture()[static_cast<size_t>(row) * width];
            const uint8_t* b = &drawn.Picture()[static_cast<size_t>(row) * width];
            long here = 0;
            for (int column = 0; column < width; ++column)
                here += a[column] != b[column] || !sameColour[a[column]];
            shown += here - rowDiffering[row];
            rowDiffering[row] = here;
        }
        if (shown && !differing) firstFrame = drawn.FrameCount();
        differing += shown;
    }
    if (file.FrameCount() != drawn.FrameCount()) {
        Say(Format("%d frames, the drawing %d", file.FrameCount(), drawn.FrameCount()));
        return false;
    }
    if (differing)
        Say(PixelsDiffer(differing) +
            Format(", from frame %d of %d on", firstFrame, drawn.FrameCount()));
    else
        Say(Format("0 pixels differ in %d frames", drawn.FrameCount()));
    return differing == 0;
}

bool CheckBytes(const TStoredFile& stored, const TRenderOutcome& outcome, const TOptions& options) {
    std::vector<uint8_t> drawn = Encode(stored.Format, outcome, options);
    if (drawn == stored.Bytes) {
        Say(Format("the same %zu bytes", drawn.size()));
        return true;
    }
    size_t at =
        std::mismatch(drawn.begin(), drawn.end(), stored.Bytes.begin(), stored.Bytes.end()).first -
        drawn.begin();
    size_t line = 1 + static_cast<size_t>(std::count(drawn.begin(), drawn.begin() + at, '\n'));
    Say(Format("differs at byte %zu (line %zu); %zu bytes against the drawing's %zu", at + 1, line,
               stored.Bytes.size(), drawn.size()));
    return false;
}

int Check(TOptions& options) {
    TStoredFile stored = ReadStoredFile(options.Check);
    TakeInputsFrom(stored, options);
    NoteReadings(options, options.Check);
    options.Inputs.Axes = *options.Axes;
    int side = 500 * *options.Scale;
    // Only a picture of a size this program writes is decoded.
    bool raster = stored.Format == TFormat::Png || stored.Format == TFormat::Bmp ||
                  stored.Format == TFormat::Gif;
    if (raster && (stored.Width != side || stored.Height != side))
        Refuse(stored.Path, std::to_string(stored.Width) + "x" + std::to_string(stored.Height) +
                                " pixels, not the " + std::to_string(side) + "x" +
                                std::to_string(side) + " its scale " +
                                std::to_string(*options.Scale) + " gives");

    Stage = "drawing";
    TRenderOutcome outcome = RenderDraw(options.Inputs, stored.Format == TFormat::Gif);
    if (!outcome.Drawn) ReportOutcome(outcome);
    Stage = "comparing with " + stored.Path;
    bool same = stored.Format == TFormat::Gif ? CheckGif(stored, outcome, options)
                : raster                      ? CheckPicture(stored, *options.Scale)
                                              : CheckBytes(stored, outcome, options);
    return same ? ExitWritten : ExitDrawMessage;
}

// --- Writing ---------------------------------------------------------------------------

void Write(TFormat format, const std::string& path, const TRenderOutcome& outcome,
           const TOptions& options) {
    Stage = std::string("encoding the ") + NameOf(format) + " for " + path;
    std::vector<uint8_t> bytes = Encode(format, outcome, options);
    Stage = "writing " + path;
    if (DeferWrites) {
        Run->Deferred.push_back(
            {path, std::move(bytes), Run->Output.size(), Run->Errors.size(), Run->Written.size()});
        Run->Written.push_back(path);
        return;
    }
    WriteFileAtomically(path, bytes);
    Run->Written.push_back(path);
}

// What `run` says of the failure that ends it at `stage`, and its exit status. Touches no
// state of the running program: a batch's writes finish beside the next line's run.
int ReportFailure(std::exception_ptr failure, TRunResult& run, const std::string& doing) {
    auto warn = [&run](const std::string& line) { run.Errors += line + "\n"; };
    // The stage may name a file as typed.
    const std::string stage = Visible(doing);
    try {
        std::rethrow_exception(failure);
    } catch (const TUsageError& error) {
        warn(std::string("polarcurve-render: ") + error.what());
        warn("Try 'polarcurve-render --help' for the options.");
        return ExitUsage;
    } catch (const TFileError& error) {
        warn(std::string("polarcurve-render: ") + error.what());
        return ExitCannotWrite;
    } catch (const std::bad_alloc&) {
        warn("polarcurve-render: out of memory while " + stage);
        return ExitCannotWrite;
    } catch (const std::exception& error) {
        warn(std::string("polarcurve-render: ") + error.what() + " while " + stage);
        return ExitCannotWrite;
    }
}

int Render(TOptions& options) {
    std::vector<TFormat> formats;
    for (const std::string& output : options.Outputs)
        formats.push_back(OutputFormat(output));
    if (!options.Animate.empty() && LowerExtension(options.Animate) != ".gif")
        throw TUsageError("--animate writes a GIF: give a .gif name, not '" +
                          Visible(options.Animate) + "'");
    if (!options.From.empty()) TakeInputsFrom(ReadStoredFile(options.From), options);
    NoteReadings(options, options.From);
    if (options.Axes) options.Inputs.Axes = *options.Axes;

    Stage = "drawing";
    TRenderOutcome outcome = RenderDraw(options.Inputs, !options.Animate.empty());
    if (!outcome.Drawn) ReportOutcome(outcome);
    // The table shows where sampling stopped, which is its point when Draw ends in a box.
    if (!options.Table.empty() && outcome.Sampled)
        Write(TFormat::Table, options.Table, outcome, options);
    if (!outcome.Drawn && !options.Keep) return ExitDrawMessage;
    for (size_t k = 0; k < formats.size(); ++k)
        Write(formats[k], options.Outputs[k], outcome, options);
    if (!options.Animate.empty()) Write(TFormat::Gif, options.Animate, outcome, options);
    return outcome.Drawn ? ExitWritten : ExitDrawMessage;
}

} // namespace

TRunResult RenderRun(const std::vector<std::string>& arguments, bool inBatch) {
    TRunResult result;
    Run = &result;
    auto finish = [&result](int exit) {
        result.Exit = exit;
        Run = nullptr;
        return result;
    };
    try {
        Stage = "reading the command line";
        TOptions options = ParseOptions(arguments);
        if (inBatch) {
            if (!options.Batch.empty() || options.Jobs)
                throw TUsageError("--batch and -j cannot appear in a batch line");
            if (options.Help || options.Version)
                throw TUsageError("--help and --version cannot appear in a batch line");
            for (const std::string& output : options.Outputs)
                if (output == "-")
                    throw TUsageError("in a batch the standard output carries the manifest: "
                                      "-o - cannot be used");
            if (options.Table == "-")
                throw TUsageError("in a batch the standard output carries the manifest: "
                                  "--table - cannot be used");
        }
        if (options.Help) {
            result.Output += HelpText();
            return finish(ExitWritten);
        }
        if (options.Version) {
            Say(VersionLine());
            return finish(ExitWritten);
        }
        if (!options.Batch.empty()) return finish(RunBatch(options.Batch, *options.Jobs));
        return finish(options.Check.empty() ? Render(options) : Check(options));
    } catch (...) {
        return finish(ReportFailure(std::current_exception(), result, Stage));
    }
}

TRunResult RenderRunDeferringWrites(const std::vector<std::string>& arguments) {
    DeferWrites = true;
    TRunResult result = RenderRun(arguments, true);
    DeferWrites = false;
    return result;
}

void FinishWrites(TRunResult& run) {
    std::vector<TRunResult::TDeferredWrite> writes = std::move(run.Deferred);
    run.Deferred.clear();
    for (TRunResult::TDeferredWrite& write : writes) {
        try {
            WriteFileAtomically(write.Path, write.Bytes);
        } catch (...) {
            // The run as if it had stopped at this write: what it said and wrote before.
            run.Output.resize(write.OutputSize);
            run.Errors.resize(write.ErrorsSize);
            run.Written.resize(write.WrittenCount);
            run.Exit = ReportFailure(std::current_exception(), run, "writing " + write.Path);
            return;
        }
    }
}

int RenderMain(int argc, char** argv) {
    InstallWriteCleanup();
    TRunResult result = RenderRun(std::vector<std::string>(argv + 1, argv + argc));
    // Each message quotes what it was given escaped already; this is for whatever else a
    // library or a file may have put into one.
    Print(stdout, VisibleLines(result.Output));
    Flush(stdout);
    Print(stderr, VisibleLines(result.Errors));
    // A manifest, a verdict or a version that did not reach its reader is a failed run.
    std::string reason;
    if (!CloseStandardOutput(reason)) {
        Print(stderr, "polarcurve-render: cannot write the standard output: " + reason + "\n");
        return ExitCannotWrite;
    }
    return result.Exit;
}
