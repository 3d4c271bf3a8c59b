#include "render/FigureOutput.h"

#include "platform/core/Deflate.h"
#include "platform/core/FontRaster.h"
#include "platform/core/ImageFile.h"
#include "render/CairoLibrary.h"
#include "render/CairoSurface.h"
#include "render/Inputs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>

namespace {

// The face the figure's text is painted in, the one its SVG names first. Every file of a
// figure is laid out by its metrics, so none is written without it.
TTextFace FigureFontFile() {
    TFont font;
    font.Name = "DejaVu Sans";
    font.Height = -12;
    const TTextFace face = TextFaceOf(font);
    if (face.Path.empty())
        throw std::runtime_error("no DejaVu Sans font to lay the figure's text out with");
    return face;
}

const CairoFace& FigureFace() {
    const TTextFace face = FigureFontFile();
    const CairoFace* made = CairoFaceOf(face.Path, face.Index);
    if (!made) CairoFailed("no font face from " + face.Path);
    return *made;
}

// Text laid out from outlines as they are, so that its width is the same at every size and
// resolution: hinting would fit it to each device's pixels.
void SetFont(cairo_t* cr, const CairoFace& face, double size) {
    cairo_font_options_t* options = Cairo().font_options_create();
    Cairo().font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    Cairo().font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    Cairo().set_font_options(cr, options);
    Cairo().font_options_destroy(options);
    Cairo().set_font_face(cr, face.Cairo);
    Cairo().set_font_size(cr, size);
}

void SetColour(cairo_t* cr, const TRgba& colour) {
    Cairo().set_source_rgba(cr, colour.R / 255.0, colour.G / 255.0, colour.B / 255.0,
                            colour.A / 255.0);
}

bool Shows(const TStroke& stroke) {
    return stroke.Width > 0 && stroke.Colour.A != 0;
}

void SetStroke(cairo_t* cr, const TStroke& stroke) {
    SetColour(cr, stroke.Colour);
    Cairo().set_line_width(cr, stroke.Width);
    Cairo().set_line_cap(cr, stroke.Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    Cairo().set_line_join(cr, stroke.Round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    Cairo().set_dash(cr, stroke.Dash.data(), static_cast<int>(stroke.Dash.size()), 0);
}

class TPainter {
  public:
    TPainter(cairo_t* cr, const TDisplayList& list, const CairoFace& face)
        : cr_(cr), list_(list), face_(face) {}

    void Paint(bool backgroundUnder) {
        if (list_.Background.A != 0 && !backgroundUnder) {
            SetColour(cr_, list_.Background);
            Cairo().paint(cr_);
        }
        for (const TItem& item : list_.Items)
            std::visit([this](const auto& each) { Item(each); }, item);
    }

  private:
    template <typename T> static bool Clipped(const T& item) { return item.Clipped; }
    static bool Clipped(const TText&) { return false; }

    // Each item inside the clip it asks for, and nothing it sets left for the next.
    template <typename T> void Item(const T& item) {
        Cairo().save(cr_);
        if (Clipped(item)) {
            const TBox& clip = list_.Clip;
            Cairo().rectangle(cr_, clip.X0, clip.Y0, clip.Width(), clip.Height());
            Cairo().clip(cr_);
        }
        Draw(item);
        Cairo().restore(cr_);
    }

    void Draw(const TRect& rect) {
        Cairo().rectangle(cr_, rect.Box.X0, rect.Box.Y0, rect.Box.Width(), rect.Box.Height());
        if (rect.Fill.A != 0) {
            SetColour(cr_, rect.Fill);
            Cairo().fill_preserve(cr_);
        }
        if (Shows(rect.Stroke)) {
            SetStroke(cr_, rect.Stroke);
            Cairo().stroke(cr_);
        }
        Cairo().new_path(cr_);
    }

    void Draw(const TLine& line) {
        if (!Shows(line.Stroke)) return;
        Cairo().move_to(cr_, line.From.X, line.From.Y);
        Cairo().line_to(cr_, line.To.X, line.To.Y);
        SetStroke(cr_, line.Stroke);
        Cairo().stroke(cr_);
    }

    void Draw(const TCircle& circle) {
        if (!Shows(circle.Stroke)) return;
        Cairo().new_path(cr_);
        Cairo().arc(cr_, circle.Centre.X, circle.Centre.Y, circle.Radius, 0, 2 * M_PI);
        SetStroke(cr_, circle.Stroke);
        Cairo().stroke(cr_);
    }

    // A lone point is a dot: a line of no length, which round caps paint.
    void Draw(const TPolyline& line) {
        if (line.Points.empty() || !Shows(line.Stroke)) return;
        Cairo().move_to(cr_, line.Points[0].X, line.Points[0].Y);
        for (size_t k = 1; k < line.Points.size(); ++k)
            Cairo().line_to(cr_, line.Points[k].X, line.Points[k].Y);
        if (line.Points.size() == 1) Cairo().line_to(cr_, line.Points[0].X, line.Points[0].Y);
        SetStroke(cr_, line.Stroke);
        Cairo().stroke(cr_);
    }

    void Draw(const TText& text) {
        SetFont(cr_, face_, text.Size);
        double x = text.Anchor.X;
        if (text.Align != TTextAlign::Start) {
            cairo_text_extents_t extents{};
            Cairo().text_extents(cr_, text.Text.c_str(), &extents);
            x -= text.Align == TTextAlign::Middle ? extents.x_advance / 2 : extents.x_advance;
        }
        SetColour(cr_, text.Colour);
        Cairo().move_to(cr_, x, text.Anchor.Y);
        Cairo().show_text(cr_, text.Text.c_str());
        Cairo().new_path(cr_);
    }

    cairo_t* cr_;
    const TDisplayList& list_;
    const CairoFace& face_;
};

// A raster (`firstRow` >= 0) is painted from that row of the page down, and the page's
// background is left for the reader of its pixels to lay under them (TFigureRaster::Row):
// filling every pixel costs more than all the rest of the painting, and a page is mostly
// background. Its top-left pixel alone is painted, so that a library that paints nothing is
// still caught.
void PaintOn(cairo_surface_t* surface, const TDisplayList& list, double scale,
             const CairoFace& face, int firstRow = -1) {
    // Only an opaque background is laid under: under a translucent one the pixels would round
    // otherwise than cairo's painting over it.
    const bool backgroundUnder = firstRow >= 0 && list.Background.A == 255;
    cairo_t* cr = Cairo().create(surface);
    if (!cr) CairoFailed("no drawing context");
    if (firstRow == 0 && backgroundUnder) {
        Cairo().rectangle(cr, 0, 0, 1, 1);
        SetColour(cr, list.Background);
        Cairo().fill(cr);
    }
    if (firstRow > 0) Cairo().translate(cr, 0, -firstRow);
    Cairo().scale(cr, scale, scale);
    TPainter(cr, list, face).Paint(backgroundUnder);
    Cairo().show_page(cr);
    cairo_status_t status = Cairo().status(cr);
    Cairo().destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS) CairoFailed(StatusText(status));
}

void BigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t ReadBigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    BigEndian32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    BigEndian32(out, static_cast<uint32_t>(
                         crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

namespace {

// The face's file opened with FreeType alone: measuring a label needs no cairo, so that an SVG
// figure is written without it.
FT_Face MeasuringFace() {
    static FT_Face face = [] {
        const TTextFace file = FigureFontFile();
        FT_Library library = nullptr;
        FT_Face made = nullptr;
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Face(library, file.Path.c_str(), file.Index, &made) != 0 ||
            FT_Select_Charmap(made, FT_ENCODING_UNICODE) != 0 || made->units_per_EM == 0)
            throw std::runtime_error("cannot read the font " + file.Path);
        return made;
    }();
    return face;
}

// The next character of UTF-8 text, U+FFFD for a byte that does not begin one.
char32_t NextCharacter(std::string_view text, size_t& at) {
    const auto byte = static_cast<unsigned char>(text[at++]);
    int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (byte >= 0x80 && more == 0) return 0xFFFD;
    char32_t c = more == 0 ? byte : byte & (0x3F >> more);
    for (; more > 0; --more) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return 0xFFFD;
        c = c << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return c;
}

} // namespace

// The glyphs' unhinted advances, as cairo lays the text out with hinting off (and, like
// cairo's text, without kerning).
double FigureTextWidth(std::string_view utf8, double fontSize) {
    FT_Face face = MeasuringFace();
    long units = 0;
    for (size_t at = 0; at < utf8.size();) {
        FT_Fixed advance = 0;
        const FT_UInt glyph = FT_Get_Char_Index(face, NextCharacter(utf8, at));
        if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0)
            throw std::runtime_error("cannot measure the text '" + std::string(utf8) + "'");
        units += advance;
    }
    return static_cast<double>(units) * fontSize / face->units_per_EM;
}

int FigurePixels(double points, double dpi) {
    return std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
}

TFigureRaster::TFigureRaster(const TDisplayList& list, double dpi)
    : width_(FigurePixels(list.Width, dpi)), height_(FigurePixels(list.Height, dpi)),
      // Only an opaque background is laid under the pixels (see PaintOn); none stays none.
      background_(list.Background.A == 255 ? list.Background : TRgba{0, 0, 0, 0}) {
    // ARGB32 rows need no padding: cairo aligns them to the 4 bytes a pixel takes anyway.
    bytes_ = size_t{4} * width_ * height_;
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    pixels_ = static_cast<uint32_t*>(memory);
    try {
        const CairoFace& face = FigureFace(); // looked up once, before two threads share it
        // The two halves of the rows are painted at once, each on a surface of its own: cairo
        // keeps nothing of one drawing that the other touches but its font caches, which it
        // locks. Each half's pixels are the ones a whole page's would be, since they are only
        // moved by whole pixels.
        const int middle = height_ / 2;
        std::exception_ptr failures[2];
        auto paintRows = [&](int half, int y0, int y1) {
            try {
                SurfacePointer surface = MadeSurface(Cairo().image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(pixels_ + size_t{1} * width_ * y0),
                    CAIRO_FORMAT_ARGB32, width_, y1 - y0, 4 * width_));
                PaintOn(surface.get(), list, dpi / 72.0, face, y0);
                Cairo().surface_flush(surface.get());
            } catch (...) {
                failures[half] = std::current_exception();
            }
        };
        std::thread top;
        if (middle > 0) {
            try {
                top = std::thread(paintRows, 0, 0, middle);
            } catch (const std::system_error&) {
                paintRows(0, 0, middle); // no second thread to be had: one after the other
            }
        }
        paintRows(1, middle, height_);
        if (top.joinable()) top.join();
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
        // A library that said it painted the background's corner pixel and left it empty
        // painted nothing.
        if (list.Background.A != 0 && (pixels_[0] >> 24) == 0) CairoFailed("it painted nothing");
    } catch (...) {
        // The surface is gone by now; the memory is the constructor's to give back.
        munmap(pixels_, bytes_);
        throw;
    }
}

TFigureRaster::~TFigureRaster() {
    munmap(pixels_, bytes_);
}

namespace {

// x * y / 255 rounded as pixman rounds it, so that the background laid under a pixel gives
// what painting the pixel over the background would have.
uint32_t Multiply255(uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 0x80;
    return (t + (t >> 8)) >> 8;
}

} // namespace

// Most of a page is background, never painted: those pixels are the background's own colour.
// Where something was painted, an opaque background goes under it (over, with premultiplied
// channels), and only what is left not opaque needs a division.
void TFigureRaster::Row(int y, uint8_t* out) const {
    const uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
    const TRgba& page = background_;
    for (int x = 0; x < width_; ++x, out += 4) {
        uint32_t pixel = row[x];
        if (pixel == 0) {
            out[0] = page.R;
            out[1] = page.G;
            out[2] = page.B;
            out[3] = page.A;
            continue;
        }
        uint32_t a = pixel >> 24;
        if (a != 255 && page.A == 255) {
            const uint32_t rest = 255 - a;
            pixel = 0xFF000000u | (((pixel >> 16) & 0xFF) + Multiply255(page.R, rest)) << 16 |
                    (((pixel >> 8) & 0xFF) + Multiply255(page.G, rest)) << 8 |
                    ((pixel & 0xFF) + Multiply255(page.B, rest));
            a = 255;
        }
        if (a == 255) {
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
            out[3] = 255;
            continue;
        }
        auto channel = [&](int shift) -> uint8_t {
            uint32_t c = (pixel >> shift) & 0xFF;
            return a == 0 ? 0
                          : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
        };
        out[0] = channel(16);
        out[1] = channel(8);
        out[2] = channel(0);
        out[3] = static_cast<uint8_t>(a);
    }
}

std::vector<uint8_t> PaintFigurePixels(const TDisplayList& list, double dpi, int& width,
                                       int& height) {
    const TFigureRaster raster(list, dpi);
    width = raster.Width();
    height = raster.Height();
    std::vector<uint8_t> rgba(size_t{4} * width * height);
    for (int y = 0; y < height; ++y)
        raster.Row(y, rgba.data() + size_t{4} * width * y);
    return rgba;
}

namespace {

// Rows y0 to y1 of a PNG's pixels as raw deflate data: each row filtered by its difference
// from the pixel to its left (filter 1), which turns the page's plain stretches into runs of
// zeros, and coded as it is made, so that neither the filtered rows nor room for the worst case
// are ever held whole. The data ends on a byte, or with the final block when `last`.
//
// The coding is deflate's fixed codes with one kind of copy, a run of zeros (distance 1):
// almost all of a figure's filtered bytes are zeros, most of the rest are anti-aliased edges
// that a general compressor finds few repeats in. zlib's fastest level made files about 30 %
// smaller in five times the time, which was most of a figure's.
struct TPackedRows {
    std::vector<uint8_t> Bytes;
    uLong Adler = 1;
    size_t Length = 0;
};

using deflate_code::BitWriter;
using deflate_code::Code;

// A code of deflate's fixed block, ready to go out.
constexpr Code FixedBits(uint32_t code, int count) {
    return {deflate_code::Reversed(code, count), count};
}

// Symbols 0 to 287 of the literal/length alphabet.
constexpr Code FixedCode(int symbol) {
    return symbol < 144   ? FixedBits(0x30 + symbol, 8)
           : symbol < 256 ? FixedBits(0x190 + symbol - 144, 9)
           : symbol < 280 ? FixedBits(symbol - 256, 7)
                          : FixedBits(0xC0 + symbol - 280, 8);
}

// A copy's length, 3 to 258: its symbol's code with the extra bits after it, in one put.
const std::array<Code, 259>& LengthCodes() {
    static const std::array<Code, 259> codes = [] {
        std::array<Code, 259> made{};
        for (int k = 0; k < 29; ++k)
            for (int length = deflate_code::LengthBase[k];
                 length <= 258 && (k == 28 || length < deflate_code::LengthBase[k + 1]); ++length) {
                const Code code = FixedCode(257 + k);
                made[length] = {code.Bits |
                                    static_cast<uint32_t>(length - deflate_code::LengthBase[k])
                                        << code.Count,
                                code.Count + deflate_code::LengthExtra[k]};
            }
        return made;
    }();
    return codes;
}

void PutLiteral(BitWriter& bits, uint8_t byte) {
    static const std::array<Code, 256> codes = [] {
        std::array<Code, 256> made{};
        for (int k = 0; k < 256; ++k)
            made[k] = FixedCode(k);
        return made;
    }();
    bits.Put(codes[byte].Bits, codes[byte].Count);
}

// `count` zeros after a zero already sent: copies of the byte before, distance 1 (distance
// code 0, five bits of zero after the length).
void PutZeros(BitWriter& bits, size_t count) {
    const std::array<Code, 259>& lengths = LengthCodes();
    while (count >= 3) {
        // Never leave one or two behind a full copy: they would go as literals anyway, and a
        // shorter copy takes them in.
        size_t length = std::min<size_t>(count, 258);
        if (count - length > 0 && count - length < 3) length = count - 3;
        bits.Put(lengths[length].Bits, lengths[length].Count);
        bits.Put(0, 5);
        count -= length;
    }
    for (; count > 0; --count)
        PutLiteral(bits, 0);
}

TPackedRows PackRows(const TFigureRaster& raster, int y0, int y1, bool last) {
    TPackedRows packed;
    const size_t rowBytes = size_t{4} * raster.Width();
    std::vector<uint8_t> row(rowBytes), filtered(rowBytes + 1);
    packed.Bytes.reserve(rowBytes * (y1 - y0) / 16);
    BitWriter bits(packed.Bytes);
    bits.Put(last ? 1 : 0, 1);
    bits.Put(1, 2); // fixed codes
    for (int y = y0; y < y1; ++y) {
        raster.Row(y, row.data());
        filtered[0] = 1;
        std::copy_n(row.data(), 4, filtered.data() + 1);
        for (size_t k = 4; k < rowBytes; ++k)
            filtered[k + 1] = static_cast<uint8_t>(row[k] - row[k - 4]);
        packed.Adler = adler32(packed.Adler, filtered.data(), static_cast<uInt>(filtered.size()));
        packed.Length += filtered.size();
        // Every row begins with its filter's number, never zero: no run goes back past a row,
        // nor past the first row of these.
        const uint8_t* at = filtered.data();
        const uint8_t* end = at + filtered.size();
        while (at < end) {
            if (*at != 0) {
                PutLiteral(bits, *at++);
                continue;
            }
            const uint8_t* run = at + 1;
            while (end - run >= 8) {
                uint64_t word;
                std::memcpy(&word, run, 8);
                if (word != 0) break;
                run += 8;
            }
            while (run < end && *run == 0)
                ++run;
            PutLiteral(bits, 0);
            PutZeros(bits, static_cast<size_t>(run - at - 1));
            at = run;
        }
    }
    bits.Put(0, 7); // end of block, symbol 256
    if (!last) {
        // An empty stored block brings the data to a byte, so that the next rows' follow.
        bits.Put(0, 3);
        bits.Flush();
        packed.Bytes.insert(packed.Bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
    }
    bits.Flush();
    return packed;
}

} // namespace

std::vector<uint8_t> EncodeFigurePng(const TFigureRaster& raster, double dpi,
                                     const std::string& storedLine) {
    const int width = raster.Width(), height = raster.Height();
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    BigEndian32(header, static_cast<uint32_t>(width));
    BigEndian32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, not interlaced
    Chunk(out, "IHDR", header);
    std::vector<uint8_t> physical;
    const auto perMetre = static_cast<uint32_t>(std::lround(dpi / 0.0254));
    BigEndian32(physical, perMetre);
    BigEndian32(physical, perMetre);
    physical.push_back(1);
    Chunk(out, "pHYs", physical);
    std::vector<uint8_t> text(FigureKeyword,
                              FigureKeyword + std::char_traits<char>::length(FigureKeyword));
    text.push_back(0);
    text.insert(text.end(), storedLine.begin(), storedLine.end());
    Chunk(out, "tEXt", text);
    // The two halves of the rows are compressed at once, each as raw deflate data, the first
    // ending on a byte so that the second follows it; the stream's checksum is put together
    // from theirs.
    TPackedRows top, bottom;
    const int middle = height / 2;
    std::exception_ptr failure;
    auto packTop = [&] {
        try {
            top = PackRows(raster, 0, middle, false);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::thread first;
    try {
        first = std::thread(packTop);
    } catch (const std::system_error&) {
        packTop(); // no second thread to be had: one after the other
    }
    try {
        bottom = PackRows(raster, middle, height, true);
    } catch (...) {
        if (first.joinable()) first.join();
        throw;
    }
    if (first.joinable()) first.join();
    if (failure) std::rethrow_exception(failure);
    std::vector<uint8_t> packed = {0x78, 0x01}; // deflate, 32 KiB window, a fast coding
    packed.insert(packed.end(), top.Bytes.begin(), top.Bytes.end());
    packed.insert(packed.end(), bottom.Bytes.begin(), bottom.Bytes.end());
    BigEndian32(packed, static_cast<uint32_t>(adler32_combine(
                            top.Adler, bottom.Adler, static_cast<z_off_t>(bottom.Length))));
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

bool DecodeFigurePng(const std::vector<uint8_t>& bytes, int width, int height,
                     std::vector<uint8_t>& rgba, std::string& error) {
    std::vector<uint8_t> packed;
    bool headerSeen = false;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = ReadBigEndian32(bytes, at);
        if (length > bytes.size() - at - 12) break;
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const uint8_t* data = bytes.data() + at + 8;
        if (type == "IHDR") {
            const uint8_t rgba8[5] = {8, 6, 0, 0, 0};
            headerSeen = length == 13 && ReadBigEndian32(bytes, at + 8) == uint32_t(width) &&
                         ReadBigEndian32(bytes, at + 12) == uint32_t(height) &&
                         std::equal(rgba8, rgba8 + 5, data + 8);
            if (!headerSeen) {
                error = "a PNG that is not the 8-bit RGBA picture of the figure's size";
                return false;
            }
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    if (!headerSeen) {
        error = "a PNG without a header";
        return false;
    }
    const size_t rowBytes = size_t{4} * width;
    std::string inflated;
    if (InflateWithin(packed.data(), packed.size(), (rowBytes + 1) * height, inflated) !=
            TInflated::Whole ||
        inflated.size() != (rowBytes + 1) * height) {
        error = "damaged pixels in the PNG";
        return false;
    }
    rgba.assign(rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint8_t*>(inflated.data()) + (rowBytes + 1) * y;
        uint8_t* row = rgba.data() + rowBytes * y;
        const uint8_t* above = y > 0 ? row - rowBytes : nullptr;
        const uint8_t filter = in[0];
        if (filter > 4) {
            error = "damaged pixels in the PNG (a row's filter " + std::to_string(filter) + ")";
            return false;
        }
        for (size_t k = 0; k < rowBytes; ++k) {
            const int a = k >= 4 ? row[k - 4] : 0, b = above ? above[k] : 0,
                      c = k >= 4 && above ? above[k - 4] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? Paeth(a, b, c)
                                                : 0;
            row[k] = static_cast<uint8_t>(in[1 + k] + predicted);
        }
    }
    return true;
}

std::vector<uint8_t> EncodeFigurePdf(const TDisplayList& list, const std::string& title,
                                     const std::string& storedLine) {
    std::vector<uint8_t> bytes;
    {
        SurfacePointer surface = MadeSurface(
            Cairo().pdf_surface_create_for_stream(AppendBytes, &bytes, list.Width, list.Height));
        cairo_surface_t* pdf = surface.get();
        // As the plane's PDF: no object streams, which would hide the stored line and the
        // dates in compressed ones.
        Cairo().pdf_surface_restrict_to_version(pdf, CAIRO_PDF_VERSION_1_4);
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, title.c_str());
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, VersionLine().c_str());
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_KEYWORDS, storedLine.c_str());
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATE_DATE, FixedDate);
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_MOD_DATE, FixedDate);
        PaintOn(pdf, list, 1.0, FigureFace());
        FinishSurface(pdf, bytes, "%PDF-", "PDF");
    }
    PrefixDates(bytes);
    return bytes;
}
