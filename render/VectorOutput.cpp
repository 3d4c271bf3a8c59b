#include "render/Outputs.h"

#include "plane/Draw2D.h"
#include "platform/core/FontRaster.h"
#include "platform/core/RunTime.h"
#include "render/CairoLibrary.h"
#include "render/CairoSurface.h"
#include "render/PdfObjects.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// How far past "<svg" the stored line's element may begin: cairo writes it there, so a
// reader need not scan a large foreign file for it.
constexpr size_t SvgMetadataReach = 64 * 1024;

constexpr std::string_view SvgMetadataOpen = "<metadata>";
constexpr std::string_view SvgMetadataClose = "</metadata>";

// --- Drawing ------------------------------------------------------------------------------

void SetSource(cairo_t* cr, const TBitmap& bitmap, uint8_t index) {
    const RGBQUAD& entry = bitmap.ColorTable()[index];
    Cairo().set_source_rgb(cr, entry.rgbRed / 255.0, entry.rgbGreen / 255.0, entry.rgbBlue / 255.0);
}

// A canvas call's ends lie anywhere in 32 bits, far beyond the 24-bit range of cairo's fixed
// point: the segment is cut to a margin around the page first (Liang-Barsky), which keeps its
// direction and so the pixels it covers.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double width, double height) {
    constexpr double Margin = 2;
    double dx = x1 - x0, dy = y1 - y0, enter = 0, leave = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + Margin, width + Margin - x0, y0 + Margin, height + Margin - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        double r = q[k] / p[k];
        if (p[k] < 0)
            enter = std::max(enter, r);
        else
            leave = std::min(leave, r);
    }
    if (enter > leave) return false;
    double startX = x0, startY = y0;
    x0 = startX + enter * dx;
    y0 = startY + enter * dy;
    x1 = startX + leave * dx;
    y1 = startY + leave * dy;
    return true;
}

void DrawLine(cairo_t* cr, const TBitmap& bitmap, const TCanvasCall& call) {
    // The canvas fills one pixel at each of the steps 0 .. n - 1 along the major axis. A
    // butt-ended line through the pixels' centres, each end half a step back towards From,
    // covers those pixels and no part of any other along the way.
    const double dx = double(call.To.X) - call.From.X, dy = double(call.To.Y) - call.From.Y;
    const double steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) return;
    const double backX = 0.5 * dx / steps, backY = 0.5 * dy / steps;
    double x0 = call.From.X + 0.5 - backX, y0 = call.From.Y + 0.5 - backY;
    double x1 = call.To.X + 0.5 - backX, y1 = call.To.Y + 0.5 - backY;
    if (!ClipSegment(x0, y0, x1, y1, bitmap.Width(), bitmap.Height())) return;
    SetSource(cr, bitmap, bitmap.NearestIndex(call.Color));
    Cairo().move_to(cr, x0, y0);
    Cairo().line_to(cr, x1, y1);
    Cairo().stroke(cr);
}

// The cell's ink as the bitmap has it, a rectangle for each run of a row: what the built-in
// digits look like when no installed face draws the labels.
void AddInkRuns(cairo_t* cr, const TCanvasCall& call) {
    // Named, as the mask lives in the rasteriser's cache, not in the font it is asked for.
    const TTextFont font = call.Font;
    const TTextMask& mask = TextMaskOf(font, call.Text);
    for (int row = 0; row < mask.Height; ++row) {
        const uint8_t* ink = mask.Ink.data() + static_cast<size_t>(row) * mask.Width;
        for (int column = 0; column < mask.Width;) {
            if (!ink[column]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < mask.Width && ink[end])
                ++end;
            Cairo().rectangle(cr, double(call.From.X) + column, double(call.From.Y) + row,
                              end - column, 1);
            column = end;
        }
    }
}

void DrawText(cairo_t* cr, const TBitmap& bitmap, const TCanvasCall& call) {
    const int width = TextAdvance(call.Font, call.Text);
    const int height = TextCellHeight(call.Font);
    const int64_t left = call.From.X, top = call.From.Y;
    if (width <= 0 || height <= 0 || left >= bitmap.Width() || left + width <= 0 ||
        top >= bitmap.Height() || top + height <= 0)
        return;
    Cairo().save(cr);
    Cairo().rectangle(cr, double(left), double(top), width, height);
    SetSource(cr, bitmap, bitmap.NearestIndex(call.Background));
    // The canvas clips each glyph to its text's cell.
    Cairo().fill_preserve(cr);
    Cairo().clip(cr);
    SetSource(cr, bitmap, bitmap.NearestIndex(call.Color));

    const TTextFace textFace = TextFaceOf(call.Font);
    const CairoFace* face =
        textFace.Path.empty() ? nullptr : CairoFaceOf(textFace.Path, textFace.Index);
    if (!face) {
        AddInkRuns(cr, call);
        Cairo().fill(cr);
        Cairo().restore(cr);
        return;
    }
    Cairo().set_font_face(cr, face->Cairo);
    Cairo().set_font_size(cr, textFace.Pixels);
    // Each glyph at the pen position the canvas gave it, from its hinted, whole-pixel
    // advances; the baseline under the cell's top by the ascent, where FreeType's bitmaps sit.
    std::vector<cairo_glyph_t> glyphs;
    double pen = double(left);
    const double baseline = double(top) + textFace.Ascent;
    const std::u32string characters = TextCharacters(call.Font, call.Text);
    for (size_t k = 0; k < characters.size(); ++k) {
        if (pen > bitmap.Width()) break;
        glyphs.push_back({FT_Get_Char_Index(face->Face, characters[k]), pen, baseline});
        pen += TextAdvance(call.Font, call.Text.substr(k, 1));
    }
    Cairo().show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    Cairo().restore(cr);
}

// The curve as RasterPolyline leaves it in the bitmap: a segment is drawn only when both its
// ends round to pixels inside the plane. Mapped as WorldToPixel maps, without its rounding.
void DrawCurve(cairo_t* cr, const TPlaneCopy& figure, const TBitmap& bitmap) {
    const TDraw2D& plane = figure.Plane;
    const int32_t count =
        std::min<int32_t>(figure.Outcome.CurvePoints, static_cast<int32_t>(plane.Points.size()));
    if (count < 2) return;
    struct Mapped {
        double X, Y;
        bool Inside;
    };
    auto map = [&](const TWorldPoint& point) {
        Extended x = Extended{plane.ScaleX} * point.X + plane.ShiftX;
        Extended y = Extended{plane.ShiftY} - Extended{plane.ScaleY} * point.Y;
        // Round's nearest-even, without its fault: every stored point was mapped already.
        Extended column = std::rintl(x), row = std::rintl(y);
        bool inside = column >= 0 && column < bitmap.Width() && row >= 0 && row < bitmap.Height();
        return Mapped{static_cast<double>(x + 0.5L), static_cast<double>(y + 0.5L), inside};
    };
    Mapped from = map(plane.Points[0]);
    bool joined = false;
    for (int32_t k = 1; k < count; ++k) {
        Mapped to = map(plane.Points[k]);
        if (from.Inside && to.Inside) {
            if (!joined) Cairo().move_to(cr, from.X, from.Y);
            Cairo().line_to(cr, to.X, to.Y);
            joined = true;
        } else {
            joined = false;
        }
        from = to;
    }
    SetSource(cr, bitmap, IndexBlue);
    Cairo().set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Cairo().set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Cairo().stroke(cr);
}

void DrawFigure(cairo_surface_t* surface, const TPlaneCopy& figure) {
    const TBitmap& bitmap = *figure.Plane.Image1->Bitmap();
    cairo_t* cr = Cairo().create(surface);
    if (!cr) CairoFailed("no drawing context");
    cairo_font_options_t* options = Cairo().font_options_create();
    Cairo().font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    Cairo().font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    Cairo().set_font_options(cr, options);
    Cairo().font_options_destroy(options);

    Cairo().rectangle(cr, 0, 0, bitmap.Width(), bitmap.Height());
    Cairo().clip(cr);
    SetSource(cr, bitmap, IndexWhite);
    Cairo().paint(cr);

    Cairo().set_line_width(cr, 1);
    Cairo().set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (const TCanvasCall& call : figure.Outcome.CanvasCalls) {
        if (call.IsText)
            DrawText(cr, bitmap, call);
        else
            DrawLine(cr, bitmap, call);
    }
    DrawCurve(cr, figure, bitmap);

    Cairo().show_page(cr);
    cairo_status_t status = Cairo().status(cr);
    Cairo().destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS) CairoFailed(StatusText(status));
}

std::string FormulaOf(const TStoredTexts& texts) {
    for (const auto& [keyword, value] : texts)
        if (keyword == KeyOf(&TRenderInputs::Formula).Keyword) return value;
    return "";
}

// The title names the formula when it reads the same everywhere: short printable ASCII.
std::string TitleOf(const TStoredTexts& texts) {
    constexpr size_t LongestShown = 200;
    std::string formula = FormulaOf(texts);
    bool plain =
        !formula.empty() && formula.size() <= LongestShown &&
        std::all_of(formula.begin(), formula.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return plain ? "polarcurve: r = " + formula : "polarcurve";
}

// cairo numbers the page's group from a counter shared by every surface of the process: the
// first file a process writes says 1, and so does every other one here.
void NumberPageGroupOne(std::vector<uint8_t>& bytes) {
    constexpr std::string_view Group = "<g id=\"surface";
    std::string_view text = ViewOf(bytes);
    size_t start = text.find(Group);
    if (start == text.npos) return;
    start += Group.size();
    size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == start || end >= text.size() || text[end] != '"') return;
    auto first = bytes.begin() + static_cast<std::ptrdiff_t>(start);
    first = bytes.erase(first, bytes.begin() + static_cast<std::ptrdiff_t>(end));
    bytes.insert(first, '1');
}

} // namespace

std::vector<uint8_t> EncodeSvg(const TPlaneCopy& figure) {
    const TBitmap& bitmap = *figure.Plane.Image1->Bitmap();
    std::vector<uint8_t> bytes;
    {
        SurfacePointer surface = MadeSurface(Cairo().svg_surface_create_for_stream(
            AppendBytes, &bytes, bitmap.Width(), bitmap.Height()));
        // Plain user units: one unit is one plane pixel wherever the file is shown.
        Cairo().svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_USER);
        DrawFigure(surface.get(), figure);
        FinishSurface(surface.get(), bytes, "<svg", "SVG");
    }
    NumberPageGroupOne(bytes);
    std::string_view text = ViewOf(bytes);
    size_t svg = text.find("<svg");
    size_t end = svg == text.npos ? svg : text.find('>', svg);
    if (end == text.npos) CairoFailed("it wrote no <svg> element");
    std::string metadata = "\n";
    metadata += SvgMetadataOpen;
    metadata += StoredLine(figure.Texts);
    metadata += SvgMetadataClose;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(end + 1), metadata.begin(),
                 metadata.end());
    return bytes;
}

std::vector<uint8_t> EncodePdf(const TPlaneCopy& figure) {
    const TBitmap& bitmap = *figure.Plane.Image1->Bitmap();
    std::vector<uint8_t> bytes;
    {
        SurfacePointer surface = MadeSurface(Cairo().pdf_surface_create_for_stream(
            AppendBytes, &bytes, bitmap.Width(), bitmap.Height()));
        cairo_surface_t* pdf = surface.get();
        // PDF 1.4 has no object streams: cairo 1.18 would otherwise pack the document
        // information, and with it the stored inputs and the dates fixed below, into a
        // compressed one, where no other cairo puts them.
        Cairo().pdf_surface_restrict_to_version(pdf, CAIRO_PDF_VERSION_1_4);
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE,
                                         TitleOf(figure.Texts).c_str());
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, VersionLine().c_str());
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_KEYWORDS,
                                         StoredLine(figure.Texts).c_str());
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATE_DATE, FixedDate);
        Cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_MOD_DATE, FixedDate);
        DrawFigure(pdf, figure);
        FinishSurface(pdf, bytes, "%PDF-", "PDF");
    }
    PrefixDates(bytes);
    return bytes;
}

std::string StoredLineOfSvg(const std::vector<uint8_t>& bytes) {
    std::string_view text = ViewOf(bytes);
    size_t svg = text.substr(0, SvgMetadataReach).find("<svg");
    if (svg == text.npos) return "";
    std::string opening = std::string(SvgMetadataOpen) + StoredLineMark;
    size_t start = text.substr(svg, SvgMetadataReach).find(opening);
    if (start == text.npos) return "";
    start += svg + SvgMetadataOpen.size();
    size_t end = text.find(SvgMetadataClose, start);
    if (end == text.npos) return "";
    return std::string(text.substr(start, end - start));
}

std::string StoredLineOfPdf(const std::vector<uint8_t>& bytes) {
    TPdfDocument document;
    std::string error;
    if (!document.Read(ViewOf(bytes), error)) return "";
    const TPdfValue* info = document.Trailer().Find("Info");
    const TPdfValue* keywords = info ? document.Resolve(*info).Find("Keywords") : nullptr;
    if (!keywords) return "";
    const TPdfValue& text = document.Resolve(*keywords);
    if (!text.Is(TPdfValue::TKind::String) || text.Text.rfind(StoredLineMark, 0) != 0) return "";
    return text.Text;
}
