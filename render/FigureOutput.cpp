#include "render/FigureOutput.h"

#include "platform/core/FontRaster.h"
#include "platform/core/ImageFile.h"
#include "render/CairoLibrary.h"
#include "render/CairoSurface.h"
#include "render/Inputs.h"

#include <zlib.h>

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace {

// The face the figure's text is painted in, the one its SVG names first. Every file of a
// figure is laid out by its metrics, so none is written without it.
const CairoFace& FigureFace() {
    TFont font;
    font.Name = "DejaVu Sans";
    font.Height = -12;
    const TTextFace face = TextFaceOf(font);
    if (face.Path.empty())
        throw std::runtime_error("no DejaVu Sans font to lay the figure's text out with");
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

    void Paint() {
        if (list_.Background.A != 0) {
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

void PaintOn(cairo_surface_t* surface, const TDisplayList& list, double scale) {
    const CairoFace& face = FigureFace();
    cairo_t* cr = Cairo().create(surface);
    if (!cr) CairoFailed("no drawing context");
    Cairo().scale(cr, scale, scale);
    TPainter(cr, list, face).Paint();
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

double FigureTextWidth(std::string_view utf8, double fontSize) {
    const CairoFace& face = FigureFace();
    SurfacePointer surface = MadeSurface(Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    cairo_t* cr = Cairo().create(surface.get());
    if (!cr) CairoFailed("no drawing context");
    SetFont(cr, face, fontSize);
    cairo_text_extents_t extents{};
    Cairo().text_extents(cr, std::string(utf8).c_str(), &extents);
    cairo_status_t status = Cairo().status(cr);
    Cairo().destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS) CairoFailed(StatusText(status));
    // Every label shows something: a width of nothing would lay them out over one another.
    if (!utf8.empty() && !(extents.x_advance > 0 && std::isfinite(extents.x_advance)))
        CairoFailed("it measures the text '" + std::string(utf8) + "' as no width");
    return extents.x_advance;
}

int FigurePixels(double points, double dpi) {
    return std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
}

std::vector<uint8_t> PaintFigurePixels(const TDisplayList& list, double dpi, int& width,
                                       int& height) {
    width = FigurePixels(list.Width, dpi);
    height = FigurePixels(list.Height, dpi);
    SurfacePointer surface =
        MadeSurface(Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    PaintOn(surface.get(), list, dpi / 72.0);
    Cairo().surface_flush(surface.get());
    const unsigned char* data = Cairo().image_surface_get_data(surface.get());
    const int stride = Cairo().image_surface_get_stride(surface.get());
    if (!data || stride < 4 * width) CairoFailed("an image without pixels");
    // cairo keeps each pixel as one native-endian word, its colour premultiplied by its alpha.
    std::vector<uint8_t> rgba(size_t{4} * width * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = rgba.data() + size_t{4} * width * y;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = row[x];
            uint32_t a = pixel >> 24;
            auto channel = [&](int shift) -> uint8_t {
                uint32_t c = (pixel >> shift) & 0xFF;
                return a == 0
                           ? 0
                           : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            out[4 * x] = channel(16);
            out[4 * x + 1] = channel(8);
            out[4 * x + 2] = channel(0);
            out[4 * x + 3] = static_cast<uint8_t>(a);
        }
    }
    return rgba;
}

std::vector<uint8_t> EncodeFigurePng(const std::vector<uint8_t>& rgba, int width, int height,
                                     double dpi, const std::string& storedLine) {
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
    // Each row filtered by its difference from the pixel to its left (filter 1), which the
    // page's plain stretches make runs of zeros.
    const size_t rowBytes = size_t{4} * width;
    std::vector<uint8_t> filtered;
    filtered.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba.data() + rowBytes * y;
        filtered.push_back(1);
        for (size_t k = 0; k < rowBytes; ++k)
            filtered.push_back(static_cast<uint8_t>(row[k] - (k >= 4 ? row[k - 4] : 0)));
    }
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 6) !=
        Z_OK)
        throw std::runtime_error("zlib could not compress the pixels");
    packed.resize(size);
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
        PaintOn(pdf, list, 1.0);
        FinishSurface(pdf, bytes, "%PDF-", "PDF");
    }
    PrefixDates(bytes);
    return bytes;
}
