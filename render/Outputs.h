// The files polarcurve-render writes besides the PNG and BMP pictures, each made from the
// very samples and canvas calls of one Draw command, each carrying its inputs.
#pragma once

#include "render/Draw.h"
#include "render/Inputs.h"

#include "platform/core/Windows.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDraw2D;
struct GifFileType;

// One Draw command's results, as every output takes them.
struct TFigure {
    const TRenderOutcome& Outcome;
    // The plane after the command: its bitmap (the still picture), its mapping (ScaleX,
    // ShiftX, ScaleY, ShiftY) and its stored points.
    TDraw2D& Plane;
    // Each pixel of a raster output enlarged to Scale x Scale.
    int Scale = 1;
    // The inputs, for the file to carry (see StoredLine).
    TStoredTexts Texts;
};

// The table of samples as CSV: '#' lines with the inputs, the header, one row per sample.
std::string EncodeTable(const TFigure& figure);

// The plane as SVG or PDF, drawn with cairo: 500 x 500 units, white, the canvas calls
// (axis lines, ticks, labels in DejaVu Sans) in the palette's colours, then the curve as one
// path through the points' unrounded plane coordinates, one unit wide. The same figure gives
// the same bytes.
std::vector<uint8_t> EncodeSvg(const TFigure& figure);
std::vector<uint8_t> EncodePdf(const TFigure& figure);

// The curve being traced, as a looping GIF with the plane's colour table: frame k of N is
// the still as it would be with only the first ceil(k * P / N) of its P points, the last
// frame the still itself. Each frame stores only the rectangle that changed. Leaves the
// plane's bitmap as it found it.
struct TAnimation {
    int Frames = 0;
    double Seconds = 4.0;
};
std::vector<uint8_t> EncodeGif(const TFigure& figure, const TAnimation& animation);

// A GIF read back frame by frame within bounds: at most `largestSide` pixels a side and
// `largestFrames` frames, each comment at most 64 KiB, only the global colour table. Only the
// picture shown so far is held, so a long animation of a large screen costs one picture of
// memory; the bytes are read where they lie and must outlive the reader.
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
    // The frames read so far composed over one another: Width * Height indices, top row
    // first; empty before the first frame.
    const std::vector<uint8_t>& Picture() const { return picture_; }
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
