/*
 * Turns a display list into SVG text, and turns arbitrary bytes into one line of XML text and
 * back. WriteFigureSvg writes the document's head, the clip path and the background, then walks
 * the items in list order, and Append writes the element for each. Numbers go through SvgNumber,
 * and colours are split into a hex part and a separate opacity attribute. EscapeStoredLine and
 * UnescapeStoredLine are a pair: a change to the escapes of one needs the same change in the
 * other.
 */
#include "figure/Svg.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <variant>

namespace {

constexpr int Decimals = 3; // everything but the curves: a thousandth of a point

// Alpha is not part of the result; callers add it with Opacity. The buffer holds exactly "#rrggbb"
// and the terminator.
std::string Colour(const TRgba& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.R, c.G, c.B);
    return text;
}

// Starts with a space so that it can be appended straight after another attribute. Full opacity is
// SVG's default and adds nothing; an alpha of 128 gives 128 / 255 = 0.50196, written as 0.502.
std::string Opacity(const char* attribute, uint8_t alpha) {
    if (alpha == 255) return "";
    return std::string(" ") + attribute + "=\"" + SvgNumber(alpha / 255.0, 4) + "\"";
}

std::string StrokeAttributes(const TStroke& stroke) {
    // A stroke with no width or no alpha paints nothing, so its dash and caps are not written
    // either.
    if (stroke.Width <= 0 || stroke.Colour.A == 0) return " stroke=\"none\"";
    std::string out = " stroke=\"" + Colour(stroke.Colour) + "\"" +
                      Opacity("stroke-opacity", stroke.Colour.A) + " stroke-width=\"" +
                      SvgNumber(stroke.Width, Decimals) + "\"";
    if (stroke.Round) out += " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    if (!stroke.Dash.empty()) {
        out += " stroke-dasharray=\"";
        for (size_t i = 0; i < stroke.Dash.size(); ++i)
            out += (i ? "," : "") + SvgNumber(stroke.Dash[i], Decimals);
        out += "\"";
    }
    return out;
}

// XML character data; the text is valid UTF-8 already.
std::string XmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The length of the valid UTF-8 character XML can hold at `at`, or 0.
size_t XmlCharacterLength(std::string_view bytes, size_t at) {
    // `at` must lie inside `bytes`, as the lead byte is read unchecked.
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    // Tab, line feed and carriage return give 0 as well, so the stored text stays on one line once
    // escaped.
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    // The lead's top bits tell the length: 110 for two bytes, 1110 for three, 11110 for four. A
    // stray continuation byte matches none and gives 0.
    const size_t length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > bytes.size()) return 0;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
    // AC the code grows from 0x2 to 0x82 to 0x20AC.
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, the smallest code that needs that many bytes. It refuses overlong forms:
    // C0 80 decodes to 0, below 0x80.
    const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        code == 0xFFFE || code == 0xFFFF || (code >= 0x80 && code <= 0x9F))
        return 0;
    return length;
}

void Append(std::string& out, const TItem& item, const TDisplayList& list);

} // namespace

std::string SvgNumber(double value, int decimals) {
    // The longest finite double has 309 digits before the point, so sign, point and a few decimals
    // still fit. std::to_chars ignores the locale, so the point is never a comma.
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    std::string out(text, end);
    // Zeros are stripped only behind a point; otherwise 100 written with no decimals would shrink
    // to 1.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // Comes after the stripping, which reduces every rounded negative zero to this one form:
    // -0.0004 at three decimals goes from "-0.000" to "-0".
    if (out == "-0") out = "0";
    return out;
}

std::string EscapeStoredLine(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = XmlCharacterLength(bytes, at);
        // Only one byte is escaped before trying again, so a broken character cannot swallow a
        // good one behind it: E2 82 41 becomes \xE2\x82A. The hex digits must stay upper case, as
        // UnescapeStoredLine takes no others.
        if (length == 0) {
            char text[5];
            std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(bytes[at]));
            out += text;
            ++at;
            continue;
        }
        const char c = bytes[at];
        // Doubling keeps a literal \x41 in the input apart from an escaped byte: it is written
        // \\x41 and reads back as four characters.
        if (c == '\\')
            out += "\\\\";
        else if (length == 1)
            out += XmlText(std::string_view(&c, 1));
        else
            out.append(bytes.substr(at, length));
        at += length;
    }
    return out;
}

bool UnescapeStoredLine(std::string_view escaped, std::string& bytes) {
    // `escaped` must not view into `bytes`, which is emptied before reading starts. After a false
    // return `bytes` holds whatever was decoded up to the fault.
    bytes.clear();
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (size_t at = 0; at < escaped.size();) {
        if (escaped[at] == '&') {
            const std::string_view rest = escaped.substr(at);
            if (rest.starts_with("&amp;"))
                bytes += '&', at += 5;
            else if (rest.starts_with("&lt;"))
                bytes += '<', at += 4;
            else if (rest.starts_with("&gt;"))
                bytes += '>', at += 4;
            else
                return false;
        } else if (escaped[at] == '\\') {
            if (at + 1 < escaped.size() && escaped[at + 1] == '\\') {
                bytes += '\\';
                // Both backslashes are consumed together, so the second cannot start an escape of
                // its own.
                at += 2;
            } else if (at + 3 < escaped.size() && escaped[at + 1] == 'x' &&
                       hex(escaped[at + 2]) >= 0 && hex(escaped[at + 3]) >= 0) {
                // For \xE2 this is 14 * 16 + 2 = 226, stored as a single byte.
                bytes += static_cast<char>(hex(escaped[at + 2]) * 16 + hex(escaped[at + 3]));
                at += 4;
            } else {
                return false;
            }
        } else {
            bytes += escaped[at++];
        }
    }
    return true;
}

namespace {

std::string Coordinates(const TPt& p, int decimals) {
    return SvgNumber(p.X, decimals) + " " + SvgNumber(p.Y, decimals);
}

void Append(std::string& out, const TItem& item, const TDisplayList& list) {
    if (const TRect* rect = std::get_if<TRect>(&item)) {
        out += "<rect x=\"" + SvgNumber(rect->Box.X0, Decimals) + "\" y=\"" +
               SvgNumber(rect->Box.Y0, Decimals) + "\" width=\"" +
               SvgNumber(rect->Box.Width(), Decimals) + "\" height=\"" +
               SvgNumber(rect->Box.Height(), Decimals) + "\"";
        out += rect->Fill.A == 0
                   ? " fill=\"none\""
                   : " fill=\"" + Colour(rect->Fill) + "\"" + Opacity("fill-opacity", rect->Fill.A);
        out += StrokeAttributes(rect->Stroke) + "/>\n";
    } else if (const TLine* line = std::get_if<TLine>(&item)) {
        out += "<line x1=\"" + SvgNumber(line->From.X, Decimals) + "\" y1=\"" +
               SvgNumber(line->From.Y, Decimals) + "\" x2=\"" + SvgNumber(line->To.X, Decimals) +
               "\" y2=\"" + SvgNumber(line->To.Y, Decimals) + "\"" +
               StrokeAttributes(line->Stroke) + "/>\n";
    } else if (const TCircle* circle = std::get_if<TCircle>(&item)) {
        out += "<circle cx=\"" + SvgNumber(circle->Centre.X, Decimals) + "\" cy=\"" +
               SvgNumber(circle->Centre.Y, Decimals) + "\" r=\"" +
               SvgNumber(circle->Radius, Decimals) + "\" fill=\"none\"" +
               StrokeAttributes(circle->Stroke) + "/>\n";
    } else if (const TPolyline* polyline = std::get_if<TPolyline>(&item)) {
        // Leaves before the path is opened, since there is no first point to move to.
        if (polyline->Points.empty()) return;
        // Points of a curve take the list's own precision; other polylines, with a negative Curve,
        // take the general one.
        const int decimals = polyline->Curve >= 0 ? list.CurveDecimals : Decimals;
        out += "<path d=\"M" + Coordinates(polyline->Points.front(), decimals);
        for (size_t i = 1; i < polyline->Points.size(); ++i)
            out += (i == 1 ? " L" : " ") + Coordinates(polyline->Points[i], decimals);
        // A point alone: a closed subpath of no length, which round caps paint as a dot.
        if (polyline->Points.size() == 1) out += " Z";
        out += "\" fill=\"none\"" + StrokeAttributes(polyline->Stroke) + "/>\n";
    } else if (const TText* text = std::get_if<TText>(&item)) {
        // Indexed by the value of TTextAlign, so the order here must follow that enum's.
        static const char* const Anchors[] = {"start", "middle", "end"};
        out += "<text x=\"" + SvgNumber(text->Anchor.X, Decimals) + "\" y=\"" +
               SvgNumber(text->Anchor.Y, Decimals) + "\" font-size=\"" +
               SvgNumber(text->Size, Decimals) + "\"";
        if (text->Align != TTextAlign::Start)
            out += std::string(" text-anchor=\"") + Anchors[static_cast<int>(text->Align)] + "\"";
        out += " fill=\"" + Colour(text->Colour) + "\"" + Opacity("fill-opacity", text->Colour.A) +
               ">" + XmlText(text->Text) + "</text>\n";
    }
}

} // namespace

std::string WriteFigureSvg(const TDisplayList& list, std::string_view storedInputs) {
    const std::string width = SvgNumber(list.Width, Decimals);
    const std::string height = SvgNumber(list.Height, Decimals);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox repeats the size given in points, so one user unit is one point and the items'
    // coordinates are written unconverted.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width +
           "pt\" height=\"" + height + "pt\" viewBox=\"0 0 " + width + " " + height +
           "\" font-family=\"" + XmlText(list.FontFamily) + ", sans-serif\">\n";
    if (!storedInputs.empty())
        out += "<metadata>" + EscapeStoredLine(storedInputs) + "</metadata>\n";
    out += "<defs><clipPath id=\"plot\"><rect x=\"" + SvgNumber(list.Clip.X0, Decimals) +
           "\" y=\"" + SvgNumber(list.Clip.Y0, Decimals) + "\" width=\"" +
           SvgNumber(list.Clip.Width(), Decimals) + "\" height=\"" +
           SvgNumber(list.Clip.Height(), Decimals) + "\"/></clipPath></defs>\n";
    // Written ahead of the items because SVG paints in document order, which puts it beneath them.
    if (list.Background.A != 0)
        out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" +
               Colour(list.Background) + "\"" + Opacity("fill-opacity", list.Background.A) + "/>\n";
    bool inClip = false;
    for (const TItem& item : list.Items) {
        // Texts are never clipped, so labels outside the plot's box stay visible; the other kinds
        // carry their own flag.
        const bool clipped = std::visit(
            [](const auto& i) {
                if constexpr (std::is_same_v<std::decay_t<decltype(i)>, TText>)
                    return false;
                else
                    return i.Clipped;
            },
            item);
        // Neighbouring items with the same state share one group, which keeps the list's painting
        // order. Flags 1, 1, 0, 1 open a group, keep it, close it and open a second.
        if (clipped != inClip) {
            out += clipped ? "<g clip-path=\"url(#plot)\">\n" : "</g>\n";
            inClip = clipped;
        }
        Append(out, item, list);
    }
    // A run of clipped items that reaches the end of the list has had no unclipped item to close
    // its group.
    if (inClip) out += "</g>\n";
    out += "</svg>\n";
    return out;
}
