// The formats polarcurve-render writes, one entry each: its name, the file name that asks for
// it, how a file of it is recognised and read back as far as its inputs and outline, how it is
// written, and how --check compares it with what is drawn again.
#pragma once

#include "platform/core/ImageFile.h"
#include "render/Draw.h"
#include "render/HandOutTable.h"
#include "render/Options.h"
#include "render/Outputs.h"
#include "render/PdfObjects.h"
#include "render/SvgDrawing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TFormat {
    Png,
    Bmp,
    Gif,
    Svg,
    Pdf,
    Table,
    TableMarkdown,
    TableLatex,
    FigurePng,
    FigureSvg,
    FigurePdf,
    FigureTable,
    FigureTableMarkdown,
    FigureTableLatex,
    FigureTex
};

// How --check tells whether a file shows what is drawn again.
enum class TComparison {
    Pixels,  // the colours its pixels show
    Frames,  // the colours of every frame, one frame at a time
    Drawing, // its bytes, or else what it draws (another cairo spells the same otherwise)
    Text,    // its bytes, or else for a file of the C library's functions its values
    Bytes,   // its bytes alone
};

// What reading a file back gives, before anything of it is decoded: its inputs (as texts, or
// as the stored line that holds them), its size in pixels, and what the checks look at.
struct TReadBack {
    TImageTexts Texts;
    std::string StoredLine;
    int Width = 0;
    int Height = 0;
    // A GIF's blocks, known before any of its pictures is decoded.
    TGifOutline Gif;
    // What a vector copy draws, read with the file: a file that cannot be read so far is
    // refused by --from as well as by --check.
    TSvgDrawing Svg;
    TPdfDrawing Pdf;
};

struct TFormatEntry {
    TFormat Format;
    const char* Name;
    // The file name's ending that asks for it, lower case; none for the table, which any
    // name given to --table gets.
    const char* Extension;
    // The option that writes it; a file name with its extension given to -o otherwise is
    // refused with Refusal.
    const char* WrittenBy;
    const char* Refusal;
    // The bytes a file of it begins with (either of two), and how many it has at least.
    std::array<std::string_view, 2> Magic;
    size_t Smallest;
    // A picture, which another program might also take for a PDF.
    bool Picture;
    // Its inputs are texts of their own (a PNG's text chunks), not one stored line.
    bool StoredAsTexts;
    TComparison Comparison;
    // Reads what the checks need; false with a one-line reason.
    bool (*ReadBack)(const std::vector<uint8_t>& bytes, TReadBack& file, std::string& error);
    std::vector<uint8_t> (*Encode)(const TPlaneCopy& figure, const TAnimation& animation);
    // A figure to hand out (--figure), written by its own encoders and told from a copy of the
    // plane of the same format by what Claims finds in its bytes: its stored line. A copy of
    // the plane may have Claims too, where its first bytes are not enough to tell it.
    bool Figure = false;
    bool (*Claims)(const std::vector<uint8_t>& bytes) = nullptr;
};

// Every format, in the order the messages list them.
const std::vector<TFormatEntry>& Formats();
const TFormatEntry& EntryOf(TFormat format);

// The first bytes of a figure's stored line (see FigureKeyword).
std::string FigureLineStart();

// The file name's extension, lower case, with its dot; empty when it has none.
std::string LowerExtension(const std::string& path);

// The format a file of this name is written in by -o; throws TUsageError for a name that
// names none, or one another option writes.
TFormat OutputFormat(const std::string& path);

// The bytes of one output of the Draw command just run, with the inputs the file carries.
std::vector<uint8_t> Encode(TFormat format, const TRenderOutcome& outcome, const TOptions& options);

// The table --table FILE writes: Markdown for a name ending in .md, LaTeX for .tex, CSV
// otherwise; the plane's or a figure's.
TFormat TableFormat(const std::string& path, bool figure);
bool IsTable(TFormat format);

// The keywords a table to hand out keeps its options under, the plane's --angles too (a
// figure's is among its own options).
inline constexpr const char* ColumnsKeyword = "polarcurve.columns";
inline constexpr const char* DecimalsKeyword = "polarcurve.decimals";
inline constexpr const char* EveryKeyword = "polarcurve.every";
inline constexpr const char* AnglesKeyword = "polarcurve.angles";

// Adds the table's options that were given or stored to the texts it stores, before the
// program's version.
void AddTableTexts(TStoredTexts& texts, const TOptions& options, bool figure);

// The table to hand out in `format`, or nothing for the exact table (CSV, none of the table's
// options). `degrees`: a figure's --angles.
std::optional<TTableLayout> HandOutLayout(const TOptions& options, TFormat format, bool degrees);

// Throws TUsageError for a column in --columns that the plane's or a figure's table lacks.
void CheckTableColumns(const TOptions& options, bool figure);

// The frames and length of the curve being traced: as the options give them, else one frame
// a segment, 1 to 100, in 4 seconds.
TAnimation AnimationOf(const TOptions& options, const TRenderOutcome& outcome);

// The keywords a GIF keeps its frames and length under.
inline constexpr const char* FramesKeyword = "polarcurve.frames";
inline constexpr const char* SecondsKeyword = "polarcurve.seconds";

// No stored line of ours is longer; a note or '#' line beyond it is refused before a copy of
// it is made.
inline constexpr size_t LargestStoredLine = size_t{4} << 20;
