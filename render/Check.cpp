#include "render/Check.h"

#include "render/Draw.h"
#include "render/FigureRun.h"
#include "render/Formats.h"
#include "render/Messages.h"
#include "render/StoredFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace {

// One file's check: each way of comparing says what it finds on the standard output and
// whether the file shows what is drawn now; `lead` goes in front of a difference.
class TCheck {
  public:
    TCheck(const TStoredFile& stored, const TRenderOutcome& outcome, const TOptions& options,
           TRun& run)
        : stored_(stored), outcome_(outcome), options_(options), run_(run) {}
    // As the file's format compares.
    bool Same(const std::string& lead);
    // For a file made with the C library's functions.
    bool CLibraryFile();

  private:
    bool Picture(const std::string& lead);
    bool Gif(const std::string& lead);
    bool Bytes(const std::string& lead);

    const TStoredFile& stored_;
    const TRenderOutcome& outcome_;
    const TOptions& options_;
    TRun& run_;
};

bool TCheck::Same(const std::string& lead) {
    switch (EntryOf(stored_.Format).Comparison) {
    case TComparison::Pixels:
        return Picture(lead);
    case TComparison::Frames:
        return Gif(lead);
    case TComparison::Drawing:
    case TComparison::Text:
    case TComparison::Bytes:
        return Bytes(lead);
    }
    return false;
}

std::string PixelsDiffer(long count) {
    return std::to_string(count) + (count == 1 ? " pixel differs" : " pixels differ");
}

// Compares the colours a picture's pixels show with the plane's; prints the count. The
// indices need not agree: a picture saved again by another program may order its palette
// otherwise and still show the same.
bool TCheck::Picture(const std::string& lead) {
    const int scale = *options_.Scale;
    const TStoredFile& stored = stored_;
    TIndexedImage picture;
    std::string error;
    bool read = stored.Format == TFormat::Png ? DecodePng(stored.Bytes, picture, error)
                                              : DecodeBmp(stored.Bytes, picture, error);
    if (!read) Refuse(stored.Path, error);
    TIndexedImage drawn = IndexedImageOf(*outcome_.Plane->Image1->Bitmap(), scale);
    const std::array<uint32_t, 256> shown = ShownColours(picture), drawnShown = ShownColours(drawn);
    long differing = 0;
    for (size_t i = 0; i < drawn.Pixels.size(); ++i)
        differing += shown[picture.Pixels[i]] != drawnShown[drawn.Pixels[i]];
    run_.Say((differing ? lead : std::string()) + PixelsDiffer(differing));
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
bool TCheck::Gif(const std::string& lead) {
    const TStoredFile& stored = stored_;
    int side = 500 * options_.Scale.value_or(1);
    const TAnimation animation = AnimationOf(options_, outcome_);
    CheckGifOutline(stored, animation);
    const std::vector<uint8_t> drawnBytes = Encode(TFormat::Gif, outcome_, options_);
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
        run_.Say(lead + Format("%d frames, the drawing %d", file.FrameCount(), drawn.FrameCount()));
        return false;
    }
    if (differing)
        run_.Say(lead + PixelsDiffer(differing) +
                 Format(", from frame %d of %d on", firstFrame, drawn.FrameCount()));
    else
        run_.Say(Format("0 pixels differ in %d frames", drawn.FrameCount()));
    return differing == 0;
}

bool TCheck::Bytes(const std::string& lead) {
    const TStoredFile& stored = stored_;
    std::vector<uint8_t> drawn = Encode(stored.Format, outcome_, options_);
    if (drawn == stored.Bytes) {
        run_.Say(Format("the same %zu bytes", drawn.size()));
        return true;
    }
    if (EntryOf(stored.Format).Comparison == TComparison::Drawing) {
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
            run_.Say(lead + "draws differently: " + difference);
            return false;
        }
        // The stored inputs are the bytes that differ when the file lacks the numerics' version.
        run_.Say(Format("draws the same (%s: %zu bytes against the drawing's %zu)",
                        lead.empty() ? "written by another cairo"
                                     : "made with the C library's functions",
                        stored.Bytes.size(), drawn.size()));
        return true;
    }
    size_t at =
        std::mismatch(drawn.begin(), drawn.end(), stored.Bytes.begin(), stored.Bytes.end()).first -
        drawn.begin();
    size_t line = 1 + static_cast<size_t>(std::count(drawn.begin(), drawn.begin() + at, '\n'));
    run_.Say(lead + Format("differs at byte %zu (line %zu); %zu bytes against the drawing's %zu",
                           at + 1, line, stored.Bytes.size(), drawn.size()));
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
bool TCheck::CLibraryFile() {
    const TStoredFile& stored = stored_;
    const std::string lead = CLibraryLead;
    if (EntryOf(stored.Format).Comparison != TComparison::Text) return Same(lead);
    const std::vector<uint8_t> drawn = Encode(stored.Format, outcome_, options_);
    const TTableDifference difference =
        CompareTables({reinterpret_cast<const char*>(stored.Bytes.data()), stored.Bytes.size()},
                      {reinterpret_cast<const char*>(drawn.data()), drawn.size()});
    if (difference.Values == 0 && difference.Rows == difference.DrawnRows) {
        run_.Say("the same values (made with the C library's functions)");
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
    run_.Say(said);
    return false;
}

} // namespace

int Check(TOptions& options, TRun& run) {
    run.Stage = "reading " + options.Check;
    TStoredFile stored = ReadStoredFile(options.Check);
    if (options.Figure || EntryOf(stored.Format).Figure) {
        RefusePlaneOptions(options);
        return CheckFigure(options, run, stored);
    }
    if (!options.FigureOnly.empty())
        throw TUsageError(options.FigureOnly + " goes with --figure, and " +
                          Visible(options.Check) + " holds a copy of the plane");
    if (!IsTable(stored.Format) && (!options.TableOnly.empty() || options.Angles))
        throw TUsageError((options.TableOnly.empty() ? "--angles" : options.TableOnly) +
                          " goes with a table, and " + Visible(options.Check) + " holds a " +
                          EntryOf(stored.Format).Name);
    TakeInputsFrom(stored, options);
    if (IsTable(stored.Format)) CheckTableColumns(options, false);
    NoteReadings(options, options.Check, run);
    options.Inputs.Axes = *options.Axes;
    int side = 500 * *options.Scale;
    const TFormatEntry& format = EntryOf(stored.Format);
    // Only a picture of a size this program writes is decoded.
    if (format.Picture && (stored.Width != side || stored.Height != side))
        Refuse(stored.Path, std::to_string(stored.Width) + "x" + std::to_string(stored.Height) +
                                " pixels, not the " + std::to_string(side) + "x" +
                                std::to_string(side) + " its scale " +
                                std::to_string(*options.Scale) + " gives");

    const bool frames = format.Comparison == TComparison::Frames;
    // Known from the inputs alone, so checked before anything is drawn or decoded.
    if (frames)
        CheckGifOutline(stored, {options.Frames.value_or(0), options.Seconds.value_or(4.0)});

    run.Stage = "drawing";
    TRenderOutcome outcome = RenderDraw(options.Inputs, frames);
    if (!outcome.Drawn) ReportOutcome(outcome, run);
    run.Stage = "comparing with " + stored.Path;
    TCheck check(stored, outcome, options, run);
    const bool same = MadeWithTheCLibrary(stored) ? check.CLibraryFile() : check.Same({});
    return same ? ExitWritten : ExitDrawMessage;
}
