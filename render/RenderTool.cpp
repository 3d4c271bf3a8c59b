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
#include "render/PdfObjects.h"
#include "render/SvgDrawing.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

namespace {

// Twice the largest file the program writes (a BMP at scale 8 is 16 MB): anything larger is
// not one of its files, and is refused before a byte of it is read.
constexpr size_t LargestFile = size_t{32} << 20;

// No stored line of ours is longer; a note or '#' line beyond it is refused before a copy
// of it is made.
constexpr size_t LargestStoredLine = size_t{4} << 20;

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
    // A GIF's blocks, known before any of its pictures is decoded.
    TGifOutline Gif;
    // What a vector copy draws, read with the file: a file that cannot be read so far is
    // refused by --from as well as by --check.
    TSvgDrawing Svg;
    TPdfDrawing Pdf;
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

// The stored line of a table: among its leading '#' lines. Only that line is copied, and
// only once it is found short enough to be one.
std::string StoredLineOfTable(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string mark = std::string("# ") + StoredLineMark;
    auto at = bytes.begin();
    while (at != bytes.end() && *at == '#') {
        auto end = std::find(at, bytes.end(), '\n');
        if (static_cast<size_t>(end - at) >= mark.size() &&
            std::equal(mark.begin(), mark.end(), at)) {
            if (static_cast<size_t>(end - at) - 2 > LargestStoredLine)
                Refuse(path, "stored inputs of more than " + std::to_string(LargestStoredLine) +
                                 " bytes");
            return std::string(at + 2, end);
        }
        at = end == bytes.end() ? end : end + 1;
    }
    return "";
}

// What a file of ours could also be taken for by another program, in a few words; empty when
// nothing. A PDF reader looks for its header anywhere in the first 1024 bytes (a PDF of ours
// begins with it, so only a picture is looked at there), a ZIP reader for the record that ends
// its archive in the last 64 KiB and 22 bytes.
std::string OtherFormatIn(const std::vector<uint8_t>& bytes, bool picture) {
    constexpr std::string_view Pdf = "%PDF-";
    auto same = [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); };
    auto head = bytes.begin() +
                static_cast<std::ptrdiff_t>(std::min(bytes.size(), size_t{1024} + Pdf.size() - 1));
    auto pdf = picture ? std::search(bytes.begin(), head, Pdf.begin(), Pdf.end(), same) : head;
    if (pdf != head)
        return "it is a PDF as well (\"%PDF-\" at byte " + std::to_string(pdf - bytes.begin() + 1) +
               ")";
    if (bytes.size() < 22) return "";
    size_t first = bytes.size() > 65557 ? bytes.size() - 65557 : 0;
    for (size_t at = bytes.size() - 22 + 1; at-- > first;) {
        if (bytes[at] != 'P' || bytes[at + 1] != 'K' || bytes[at + 2] != 5 || bytes[at + 3] != 6)
            continue;
        // A central directory that lies before its end, as an archive's does.
        uint64_t directory = LittleEndian32(bytes, at + 12),
                 directoryAt = LittleEndian32(bytes, at + 16);
        if (directoryAt + directory <= at)
            return "it is a ZIP archive as well (the end of its central directory at byte " +
                   std::to_string(at + 1) + ")";
    }
    return "";
}

// A PDF ends with "%%EOF" and at most a line end after it; a later update would end with its
// own. Anything else after it is another file riding along. One without any end is left to
// the reading of its objects, which names what it lacks.
bool EndsAsAPdf(const std::vector<uint8_t>& bytes) {
    constexpr std::string_view End = "%%EOF";
    auto same = [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); };
    auto last = std::find_end(bytes.begin(), bytes.end(), End.begin(), End.end(), same);
    if (last == bytes.end()) return true;
    return std::all_of(last + static_cast<std::ptrdiff_t>(End.size()), bytes.end(),
                       [](uint8_t byte) { return byte == '\r' || byte == '\n'; });
}

TStoredFile ReadStoredFile(const std::string& path) {
    Stage = "reading " + path;
    TStoredFile file{path, ReadRegularFile(path, LargestFile), TFormat::Png, {}, 0, 0, {}, {}, {}};
    const std::vector<uint8_t>& bytes = file.Bytes;
    std::string error, line;
    bool picture = StartsWith(bytes, "\x89PNG") || StartsWith(bytes, "BM") ||
                   StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a");
    if (picture || StartsWith(bytes, "%PDF-")) {
        std::string other = OtherFormatIn(bytes, picture);
        if (!other.empty()) Refuse(path, other);
    }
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
        TBmpOutline outline;
        if (!ReadBmpOutline(bytes, outline, error, LargestStoredLine)) Refuse(path, error);
        file.Width = outline.Width;
        file.Height = outline.Height;
        line = std::move(outline.Note);
    } else if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
        file.Format = TFormat::Gif;
        // Its blocks are walked to the trailer, never decoded: cheap whatever they hold.
        if (!ReadGifOutline(bytes, file.Gif, error, LargestFrames)) Refuse(path, error);
        if (!file.Gif.GlobalColours) Refuse(path, "a GIF without a global colour table");
        if (file.Gif.Frames.empty()) Refuse(path, "a GIF without an image");
        if (file.Gif.Width > 8 * 500 || file.Gif.Height > 8 * 500)
            Refuse(path, Format("a GIF of %d x %d pixels, more than %d a side", file.Gif.Width,
                                file.Gif.Height, 8 * 500));
        file.Width = file.Gif.Width;
        file.Height = file.Gif.Height;
        line = file.Gif.StoredLine;
    } else if (StartsWith(bytes, "%PDF-")) {
        file.Format = TFormat::Pdf;
        if (!EndsAsAPdf(bytes)) Refuse(path, "bytes after the end of the PDF (its last %%EOF)");
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!ReadPdfDrawing(text, file.Pdf, error)) Refuse(path, error);
        line = file.Pdf.StoredLine;
    } else if (StartsWith(bytes, "<?xml") || StartsWith(bytes, "<svg")) {
        file.Format = TFormat::Svg;
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!ReadSvgDrawing(text, file.Svg, error)) Refuse(path, error);
        line = StoredLineOfSvg(bytes);
    } else if (StartsWith(bytes, "#")) {
        file.Format = TFormat::Table;
        line = StoredLineOfTable(path, bytes);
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

// Whether a file's values were worked out with the C library's functions: it was written
// before the numerics had a version, and its stored inputs have no polarcurve.numerics. A
// version this program does not know is refused.
bool MadeWithTheCLibrary(const TStoredFile& file) {
    const std::string* numerics = TextOf(file.Texts, NumericsKeyword);
    if (numerics && *numerics != NumericsVersion)
        Refuse(file.Path, std::string(NumericsKeyword) + " '" + *numerics +
                              "' is not a version of the numerics this program knows (" +
                              NumericsVersion + ")");
    return !numerics;
}

// Fills the inputs the command line left open from a file this program wrote. Its values
// pass the checks the same texts on the command line pass.
void TakeInputsFrom(const TStoredFile& file, TOptions& options) {
    MadeWithTheCLibrary(file);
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

// The box's text as the window shows it, then in English for a formula's message, where the
// formula stopped and what caused it.
void ReportOutcome(const TRenderOutcome& outcome) {
    std::string_view gloss = GlossOf(outcome.Message);
    Warn(gloss.empty() ? outcome.Message : outcome.Message + " (" + std::string(gloss) + ")");
    if (!outcome.Where.empty()) Warn(outcome.Where);
    if (!outcome.Cause.empty()) Warn(outcome.Cause);
}

TAnimation AnimationOf(const TOptions& options, const TRenderOutcome& outcome) {
    return {options.Frames.value_or(std::clamp(outcome.Segments, 1, 100)),
            options.Seconds.value_or(4.0)};
}

// The inputs as a file of `format` carries them.
TImageTexts TextsFor(TFormat format, const TOptions& options, const TRenderOutcome& outcome) {
    int scale = options.Scale.value_or(1);
    TImageTexts texts = StoredTexts(options.Inputs, scale);
    if (format == TFormat::Gif) {
        TAnimation animation = AnimationOf(options, outcome);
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
    TFigure figure{outcome, *outcome.Plane, scale, TextsFor(format, options, outcome)};
    // Encoded from the plane's own rows: a copy would take a quarter of a megabyte of fresh
    // memory, about as long to touch as the whole encoding.
    const TBitmap& plane = *outcome.Plane->Image1->Bitmap();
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
        return EncodeGif(figure, AnimationOf(options, outcome));
    case TFormat::Table: {
        std::string table = EncodeTable(figure);
        return std::vector<uint8_t>(table.begin(), table.end());
    }
    }
    return {};
}

// --- --check ---------------------------------------------------------------------------

std::string PixelsDiffer(long count) {
    return std::to_string(count) + (count == 1 ? " pixel differs" : " pixels differ");
}

// Compares the colours a picture's pixels show with the plane's; prints the count. The
// indices need not agree: a picture saved again by another program may order its palette
// otherwise and still show the same.
bool CheckPicture(const TStoredFile& stored, const TRenderOutcome& outcome, int scale,
                  const std::string& lead) {
    TIndexedImage picture;
    std::string error;
    bool read = stored.Format == TFormat::Png ? DecodePng(stored.Bytes, picture, error)
                                              : DecodeBmp(stored.Bytes, picture, error);
    if (!read) Refuse(stored.Path, error);
    TIndexedImage drawn = IndexedImageOf(*outcome.Plane->Image1->Bitmap(), scale);
    const std::array<uint32_t, 256> shown = ShownColours(picture), drawnShown = ShownColours(drawn);
    long differing = 0;
    for (size_t i = 0; i < drawn.Pixels.size(); ++i)
        differing += shown[picture.Pixels[i]] != drawnShown[drawn.Pixels[i]];
    Say((differing ? lead : std::string()) + PixelsDiffer(differing));
    return differing == 0;
}

// A GIF's blocks against what EncodeGif writes for `animation` (Frames 0 when the count is
// not known yet: then at most the 100 a default gives), before any of its images is decoded.
void CheckGifOutline(const TStoredFile& stored, const TAnimation& animation) {
    const TGifOutline& gif = stored.Gif;
    const int frames = static_cast<int>(gif.Frames.size());
    if (animation.Frames == 0 && frames > 100)
        Refuse(stored.Path, Format("%d frames, more than the 100 its inputs can give", frames));
    if (animation.Frames != 0 && frames != animation.Frames)
        Refuse(stored.Path, Format("%d frame%s, not the %d its inputs give", frames,
                                   frames == 1 ? "" : "s", animation.Frames));
    if (gif.Loops != 0) Refuse(stored.Path, "a GIF that does not loop for ever");
    for (int k = 1; k <= frames; ++k) {
        const TGifFrameOutline& frame = gif.Frames[k - 1];
        // Disposing of a frame otherwise than leaving it in place is nothing ours does, and
        // reading such a file would show it wrong.
        if (frame.Disposal > 1)
            Refuse(stored.Path, Format("frame %d is disposed of (method %d) rather than left "
                                       "in place",
                                       k, frame.Disposal));
        if (animation.Frames == 0) continue;
        int delay = GifDelay(k, animation);
        if (frame.Delay != delay)
            Refuse(stored.Path, Format("frame %d shows for %d centiseconds, not the %d its "
                                       "inputs give",
                                       k, frame.Delay, delay));
    }
}

// The colour of each pixel of row `row` of a reader's picture.
template <class Number>
void ShownRow(const std::vector<Number>& picture, const std::vector<uint32_t>& colours, int width,
              int row, std::vector<uint32_t>& out) {
    const Number* numbers = &picture[static_cast<size_t>(row) * width];
    for (int column = 0; column < width; ++column)
        out[column] = colours[numbers[column]];
}

// The stored GIF and the one drawn, read side by side one frame at a time so that only their
// two pictures are held: 1000 frames at scale 8 kept whole would take 16 GB. Pixels are
// compared by the colour they show after each frame's table and transparent index.
bool CheckGif(const TStoredFile& stored, const TRenderOutcome& outcome, const TOptions& options,
              const std::string& lead) {
    int side = 500 * options.Scale.value_or(1);
    const TAnimation animation = AnimationOf(options, outcome);
    CheckGifOutline(stored, animation);
    const std::vector<uint8_t> drawnBytes = Encode(TFormat::Gif, outcome, options);
    std::string error;
    TGifOutline drawnOutline;
    if (!ReadGifOutline(drawnBytes, drawnOutline, error, LargestFrames))
        throw std::runtime_error("cannot read back the GIF drawn: " + error);
    // Decoding costs what the frames cover: past twice the drawing's and one screen more, it
    // is not the drawing's file, and decoding it would only take time.
    const int64_t largestArea = 2 * drawnOutline.Area() + int64_t{side} * side;
    if (stored.Gif.Area() > largestArea)
        Refuse(stored.Path, Format("its frames cover %lld pixels, far more than the drawing's %lld",
                                   static_cast<long long>(stored.Gif.Area()),
                                   static_cast<long long>(drawnOutline.Area())));

    TGifReader file(stored.Bytes, side, LargestFrames), drawn(drawnBytes, side, LargestFrames);
    if (!file.Open(error)) Refuse(stored.Path, error);
    if (!drawn.Open(error)) throw std::runtime_error("cannot read back the GIF drawn: " + error);
    auto next = [&](TGifReader& reader) {
        if (reader.Next(error)) return true;
        if (error.empty()) return false;
        if (&reader == &file) Refuse(stored.Path, error);
        throw std::runtime_error("cannot read back the GIF drawn: " + error);
    };
    // Each frame is counted whole, but only the rows either frame drew into are counted again.
    const int width = drawn.Width(), height = drawn.Height();
    std::vector<long> rowDiffering(height, 0);
    std::vector<uint32_t> fileRow(width), drawnRow(width);
    auto touched = [](const TGifReader& reader, int row) {
        return row >= reader.ChangedTop() && row - reader.ChangedTop() < reader.ChangedRows();
    };
    auto shownRow = [width](const TGifReader& reader, int row, std::vector<uint32_t>& out) {
        if (reader.Wide())
            ShownRow(reader.WidePicture(), reader.Colours(), width, row, out);
        else
            ShownRow(reader.Picture(), reader.Colours(), width, row, out);
    };
    long shown = 0, differing = 0;
    int firstFrame = 0;
    for (;;) {
        bool more = next(file), moreDrawn = next(drawn);
        if (!more || !moreDrawn) {
            // Both are read to their end, so that a damaged tail is refused.
            while (more && next(file)) {
            }
            while (moreDrawn && next(drawn)) {
            }
            break;
        }
        for (int row = 0; row < height; ++row) {
            if (!touched(file, row) && !touched(drawn, row)) continue;
            shownRow(file, row, fileRow);
            shownRow(drawn, row, drawnRow);
            long here = 0;
            for (int column = 0; column < width; ++column)
                here += fileRow[column] != drawnRow[column];
            shown += here - rowDiffering[row];
            rowDiffering[row] = here;
        }
        if (shown && !differing) firstFrame = drawn.FrameCount();
        differing += shown;
    }
    if (file.FrameCount() != drawn.FrameCount()) {
        Say(lead + Format("%d frames, the drawing %d", file.FrameCount(), drawn.FrameCount()));
        return false;
    }
    if (differing)
        Say(lead + PixelsDiffer(differing) +
            Format(", from frame %d of %d on", firstFrame, drawn.FrameCount()));
    else
        Say(Format("0 pixels differ in %d frames", drawn.FrameCount()));
    return differing == 0;
}

bool CheckBytes(const TStoredFile& stored, const TRenderOutcome& outcome, const TOptions& options,
                const std::string& lead) {
    std::vector<uint8_t> drawn = Encode(stored.Format, outcome, options);
    if (drawn == stored.Bytes) {
        Say(Format("the same %zu bytes", drawn.size()));
        return true;
    }
    if (stored.Format == TFormat::Svg || stored.Format == TFormat::Pdf) {
        // Another cairo spells the same drawing otherwise: what is drawn is compared, not
        // the library's framing around it.
        std::string_view text(reinterpret_cast<const char*>(drawn.data()), drawn.size());
        std::string error, difference;
        if (stored.Format == TFormat::Svg) {
            TSvgDrawing drawing;
            if (!ReadSvgDrawing(text, drawing, error))
                throw std::runtime_error("cannot read back the SVG drawn: " + error);
            difference = SvgDrawingDifference(stored.Svg, drawing);
        } else {
            TPdfDrawing drawing;
            if (!ReadPdfDrawing(text, drawing, error))
                throw std::runtime_error("cannot read back the PDF drawn: " + error);
            difference = PdfDrawingDifference(stored.Pdf, drawing);
        }
        if (!difference.empty()) {
            Say(lead + "draws differently: " + difference);
            return false;
        }
        // The stored inputs are the bytes that differ when the file lacks the numerics' version.
        Say(Format("draws the same (%s: %zu bytes against the drawing's %zu)",
                   lead.empty() ? "written by another cairo"
                                : "made with the C library's functions",
                   stored.Bytes.size(), drawn.size()));
        return true;
    }
    size_t at =
        std::mismatch(drawn.begin(), drawn.end(), stored.Bytes.begin(), stored.Bytes.end()).first -
        drawn.begin();
    size_t line = 1 + static_cast<size_t>(std::count(drawn.begin(), drawn.begin() + at, '\n'));
    Say(lead + Format("differs at byte %zu (line %zu); %zu bytes against the drawing's %zu", at + 1,
                      line, stored.Bytes.size(), drawn.size()));
    return false;
}

// --- Files made with the C library's functions ------------------------------------------
//
// Before the numerics had a version, files were made with the C library's sine, exponential
// and the rest, which round some values otherwise in their last place. Such a file's check
// says so in front of what differs. Pictures and vector copies are compared as any file is,
// since a last place seldom moves a pixel or a printed coordinate. A table keeps the values
// themselves, and its stored inputs now differ by the version, so its values are compared
// field by field, leaving out its comment lines, and counted.

constexpr const char* CLibraryLead = "made with the C library's functions: ";

// A CSV line's fields; a quoted field keeps its commas.
std::vector<std::string_view> FieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    bool quoted = false;
    for (size_t k = 0; k <= line.size(); ++k) {
        if (k == line.size() || (line[k] == ',' && !quoted)) {
            fields.push_back(line.substr(start, k - start));
            start = k + 1;
        } else if (line[k] == '"') {
            quoted = !quoted; // a doubled quote inside turns it off and on again
        }
    }
    return fields;
}

// A table's lines less its comments.
std::vector<std::string_view> RowsOf(std::string_view table) {
    std::vector<std::string_view> rows;
    while (!table.empty()) {
        size_t end = std::min(table.find('\n'), table.size());
        std::string_view line = table.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.starts_with("#")) rows.push_back(line);
        table.remove_prefix(std::min(end + 1, table.size()));
    }
    return rows;
}

// True when a and b are numbers one place apart in a double's last bit.
bool LastPlaceApart(std::string_view a, std::string_view b) {
    double x, y;
    auto read = [](std::string_view text, double& value) {
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    return read(a, x) && read(b, y) && std::isfinite(x) && std::nextafter(x, y) == y;
}

struct TTableDifference {
    long Values = 0;    // fields that differ
    long LastPlace = 0; // of them, numbers a last place apart
    size_t Rows = 0, DrawnRows = 0;
};

TTableDifference CompareTables(std::string_view file, std::string_view drawn) {
    TTableDifference difference;
    const std::vector<std::string_view> rows = RowsOf(file), drawnRows = RowsOf(drawn);
    difference.Rows = rows.size();
    difference.DrawnRows = drawnRows.size();
    for (size_t k = 0; k < std::min(rows.size(), drawnRows.size()); ++k) {
        if (rows[k] == drawnRows[k]) continue;
        const auto fields = FieldsOf(rows[k]), drawnFields = FieldsOf(drawnRows[k]);
        for (size_t f = 0; f < std::max(fields.size(), drawnFields.size()); ++f) {
            if (f < fields.size() && f < drawnFields.size()) {
                if (fields[f] == drawnFields[f]) continue;
                difference.LastPlace += LastPlaceApart(fields[f], drawnFields[f]);
            }
            ++difference.Values;
        }
    }
    return difference;
}

// The check of a file made with the C library's functions: true when it shows what is drawn
// now.
bool CheckCLibraryFile(const TStoredFile& stored, const TRenderOutcome& outcome,
                       const TOptions& options) {
    const std::string lead = CLibraryLead;
    if (stored.Format == TFormat::Gif) return CheckGif(stored, outcome, options, lead);
    if (stored.Format == TFormat::Png || stored.Format == TFormat::Bmp)
        return CheckPicture(stored, outcome, *options.Scale, lead);
    if (stored.Format != TFormat::Table) return CheckBytes(stored, outcome, options, lead);
    const std::vector<uint8_t> drawn = Encode(TFormat::Table, outcome, options);
    const TTableDifference difference =
        CompareTables({reinterpret_cast<const char*>(stored.Bytes.data()), stored.Bytes.size()},
                      {reinterpret_cast<const char*>(drawn.data()), drawn.size()});
    if (difference.Values == 0 && difference.Rows == difference.DrawnRows) {
        Say("the same values (made with the C library's functions)");
        return true;
    }
    std::string said = lead + std::to_string(difference.Values) +
                       (difference.Values == 1 ? " value differs" : " values differ");
    if (difference.Values && difference.LastPlace == difference.Values)
        said += " in the last place";
    else if (difference.LastPlace)
        said += Format(" (%ld in the last place)", difference.LastPlace);
    if (difference.Rows != difference.DrawnRows)
        said +=
            Format("; %zu rows against the drawing's %zu", difference.Rows, difference.DrawnRows);
    Say(said);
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

    if (stored.Format == TFormat::Gif) {
        // Known from the inputs alone, so checked before anything is drawn or decoded.
        CheckGifOutline(stored, {options.Frames.value_or(0), options.Seconds.value_or(4.0)});
    }

    Stage = "drawing";
    TRenderOutcome outcome = RenderDraw(options.Inputs, stored.Format == TFormat::Gif);
    if (!outcome.Drawn) ReportOutcome(outcome);
    Stage = "comparing with " + stored.Path;
    if (MadeWithTheCLibrary(stored))
        return CheckCLibraryFile(stored, outcome, options) ? ExitWritten : ExitDrawMessage;
    bool same = stored.Format == TFormat::Gif ? CheckGif(stored, outcome, options, {})
                : raster                      ? CheckPicture(stored, outcome, *options.Scale, {})
                                              : CheckBytes(stored, outcome, options, {});
    return same ? ExitWritten : ExitDrawMessage;
}

// --- Writing ---------------------------------------------------------------------------

void Write(TFormat format, const std::string& path, const TRenderOutcome& outcome,
           const TOptions& options) {
    Stage = std::string("encoding the ") + NameOf(format) + " for " + path;
    std::vector<uint8_t> bytes = Encode(format, outcome, options);
    // Every file of ours holds at least its inputs: nothing at all is an encoder that failed
    // without saying so.
    if (bytes.empty()) throw std::runtime_error(std::string("an empty ") + NameOf(format));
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
    if (!outcome.Drawn)
        ReportOutcome(outcome);
    else if (!outcome.Cause.empty())
        Warn("polarcurve-render: " + outcome.Cause);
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
