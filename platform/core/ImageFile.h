// Pictures as files: an 8-bit indexed picture written as PNG (by the encoder here, deflate and
// all; libpng only reads) or as a palette BMP, and read back. Indices and colour table travel
// unchanged, so a file holds the bitmap itself, not a rendering of it. Leaves out every other
// pixel format, transparency and compression of BMP.
#pragma once

#include "platform/core/Graphics.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TBitmap;

// A PNG's text chunks: keyword and value, in file order. Values are UTF-8; keywords plain
// printable ASCII.
using TImageTexts = std::vector<std::pair<std::string, std::string>>;

inline std::array<uint8_t, 256> Opaque() {
    std::array<uint8_t, 256> alpha;
    alpha.fill(255);
    return alpha;
}

// An 8-bit indexed picture as it travels to and from a file.
struct TIndexedImage {
    int Width = 0;
    int Height = 0;
    // Width * Height indices, row-major, top row first, no padding.
    std::vector<uint8_t> Pixels;
    std::array<RGBQUAD, 256> Palette{};
    // Each index's opacity as a file read gives it (a PNG's tRNS), 255 where it says none;
    // writing ignores it.
    std::array<uint8_t, 256> Alpha = Opaque();
    TImageTexts Texts;
};

// The colour each index shows, as red, green, blue and opacity in one number: two pictures
// show the same where these agree, whatever their indices.
std::array<uint32_t, 256> ShownColours(const TIndexedImage& image);

// The bitmap's indices and colour table, each pixel enlarged to scale x scale (1 to 8).
// Throws std::invalid_argument for another scale.
TIndexedImage IndexedImageOf(const TBitmap& bitmap, int scale = 1);

// An 8-bit indexed PNG with all 256 palette entries and one text chunk per text, in order:
// tEXt where the value is Latin-1, iTXt otherwise. Always the same bytes for the same image:
// no time stamp. Throws std::invalid_argument for an image without pixels, pixels that do not
// match its size, a keyword PNG cannot hold (1 to 79 printable ASCII characters without
// leading, trailing or double spaces) or a value with a NUL byte.
std::vector<uint8_t> EncodePng(const TIndexedImage& image);

// The bytes EncodePng gives for IndexedImageOf(bitmap, scale) with `texts`, read straight from
// the bitmap's rows: the picture is not copied first. Throws std::invalid_argument as both do.
std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int scale, const TImageTexts& texts);

// An 8-bit palette BMP: BITMAPINFOHEADER, a 256-entry colour table, bottom-up rows padded to 4
// bytes. Texts are not kept. Throws std::invalid_argument for an image without pixels, pixels
// that do not match its size, or one too large for the format.
std::vector<uint8_t> EncodeBmp(const TIndexedImage& image);

// The bytes EncodeBmp gives for IndexedImageOf(bitmap, scale), straight from the bitmap, with
// `note` (text without NUL bytes) between the colour table and the pixels, where the format
// leaves room and readers skip it.
std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap, int scale, const std::string& note = {});

// The note a BMP holds between its colour table and its pixels, up to its first NUL byte.
std::string BmpNote(const std::vector<uint8_t>& bytes);

// What a PNG says of itself apart from its pixels: the size in its header and its text chunks.
struct TPngOutline {
    int Width = 0;
    int Height = 0;
    TImageTexts Texts;
};

// The bounds on what ReadPngOutline takes from a file: a file that passes them can hold no
// more text than these allow, whatever its chunks claim.
struct TPngTextLimits {
    size_t Chunks = 64;
    // One chunk's data, and the value that compressed text may inflate to.
    size_t ChunkBytes = size_t{1} << 20;
    // All text values together.
    size_t AllTexts = size_t{4} << 20;
};

// Reads a PNG's header and text chunks (tEXt and zTXt from Latin-1, iTXt as it is, each value
// with whatever bytes it holds) without decoding a pixel: walks the chunks up to IEND,
// checking each one's length and CRC. Refuses, with a one-line reason in `error`, anything
// past the limits, a damaged or truncated file, one without IHDR first, or one with bytes
// after IEND.
bool ReadPngOutline(const std::vector<uint8_t>& bytes, TPngOutline& outline, std::string& error,
                    const TPngTextLimits& limits = {});

// Reads an 8-bit indexed PNG with its text chunks (tEXt and zTXt from Latin-1, iTXt as it is)
// and the opacity its tRNS chunk gives. Anything else, a damaged or truncated file, data
// after the pixels' compressed stream, or a pixel whose index is past the palette returns
// false with a one-line reason in `error`; `image` is then unspecified.
bool DecodePng(const std::vector<uint8_t>& bytes, TIndexedImage& image, std::string& error);

// What a BMP says of itself apart from its pixels, once its header is found sound: its size
// and the note between its colour table and its pixels.
struct TBmpOutline {
    int Width = 0;
    int Height = 0;
    std::string Note;
};

// Reads an uncompressed 8-bit palette BMP's header and note without touching a pixel. Refuses,
// with a one-line reason, any other kind of BMP, a size it cannot be, a file whose length is
// not the one its header gives (bytes after the pixels included), a note longer than
// `largestNote` or bytes other than NUL after it.
bool ReadBmpOutline(const std::vector<uint8_t>& bytes, TBmpOutline& outline, std::string& error,
                    size_t largestNote = size_t{4} << 20);

// Reads an uncompressed 8-bit palette BMP, bottom-up or top-down, as ReadBmpOutline finds it
// sound; false with a reason otherwise, or for a pixel whose index is past the colour table.
bool DecodeBmp(const std::vector<uint8_t>& bytes, TIndexedImage& image, std::string& error);

// How a zlib stream inflated: whole, cut short (what it held so far is in `out`), past the
// largest size allowed, or damaged.
enum class TInflated { Whole, Cut, TooLarge, Damaged };
// Inflates the zlib stream `data` into `out`, never holding more than `largest` bytes.
TInflated InflateWithin(const uint8_t* data, size_t size, size_t largest, std::string& out);
