// The files polarcurve-render writes besides the PNG and BMP pictures, each made from the
// very samples and canvas calls of one Draw command, each carrying its inputs.
#pragma once

#include "render/Draw.h"
#include "render/Inputs.h"

#include "platform/core/Windows.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TDraw2D;
struct GifFileType;

// One Draw command's results, as every output takes them.
struct TPlaneCopy {
    const TRenderOutcome& Outcome;
    // The plane after the command: its bitmap (the still picture), its mapping (ScaleX,
    // ShiftX, ScaleY, ShiftY) and its stored points.
    TDraw2D& Plane;
    // Each pixel of a raster output enlarged to Scale x Scale.
    int Scale = 1;
    // The inputs, for the file to carry (see StoredLine).
    TStoredTexts Texts;
};

// A field as CSV holds it: quoted when it has a comma, a quote or a line break.
void AppendCsvField(std::string& out, const std::string& text);

// The table of samples as CSV: '#' lines with the inputs, the header, one row per sample.
std::string EncodeTable(const TPlaneCopy& figure);

// The plane as SVG or PDF, drawn with cairo: 500 x 500 units, white, the canvas calls
// (axis lines, ticks, labels in DejaVu Sans) in the palette's colours, then the curve as one
// path through the points' unrounded plane coordinates, one unit wide. The same figure gives
// the same bytes.
std::vector<uint8_t> EncodeSvg(const TPlaneCopy& figure);
std::vector<uint8_t> EncodePdf(const TPlaneCopy& figure);

// The curve being traced, as a looping GIF with the plane's colour table: frame k of N is
// the still as it would be with only the first ceil(k * P / N) of its P points, the last
// frame the still itself. Each frame stores only the rectangle that changed. Leaves the
// plane's bitmap as it found it.
struct TAnimation {
    int Frames = 0;
    double Seconds = 4.0;
};
std::vector<uint8_t> EncodeGif(const TPlaneCopy& figure, const TAnimation& animation);

// How long frame k (1 to animation.Frames) of EncodeGif's GIF stays up, in centiseconds.
int GifDelay(int k, const TAnimation& animation);

// A GIF's blocks as they lie, walked without decoding an image: enough to tell whether it is
// what EncodeGif would write before any of its pictures is decoded.
struct TGifFrameOutline {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // From the graphic control block before the image; -1 for a delay and transparent index
    // it does not give.
    int Delay = -1;
    int Disposal = 0;
    int Transparent = -1;
    bool LocalTable = false;
};
struct TGifOutline {
    int Width = 0;
    int Height = 0;
    // The entries of the global colour table; 0 without one.
    int GlobalColours = 0;
    // The loop count of the NETSCAPE2.0 block; -1 without one.
    int Loops = -1;
    // As TGifReader::StoredLine.
    std::string StoredLine;
    std::vector<TGifFrameOutline> Frames;
    // The pixels the frames cover in all, which is what decoding them costs.
    int64_t Area() const;
};

// Walks a GIF from its header to its trailer. Refuses, with a one-line reason, a damaged or
// truncated file, one with bytes after its trailer, a frame outside the screen, more than
// `largestFrames` frames, a comment of more than 64 KiB, or a plain text block (text a viewer
// draws over the frames, which no picture of ours holds).
bool ReadGifOutline(const std::vector<uint8_t>& bytes, TGifOutline& outline, std::string& error,
                    int largestFrames = 1000);

// A GIF read back frame by frame within bounds: at most `largestSide` pixels a side and
// `largestFrames` frames, each comment at most 64 KiB, a global colour table. Only the
// picture shown so far is held, so a long animation of a large screen costs one picture of
// memory; the bytes are read where they lie and must outlive the reader. Each pixel is held
// as a colour number (Colours), so that frames with colour tables of their own and
// transparent indices compose as a viewer shows them; while every colour shown is one of the
// global table's, the numbers are its indices, a byte a pixel.
class TGifReader {
  public:
    explicit TGifReader(const std::vector<uint8_t>& bytes, int largestSide = 4000,
                        int largestFrames = 1000);
    // A temporary's bytes would be gone before the first frame is read.
    TGifReader(std::vector<uint8_t>&&, int = 0, int = 0) = delete;
    TGifReader(const TGifReader&) = delete;
    TGifReader& operator=(const TGifReader&) = delete;
    ~TGifReader();

    // Reads up to the first image: the screen, its colour table and the stored line, and no
    // image data. False with a one-line reason when the file is refused.
    bool Open(std::string& error);
    // Draws the next frame over the picture as it stands (opening the file first if need be).
    // False at the end with `error` empty, or on a refusal with the reason; every call after
    // that answers the same.
    bool Next(std::string& error);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The first comment before the first image that holds inputs; empty when there is none.
    const std::string& StoredLine() const { return storedLine_; }
    const std::array<RGBQUAD, 256>& Palette() const { return palette_; }
    // The frames read so far composed over one another: Width * Height colour numbers, top
    // row first, a byte each (Picture) or, once a frame brings a colour the global table
    // lacks, two bytes each (WidePicture); both empty before the first frame.
    const std::vector<uint8_t>& Picture() const { return picture_; }
    const std::vector<uint16_t>& WidePicture() const { return wide_; }
    bool Wide() const { return !wide_.empty(); }
    // The colour each number shows, as opacity, red, green and blue from the highest byte
    // down: the global table's entries first (opacity 0 past its end).
    const std::vector<uint32_t>& Colours() const { return colours_; }
    int FrameCount() const { return frames_; }
    // The rows the last Next may have changed, from ChangedTop to ChangedTop + ChangedRows
    // (none once it answers false), so that a caller comparing pictures need not look at the
    // rest again.
    int ChangedTop() const { return changedTop_; }
    int ChangedRows() const { return changedRows_; }

  private:
    static int ReadBytes(GifFileType* file, unsigned char* into, int length);
    bool Fail(std::string& error, std::string reason);
    bool ReadExtension(std::string& error);
    bool ReadImage(std::string& error);

    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
    int largestSide_, largestFrames_;
    GifFileType* file_ = nullptr;
    enum class TState {
        Closed,
        BeforeImage,
        BetweenImages,
        Ended,
        Refused
    } state_ = TState::Closed;
    std::string refusal_;
    int width_ = 0, height_ = 0;
    std::string storedLine_;
    std::array<RGBQUAD, 256> palette_{};
    std::vector<uint8_t> picture_;
    std::vector<uint16_t> wide_;
    std::vector<uint32_t> colours_;
    // Each colour's number, once a frame brings a table of its own.
    std::unordered_map<uint32_t, uint32_t> numberOf_;
    std::vector<uint8_t> line_;
    int frames_ = 0;
    int changedTop_ = 0, changedRows_ = 0;
    // The transparent index a graphic control block gives the image after it, or -1.
    int transparent_ = -1;
};

// The stored line inside an SVG's metadata or a PDF's document information; empty when there
// is none.
std::string StoredLineOfSvg(const std::vector<uint8_t>& bytes);
std::string StoredLineOfPdf(const std::vector<uint8_t>& bytes);
