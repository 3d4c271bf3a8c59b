// The files polarcurve-render writes besides the PNG and BMP pictures, each made from the
// very samples and canvas calls of one Draw command, each carrying its inputs.
#pragma once

#include "Draw.h"
#include "Inputs.h"

#include "Windows.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDraw2D;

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

// A GIF as it is read back: its stored inputs and each frame as a whole picture.
struct TGifPictures {
    int Width = 0;
    int Height = 0;
    std::string StoredLine;
    // Each frame composed over the ones before it: Width * Height indices, top row first.
    std::vector<std::vector<uint8_t>> Frames;
    // The global colour table.
    std::array<RGBQUAD, 256> Palette{};
};
// Reads a GIF back within bounds: at most `largestSide` pixels a side and `largestFrames`
// frames, its comment at most 64 KiB; false with a one-line reason otherwise. With
// framesToo false, only the stored line and the size are read, no image data.
bool ReadGif(const std::vector<uint8_t>& bytes, TGifPictures& gif, std::string& error,
             bool framesToo, int largestSide = 4000, int largestFrames = 1000);

// The stored line inside an SVG's metadata or a PDF's document information; empty when there
// is none.
std::string StoredLineOfSvg(const std::vector<uint8_t>& bytes);
std::string StoredLineOfPdf(const std::vector<uint8_t>& bytes);
