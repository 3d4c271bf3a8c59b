/*
 * Reads an SVG file into a flat list of painted elements and reports the first difference between
 * two such lists. ReadXml builds an element tree under fixed limits, and TFlattener walks it with
 * style, matrix and clips passed down by value, so siblings cannot affect each other. Paint ends
 * in Emit, which adds one record to the TSvgDrawing with its geometry in page coordinates and its
 * style in the spelling NormaliseValue gives. Two files that write the same picture differently,
 * say with groups or with a style attribute, can therefore come out equal in SvgDrawingDifference.
 * Style values are compared there as text and coordinates within a small tolerance. Readers return
 * false with the reason in `error`, and may by then have filled part of their output.
 */
#include "render/SvgDrawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

// --- XML ----------------------------------------------------------------------------------

const std::string* TXmlElement::Attribute(std::string_view name) const {
    // A linear search, kept cheap by the limit on attributes per element that ReadXml applies. The
    // pointer aims into Attributes, so it lasts only while that list is left unchanged; null means
    // the attribute is absent, which callers tell apart from an empty value.
    for (const auto& [key, value] : Attributes)
        if (key == name) return &value;
    return nullptr;
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Quotes and '<' end a name too, so a damaged tag such as <a "b"> yields an empty attribute name,
// which ReadXml refuses, instead of a name with a quote in it.
bool IsNameEnd(char c) {
    return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

// Does not check `code`: Unescape passes only values from 1 to 0x10FFFF outside the surrogates.
// For example 0xE9 takes the two-byte branch: 0xE9 >> 6 is 3, giving C3, and the low six bits are
// 0x29, giving A9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Character data up to `end` with its references undone.
bool Unescape(std::string_view text, std::string& out, std::string& error) {
    // Appends to `out` and does not clear it, because an element's text arrives in several runs
    // when child elements, comments or CDATA sections stand between them.
    for (size_t at = 0; at < text.size();) {
        char c = text[at];
        if (c != '&') {
            out += c;
            ++at;
            continue;
        }
        size_t semicolon = text.find(';', at);
        // A reference may have at most eleven characters between '&' and ';'. The longest plain
        // form needed, &#x10FFFF;, has eight, so the limit mostly keeps a stray '&' from pairing
        // with a semicolon far away.
        if (semicolon == text.npos || semicolon - at > 12) {
            error = "an unterminated entity reference";
            return false;
        }
        std::string_view name = text.substr(at + 1, semicolon - at - 1);
        // Moved past the semicolon before the name is looked at, so both `continue` statements
        // below resume after the whole reference.
        at = semicolon + 1;
        static constexpr std::pair<std::string_view, char> Predefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        bool found = false;
        for (const auto& [entity, character] : Predefined)
            if (name == entity) {
                out += character;
                found = true;
            }
        if (found) continue;
        if (name.size() >= 2 && name[0] == '#') {
            // Only a lower-case x marks hexadecimal, as XML has it. &#x41; leaves the digits "41"
            // in base 16 and &#65; leaves "65" in base 10; both give 65, the letter A.
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t code = 0;
            auto [end, result] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The whole of `digits` must be consumed, so &#12z; is refused rather than read as 12.
            // from_chars takes no sign for an unsigned value, which refuses &#-5; as well. Zero,
            // surrogates and values above 0x10FFFF are not characters XML can hold.
            if (result == std::errc{} && end == digits.data() + digits.size() && !digits.empty() &&
                code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                AppendUtf8(out, code);
                continue;
            }
            error = "a character reference to no character";
            return false;
        }
        error = "an entity other than the five XML predefines (&" + std::string(name) + ";)";
        return false;
    }
    return true;
}

} // namespace

// One pass over `text`, with `at` on the next unread character; each turn of the loop handles one
// run of text or one piece of markup and moves `at` past it, or fails. `root` is filled in place
// while `open` points into it, so it must stay where it is until the function returns.
bool ReadXml(std::string_view text, TXmlElement& root, std::string& error, TXmlLimits limits) {
    root = TXmlElement{};
    // The chain of unclosed elements, outermost first, as pointers into the Children vectors. They
    // stay valid because a vector only grows while its owner is the innermost open element: an
    // earlier child may then be moved by the growth, but it was already closed and popped from
    // here.
    std::vector<TXmlElement*> open;
    size_t elements = 0;
    bool rootClosed = false;
    auto fail = [&error](std::string reason) {
        error = std::move(reason);
        return false;
    };
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '<') {
            size_t end = text.find('<', at);
            if (end == text.npos) end = text.size();
            std::string_view data = text.substr(at, end - at);
            // Outside the root only white space is let through, such as the newline after the XML
            // declaration or at the end of the file. Inside, the text goes to the innermost open
            // element, so its position among that element's children is not kept.
            if (open.empty()) {
                if (!std::all_of(data.begin(), data.end(), IsSpace))
                    return fail("text outside the root element");
            } else if (!Unescape(data, open.back()->Text, error)) {
                return false;
            }
            at = end;
            continue;
        }
        std::string_view rest = text.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            size_t end = text.find("-->", at + 4);
            if (end == text.npos) return fail("a comment that never ends");
            at = end + 3;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            size_t end = text.find("]]>", at + 9);
            if (end == text.npos) return fail("a CDATA section that never ends");
            if (open.empty()) return fail("a CDATA section outside the root element");
            // Appended as it stands, without Unescape: inside CDATA an '&' is an ordinary
            // character.
            open.back()->Text.append(text.substr(at + 9, end - at - 9));
            at = end + 3;
            continue;
        }
        // Must come after the tests for comments and CDATA, which begin with the same two
        // characters. Refusing the declaration means no file can define entities of its own, which
        // is why Unescape needs to know just the five predefined ones.
        if (rest.substr(0, 2) == "<!") return fail("a document type declaration");
        if (rest.substr(0, 2) == "<?") {
            size_t end = text.find("?>", at + 2);
            if (end == text.npos) return fail("a processing instruction that never ends");
            at = end + 2;
            continue;
        }
        if (rest.substr(0, 2) == "</") {
            size_t end = text.find('>', at);
            if (end == text.npos) return fail("a closing tag that never ends");
            std::string_view name = text.substr(at + 2, end - at - 2);
            while (!name.empty() && IsSpace(name.back()))
                name.remove_suffix(1);
            // Closing tags must match in strict nesting order, so <a><b></a> fails at </a>, where
            // b is still the innermost open element. The name is cut to 64 characters to keep the
            // message short.
            if (open.empty() || open.back()->Name != name)
                return fail("</" + std::string(name.substr(0, 64)) + "> closes no open element");
            open.pop_back();
            if (open.empty()) rootClosed = true;
            at = end + 1;
            continue;
        }
        // An element.
        if (rootClosed) return fail("a second root element");
        // open.size() is the number of ancestors the new element has. With a Depth of 3, elements
        // with up to two ancestors pass and one with three is refused, even if it is self-closing.
        // The recursion in Index and in Paint's walk over children relies on this bound.
        if (static_cast<int>(open.size()) >= limits.Depth)
            return fail("elements nested deeper than " + std::to_string(limits.Depth));
        if (++elements > limits.Elements)
            return fail("more than " + std::to_string(limits.Elements) + " elements");
        ++at;
        size_t nameEnd = at;
        while (nameEnd < text.size() && !IsNameEnd(text[nameEnd]))
            ++nameEnd;
        if (nameEnd == at) return fail("a '<' that starts no element");
        TXmlElement element;
        element.Name = text.substr(at, nameEnd - at);
        at = nameEnd;
        bool empty = false;
        // Each turn reads one attribute or ends the tag. An attribute without a name, without '='
        // or without quotes fails at once, so the loop cannot stay on the same character.
        for (;;) {
            while (at < text.size() && IsSpace(text[at]))
                ++at;
            if (at >= text.size()) return fail("a tag that never ends");
            if (text[at] == '>') {
                ++at;
                break;
            }
            if (text[at] == '/') {
                if (at + 1 >= text.size() || text[at + 1] != '>')
                    return fail("a stray '/' in a tag");
                at += 2;
                empty = true;
                break;
            }
            size_t keyEnd = at;
            while (keyEnd < text.size() && !IsNameEnd(text[keyEnd]))
                ++keyEnd;
            if (keyEnd == at) return fail("a damaged attribute");
            std::string key(text.substr(at, keyEnd - at));
            at = keyEnd;
            while (at < text.size() && IsSpace(text[at]))
                ++at;
            if (at >= text.size() || text[at] != '=') return fail("an attribute without a value");
            ++at;
            while (at < text.size() && IsSpace(text[at]))
                ++at;
            if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
                return fail("an attribute value without quotes");
            // Searches for the same quote that opened the value, so the other kind may stand
            // inside it, as in "url('#a')".
            size_t end = text.find(text[at], at + 1);
            if (end == text.npos) return fail("an attribute value that never ends");
            std::string_view raw = text.substr(at + 1, end - at - 1);
            // Checked on the raw text, before references are undone: a literal '<' is not allowed
            // in an attribute value, but &lt; is and becomes one in `value`.
            if (raw.find('<') != raw.npos) return fail("a '<' inside an attribute value");
            std::string value;
            if (!Unescape(raw, value, error)) return false;
            if (element.Attribute(key)) return fail("the attribute " + key + " twice");
            if (element.Attributes.size() >= limits.AttributesPerElement)
                return fail("more than " + std::to_string(limits.AttributesPerElement) +
                            " attributes on one element");
            element.Attributes.emplace_back(std::move(key), std::move(value));
            at = end + 1;
        }
        TXmlElement* placed;
        if (open.empty()) {
            root = std::move(element);
            placed = &root;
        } else {
            // This may reallocate the parent's Children, so the address of the new element is
            // taken only after the push.
            open.back()->Children.push_back(std::move(element));
            placed = &open.back()->Children.back();
        }
        if (empty) {
            // A self-closing element is never pushed on `open`, so no closing tag will come for
            // it. When it is the root itself, as in <svg/>, the root has to be marked closed here.
            if (open.empty()) rootClosed = true;
        } else {
            open.push_back(placed);
        }
    }
    if (!open.empty()) return fail("<" + open.back()->Name.substr(0, 64) + "> is never closed");
    if (!rootClosed) return fail("no root element");
    return true;
}

// --- The drawing --------------------------------------------------------------------------

namespace {

using TMatrix = std::array<double, 6>;

// A matrix {a, b, c, d, e, f} sends (x, y) to (a*x + c*y + e, b*x + d*y + f), the order SVG's
// matrix() uses. With m = translate(10,0) and n = scale(2) the product is {2, 0, 0, 2, 10, 0}, so
// the point (1, 0) goes to (12, 0): doubled first, then moved.
TMatrix Multiply(const TMatrix& m, const TMatrix& n) {
    // m then n: the point goes through n first, as an SVG transform list reads.
    return {m[0] * n[0] + m[2] * n[1],        m[1] * n[0] + m[3] * n[1],
            m[0] * n[2] + m[2] * n[3],        m[1] * n[2] + m[3] * n[3],
            m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

constexpr TMatrix Identity{1, 0, 0, 1, 0, 0};

// Numbers of a list separated by spaces or commas, read one at a time.
struct TNumbers {
    // A view, so the string behind it must outlive the reader. Callers look at At after reading to
    // find what follows the number: a unit, a path command or the end of the list.
    std::string_view Text;
    size_t At = 0;

    void Skip() {
        while (At < Text.size() && (IsSpace(Text[At]) || Text[At] == ','))
            ++At;
    }
    // Reads as SVG packs numbers: a second point or a sign starts a new one, so "0.5.5-1" gives
    // 0.5, 0.5 and -1. If there are no digits, At goes back to where the number would have begun,
    // past the separators, and the caller can treat that character as something else.
    bool Next(double& value) {
        Skip();
        size_t start = At;
        if (At < Text.size() && (Text[At] == '+' || Text[At] == '-')) ++At;
        bool dot = false, digits = false;
        while (At < Text.size()) {
            char c = Text[At];
            if (c >= '0' && c <= '9') {
                digits = true;
            } else if (c == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
            ++At;
        }
        if (!digits) {
            At = start;
            return false;
        }
        if (At < Text.size() && (Text[At] == 'e' || Text[At] == 'E')) {
            size_t mark = At++;
            if (At < Text.size() && (Text[At] == '+' || Text[At] == '-')) ++At;
            size_t exponent = At;
            while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
                ++At;
            // An 'e' without digits after it is not an exponent but the start of a unit. In "1em"
            // the number is 1 and At returns to the 'e'.
            if (At == exponent) At = mark;
        }
        std::string number(Text.substr(start, At - start));
        // from_chars accepts no leading plus, so it is dropped. A bare point is then given its
        // zero, after the minus if there is one: "+.5" becomes "0.5" and "-.5" becomes "-0.5".
        if (number[0] == '+') number.erase(0, 1);
        size_t point = number.find('.');
        if (point == 0 || (point == 1 && number[0] == '-')) number.insert(point, "0");
        auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        return error == std::errc{} && std::isfinite(value);
    }
};

// Multiplies the steps from left to right, so the rightmost one acts on a point first. An empty
// text is a valid transform and leaves the identity. Angles are in degrees.
bool ParseTransform(std::string_view text, TMatrix& matrix) {
    matrix = Identity;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (IsSpace(text[at]) || text[at] == ','))
            ++at;
        if (at >= text.size()) break;
        size_t open = text.find('(', at), close = text.find(')', at);
        if (open == text.npos || close == text.npos || close < open) return false;
        std::string_view name = text.substr(at, open - at);
        while (!name.empty() && IsSpace(name.back()))
            name.remove_suffix(1);
        TNumbers numbers{text.substr(open + 1, close - open - 1)};
        std::vector<double> v;
        double value;
        // Reads up to seven numbers, one more than the longest valid list, so that a matrix() with
        // seven fails its size test below. With more than seven, the unread rest is caught by the
        // check on At.
        while (v.size() < 7 && numbers.Next(value))
            v.push_back(value);
        numbers.Skip();
        if (numbers.At != numbers.Text.size()) return false;
        TMatrix step = Identity;
        constexpr double Degree = 3.14159265358979323846 / 180;
        if (name == "matrix" && v.size() == 6) {
            step = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (name == "translate" && (v.size() == 1 || v.size() == 2)) {
            step = {1, 0, 0, 1, v[0], v.size() == 2 ? v[1] : 0};
        } else if (name == "scale" && (v.size() == 1 || v.size() == 2)) {
            step = {v[0], 0, 0, v.size() == 2 ? v[1] : v[0], 0, 0};
        } else if (name == "rotate" && (v.size() == 1 || v.size() == 3)) {
            double c = std::cos(v[0] * Degree), s = std::sin(v[0] * Degree);
            step = {c, s, -s, c, 0, 0};
            // Turning about a point moves that point to the origin, turns, and moves it back. For
            // rotate(90 5 5), the point (10, 5) becomes (5, 0), then (0, 5), then (5, 10).
            if (v.size() == 3)
                step =
                    Multiply(Multiply({1, 0, 0, 1, v[1], v[2]}, step), {1, 0, 0, 1, -v[1], -v[2]});
        } else if (name == "skewX" && v.size() == 1) {
            step = {1, 0, std::tan(v[0] * Degree), 1, 0, 0};
        } else if (name == "skewY" && v.size() == 1) {
            step = {1, std::tan(v[0] * Degree), 0, 1, 0, 0};
        } else {
            return false;
        }
        matrix = Multiply(matrix, step);
        at = close + 1;
    }
    return true;
}

// Ten significant digits hide differences in how a number was written: "1.0" and "1" both give
// "1". The test for zero turns -0 into 0, which would otherwise print as "-0" and compare as
// different text.
std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value == 0 ? 0.0 : value);
    return text;
}

// A property's value as one spelling: lower case, no spaces around commas and parentheses,
// numbers as numbers, colours as rgb(r%,g%,b%).
std::string NormaliseValue(std::string_view raw) {
    // Styles are compared as strings, so whatever two writers spell differently for the same paint
    // has to be made equal here. OwnStyle uses it for property names as well, and ReadSvgDrawing
    // for the width and height.
    std::string value;
    for (char c : raw)
        value += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    while (!value.empty() && IsSpace(value.back()))
        value.pop_back();
    size_t lead = 0;
    while (lead < value.size() && IsSpace(value[lead]))
        ++lead;
    value.erase(0, lead);
    // Six-digit hexadecimal colours, two digits to a channel: "#ff0000" has the channels 255, 0
    // and 0, and becomes "rgb(100%,0%,0%)".
    if (value.size() == 7 && value[0] == '#') {
        std::string out = "rgb(";
        for (int k = 0; k < 3; ++k) {
            unsigned channel = 0;
            std::from_chars(value.data() + 1 + 2 * k, value.data() + 3 + 2 * k, channel, 16);
            out += NumberText(channel * 100.0 / 255) + (k < 2 ? "%," : "%)");
        }
        return out;
    }
    std::string out;
    for (size_t at = 0; at < value.size();) {
        char c = value[at];
        if (IsSpace(c)) {
            size_t end = at;
            while (end < value.size() && IsSpace(value[end]))
                ++end;
            // A run of white space shrinks to one space, or to nothing next to a comma, after '('
            // or before ')'. So "rgb( 255, 0, 0 )" comes out as "rgb(255,0,0)".
            bool beside = (!out.empty() && (out.back() == ',' || out.back() == '(')) ||
                          (end < value.size() && (value[end] == ',' || value[end] == ')'));
            if (!beside) out += ' ';
            at = end;
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+') {
            TNumbers numbers{value, at};
            double number;
            // A sign or point that starts no number falls through and is copied as it is, which is
            // what keeps the hyphen in a name such as "stroke-width".
            if (numbers.Next(number)) {
                out += NumberText(number);
                at = numbers.At;
                continue;
            }
        }
        out += c;
        ++at;
    }
    // Works on `out`, where spaces and numbers are already settled, so one pattern is enough. A
    // value with a '%' in it is left alone, since its channels are percentages already. 255
    // becomes 255 * 100 / 255 = 100.
    if (out.rfind("rgb(", 0) == 0 && out.find('%') == out.npos) {
        // rgb(255,0,0) as percentages.
        TNumbers numbers{std::string_view(out).substr(4)};
        double channel[3];
        if (numbers.Next(channel[0]) && numbers.Next(channel[1]) && numbers.Next(channel[2]))
            return "rgb(" + NumberText(channel[0] * 100 / 255) + "%," +
                   NumberText(channel[1] * 100 / 255) + "%," + NumberText(channel[2] * 100 / 255) +
                   "%)";
    }
    if (out == "black") return "rgb(0%,0%,0%)";
    if (out == "white") return "rgb(100%,100%,100%)";
    return out;
}

// Passed from an element to its children. OwnStyle also uses the list to decide which properties
// are kept, so one that is missing here never reaches the comparison.
constexpr const char* InheritedProperties[] = {
    "fill",           "fill-opacity",     "fill-rule",         "stroke",
    "stroke-width",   "stroke-linecap",   "stroke-linejoin",   "stroke-miterlimit",
    "stroke-opacity", "stroke-dasharray", "stroke-dashoffset", "clip-rule",
    "color",          "visibility"};

using TStyle = std::map<std::string, std::string>;

// Paint starts from this, so a property a file leaves out equals one it sets to the default. The
// values must be spelled as NormaliseValue spells them. Later code also counts on entries being
// present: Paint calls at("opacity") and CoverThePage calls at("stroke").
TStyle DefaultStyle() {
    return {{"fill", "rgb(0%,0%,0%)"},    {"fill-opacity", "1"},      {"fill-rule", "nonzero"},
            {"stroke", "none"},           {"stroke-width", "1"},      {"stroke-linecap", "butt"},
            {"stroke-linejoin", "miter"}, {"stroke-miterlimit", "4"}, {"stroke-opacity", "1"},
            {"stroke-dasharray", "none"}, {"stroke-dashoffset", "0"}, {"clip-rule", "nonzero"},
            {"color", "rgb(0%,0%,0%)"},   {"visibility", "visible"},  {"opacity", "1"}};
}

// The properties an element sets: its presentation attributes, then its style attribute.
TStyle OwnStyle(const TXmlElement& element) {
    // The style attribute is taken last and overwrites what the presentation attributes set, the
    // precedence CSS gives it. A value of "inherit" is not stored, so for an inherited property
    // the parent's value stays in force.
    TStyle own;
    auto take = [&own](std::string_view name, std::string_view value) {
        std::string key = NormaliseValue(name);
        bool known = key == "opacity" || key == "clip-path" || key == "display";
        for (const char* property : InheritedProperties)
            known = known || key == property;
        if (known && NormaliseValue(value) != "inherit") own[key] = NormaliseValue(value);
    };
    for (const auto& [key, value] : element.Attributes)
        if (key != "style") take(key, value);
    if (const std::string* style = element.Attribute("style")) {
        std::string_view rest = *style;
        while (!rest.empty()) {
            size_t end = rest.find(';');
            std::string_view declaration = rest.substr(0, end);
            size_t colon = declaration.find(':');
            // A piece without a colon is passed over, which covers the empty one between two
            // semicolons.
            if (colon != declaration.npos)
                take(declaration.substr(0, colon), declaration.substr(colon + 1));
            if (end == rest.npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    return own;
}

// The id an url(#id) or #id names.
std::string Target(std::string_view reference) {
    // For "url(#c1)", eight characters long, the three after "url(" are kept, giving "#c1" and
    // then "c1". A reference that does not begin with '#' gives an empty string, since only
    // elements of the same document can be looked up.
    if (reference.rfind("url(", 0) == 0 && reference.size() > 5 && reference.back() == ')')
        reference = reference.substr(4, reference.size() - 5);
    while (!reference.empty() && (reference.front() == '"' || reference.front() == '\''))
        reference.remove_prefix(1);
    while (!reference.empty() && (reference.back() == '"' || reference.back() == '\''))
        reference.remove_suffix(1);
    if (reference.empty() || reference[0] != '#') return "";
    return std::string(reference.substr(1));
}

bool Length(const TXmlElement& element, const char* name, double& value) {
    // A missing attribute counts as 0 and as success. Only plain numbers and px pass: "10pt" or
    // "50%" returns false, because neither is in the user units the matrices work on.
    value = 0;
    const std::string* text = element.Attribute(name);
    if (!text) return true;
    TNumbers numbers{*text};
    if (!numbers.Next(value)) return false;
    std::string_view unit = numbers.Text.substr(numbers.At);
    return unit.empty() || unit == "px";
}

// Holds what one walk over a document shares: the index of ids, the running count of numbers, and
// references to the caller's drawing, error text and limits. Index must run before Paint, since a
// use or a clip-path may name an element that comes later in the file.
class TFlattener {
  public:
    TFlattener(TSvgDrawing& drawing, std::string& error, const TSvgLimits& limits)
        : drawing_(drawing), error_(error), limits_(limits) {}

    bool Fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    void Index(const TXmlElement& element) {
        // emplace keeps the first element when an id occurs twice. The stored pointers aim into
        // the tree, which must neither change nor go away while painting goes on.
        if (const std::string* id = element.Attribute("id")) ids_.emplace(*id, &element);
        for (const TXmlElement& child : element.Children)
            Index(child);
    }

    // An element and what it holds, painted under `style`, `matrix` and `clips`.
    bool Paint(const TXmlElement& element, const TStyle& inherited, const TMatrix& outer,
               const std::vector<TSvgClip>& outerClips, int uses) {
        // Goes down through groups and uses until Shape recognises an element, then hands it to
        // Emit. Returning true for an element that paints nothing is deliberate: false means that
        // error_ is set and the whole reading stops.
        const std::string& name = element.Name;
        static constexpr std::string_view Unpainted[] = {
            "defs",           "symbol",   "clipPath", "mask", "pattern", "marker", "linearGradient",
            "radialGradient", "metadata", "title",    "desc", "style",   "script", "filter"};
        for (std::string_view skipped : Unpainted)
            if (name == skipped) return true;
        TStyle own = OwnStyle(element);
        if (own.count("display") && own["display"] == "none") return true;
        TStyle style = inherited;
        // Opacity, clip-path and display are not inherited properties, so each is dealt with on
        // its own: display above, opacity as a product and clip-path as an added clip below.
        for (const auto& [key, value] : own)
            if (key != "opacity" && key != "clip-path" && key != "display") style[key] = value;
        // Group opacity, carried down as a product: no file of ours nests it.
        if (own.count("opacity")) {
            // Both factors are kept as text in the style. An opacity of 0.5 inside a group of 0.5
            // is stored as "0.25", and an element that sets none keeps the product of those above
            // it.
            double mine = 1, above = 1;
            TNumbers a{own["opacity"]}, b{inherited.at("opacity")};
            a.Next(mine);
            b.Next(above);
            style["opacity"] = NumberText(mine * above);
        }
        TMatrix matrix = outer;
        if (const std::string* transform = element.Attribute("transform")) {
            TMatrix step;
            if (!ParseTransform(*transform, step))
                return Fail("a transform it cannot read: " + transform->substr(0, 64));
            // Comes before the clip below, because a clip-path is placed in the coordinates of the
            // element it is set on, its own transform included.
            matrix = Multiply(outer, step);
        }
        std::vector<TSvgClip> clips = outerClips;
        if (own.count("clip-path") && own["clip-path"] != "none") {
            std::string id = Target(own["clip-path"]);
            auto found = ids_.find(id);
            if (found == ids_.end() || found->second->Name != "clipPath")
                return Fail("a clip-path naming no clipPath: " + own["clip-path"].substr(0, 64));
            TSvgClip clip;
            if (!ClipOf(*found->second, matrix, clip)) return false;
            clips.push_back(std::move(clip));
        }
        if (name == "use") {
            // `uses` counts the uses between the document and this element. Without the limit, a
            // use that reaches itself through the element it names would recurse without end.
            if (uses >= limits_.UseDepth)
                return Fail("uses nested deeper than " + std::to_string(limits_.UseDepth));
            const std::string* href = element.Attribute("xlink:href");
            if (!href) href = element.Attribute("href");
            auto found = href ? ids_.find(Target(*href)) : ids_.end();
            if (found == ids_.end()) return Fail("a use naming no element");
            double x, y;
            if (!Length(element, "x", x) || !Length(element, "y", y))
                return Fail("a use placed where it cannot read");
            // The x and y of a use act as a translation inside its own transform. With scale(2)
            // and x="3", the origin of what is shown lands at 6.
            TMatrix placed = Multiply(matrix, {1, 0, 0, 1, x, y});
            const TXmlElement& shown = *found->second;
            // Paint passes over a symbol, since it is drawn only through a use. Its children are
            // therefore painted from here, under the symbol's own inherited properties.
            if (shown.Name == "symbol") {
                TStyle symbolStyle = style;
                for (const auto& [key, value] : OwnStyle(shown))
                    if (key != "opacity" && key != "clip-path" && key != "display")
                        symbolStyle[key] = value;
                for (const TXmlElement& child : shown.Children)
                    if (!Paint(child, symbolStyle, placed, clips, uses + 1)) return false;
                return true;
            }
            return Paint(shown, style, placed, clips, uses + 1);
        }
        TSvgPath geometry;
        std::string reference;
        bool painted = false;
        if (!Shape(element, matrix, geometry, painted)) return false;
        if (!painted) {
            for (const TXmlElement& child : element.Children)
                if (!Paint(child, style, matrix, clips, uses)) return false;
            return true;
        }
        if (name == "image") {
            const std::string* href = element.Attribute("xlink:href");
            if (!href) href = element.Attribute("href");
            if (href) reference = *href;
        }
        return Emit(name, style, matrix, std::move(geometry), clips, std::move(reference));
    }

    // The geometry of a shape element in page coordinates; `painted` false for elements that
    // are not shapes.
    bool Shape(const TXmlElement& element, const TMatrix& m, TSvgPath& path, bool& painted) {
        // Also called by ClipOf, so clips and painted shapes have the same form. A path or polygon
        // becomes its segments, a rect the same five segments a path around it would have, a
        // circle or ellipse "E", and an image "I".
        const std::string& name = element.Name;
        painted = true;
        auto point = [&](double x, double y) {
            path.Numbers.push_back(m[0] * x + m[2] * y + m[4]);
            path.Numbers.push_back(m[1] * x + m[3] * y + m[5]);
        };
        double a[4];
        // Fills a[0], a[1] and so on in the order of the names and stops at the first it cannot
        // read. Missing attributes become 0 through Length.
        auto lengths = [&](std::initializer_list<const char*> names) {
            int k = 0;
            for (const char* attribute : names)
                if (!Length(element, attribute, a[k++])) return false;
            return true;
        };
        if (name == "path") {
            const std::string* data = element.Attribute("d");
            return !data || PathData(*data, m, path);
        }
        if (name == "rect") {
            if (!lengths({"x", "y", "width", "height"})) return Fail("a rect it cannot read");
            path.Commands = "MLLLZ";
            point(a[0], a[1]);
            point(a[0] + a[2], a[1]);
            point(a[0] + a[2], a[1] + a[3]);
            point(a[0], a[1] + a[3]);
            return true;
        }
        if (name == "line") {
            if (!lengths({"x1", "y1", "x2", "y2"})) return Fail("a line it cannot read");
            path.Commands = "ML";
            point(a[0], a[1]);
            point(a[2], a[3]);
            return true;
        }
        if (name == "polyline" || name == "polygon") {
            const std::string* points = element.Attribute("points");
            TNumbers numbers{points ? std::string_view(*points) : std::string_view()};
            double x, y;
            while (numbers.Next(x) && numbers.Next(y)) {
                path.Commands += path.Commands.empty() ? 'M' : 'L';
                point(x, y);
                if (!Count(2)) return false;
            }
            if (name == "polygon" && !path.Commands.empty()) path.Commands += 'Z';
            return true;
        }
        if (name == "circle" || name == "ellipse") {
            bool circle = name == "circle";
            if (!(circle ? lengths({"cx", "cy", "r"}) : lengths({"cx", "cy", "rx", "ry"})))
                return Fail("an ellipse it cannot read");
            // A circle is stored as an ellipse with equal radii, so the two spellings compare as
            // equal. The centre is in page coordinates and the radii are as written; Emit records
            // the matrix's scale beside them in Linear.
            if (circle) a[3] = a[2];
            path.Commands = "E";
            point(a[0], a[1]);
            path.Numbers.push_back(a[2]);
            path.Numbers.push_back(a[3]);
            return true;
        }
        if (name == "image") {
            if (!lengths({"x", "y", "width", "height"})) return Fail("an image it cannot read");
            path.Commands = "I";
            point(a[0], a[1]);
            path.Numbers.push_back(a[2]);
            path.Numbers.push_back(a[3]);
            return true;
        }
        painted = false;
        return true;
    }

    // One total for the whole document, never reset from shape to shape, so many small shapes are
    // bounded as well as one huge one.
    bool Count(size_t numbers) {
        numbers_ += numbers;
        if (numbers_ > limits_.Numbers)
            return Fail("more than " + std::to_string(limits_.Numbers) + " numbers in its shapes");
        return true;
    }

    // Rewrites path data in absolute page coordinates with fewer commands: H and V become L, S
    // becomes C and T becomes Q. So "M0 0h5" and "M0,0 L5,0" give the same TSvgPath. x and y hold
    // the current point in the path's own coordinates, before the matrix, because relative
    // commands build on those.
    bool PathData(std::string_view data, const TMatrix& m, TSvgPath& path) {
        double x = 0, y = 0, startX = 0, startY = 0, controlX = 0, controlY = 0;
        char last = 0, command = 0;
        TNumbers numbers{data};
        auto point = [&](double px, double py) {
            path.Numbers.push_back(m[0] * px + m[2] * py + m[4]);
            path.Numbers.push_back(m[1] * px + m[3] * py + m[5]);
        };
        for (;;) {
            numbers.Skip();
            if (numbers.At >= data.size()) break;
            char c = data[numbers.At];
            if (std::isalpha(static_cast<unsigned char>(c))) {
                command = c;
                ++numbers.At;
            } else if (!command || command == 'Z' || command == 'z') {
                return Fail("path data it cannot read");
            }
            bool relative = command >= 'a' && command <= 'z';
            char upper = static_cast<char>(relative ? command - 'a' + 'A' : command);
            // The offset is fixed before any coordinate is updated, so all the points of one
            // relative curve are measured from the point where it begins.
            double ox = relative ? x : 0, oy = relative ? y : 0;
            int count = upper == 'M' || upper == 'L' || upper == 'T' ? 2
                        : upper == 'H' || upper == 'V'               ? 1
                        : upper == 'C'                               ? 6
                        : upper == 'S' || upper == 'Q'               ? 4
                        : upper == 'A'                               ? 7
                        : upper == 'Z'                               ? 0
                                                                     : -1;
            if (count < 0) return Fail(std::string("a path command it does not know: ") + c);
            double v[7];
            for (int k = 0; k < count; ++k)
                if (!numbers.Next(v[k])) return Fail("path data it cannot read");
            // Two are added for the command itself, so a long run of Z, which carries no numbers,
            // still uses up the limit. A C is charged 8.
            if (!Count(static_cast<size_t>(count) + 2)) return false;
            switch (upper) {
            case 'M':
                x = startX = ox + v[0];
                y = startY = oy + v[1];
                path.Commands += 'M';
                point(x, y);
                // Pairs after a moveto are linetos.
                command = relative ? 'l' : 'L';
                break;
            case 'L':
            case 'H':
            case 'V':
                if (upper == 'L') {
                    x = ox + v[0];
                    y = oy + v[1];
                } else if (upper == 'H') {
                    x = ox + v[0];
                } else {
                    y = oy + v[0];
                }
                path.Commands += 'L';
                point(x, y);
                break;
            case 'C':
            case 'S': {
                double x1, y1, x2, y2;
                if (upper == 'C') {
                    x1 = ox + v[0], y1 = oy + v[1], x2 = ox + v[2], y2 = oy + v[3];
                    x = ox + v[4], y = oy + v[5];
                } else {
                    // `last` is 'C' after both C and S. The first control point is then the
                    // previous one mirrored in the current point: at (10, 10) with control (8, 6)
                    // it is (12, 14). It must be worked out before x and y move to the end of the
                    // curve. After other commands it is the current point.
                    bool smooth = last == 'C';
                    x1 = smooth ? 2 * x - controlX : x, y1 = smooth ? 2 * y - controlY : y;
                    x2 = ox + v[0], y2 = oy + v[1], x = ox + v[2], y = oy + v[3];
                }
                path.Commands += 'C';
                point(x1, y1);
                point(x2, y2);
                point(x, y);
                controlX = x2, controlY = y2;
                break;
            }
            case 'Q':
            case 'T': {
                double x1, y1;
                if (upper == 'Q') {
                    x1 = ox + v[0], y1 = oy + v[1], x = ox + v[2], y = oy + v[3];
                } else {
                    bool smooth = last == 'Q';
                    x1 = smooth ? 2 * x - controlX : x, y1 = smooth ? 2 * y - controlY : y;
                    x = ox + v[0], y = oy + v[1];
                }
                path.Commands += 'Q';
                point(x1, y1);
                point(x, y);
                controlX = x1, controlY = y1;
                break;
            }
            case 'A':
                // Radii and angle as written: no file of ours has arcs, and a transformed
                // arc is no longer one of these.
                path.Commands += 'A';
                path.Numbers.insert(path.Numbers.end(), {v[0], v[1], v[2], v[3], v[4]});
                x = ox + v[5];
                y = oy + v[6];
                point(x, y);
                break;
            case 'Z':
                path.Commands += 'Z';
                // Closing returns to the start of the subpath, so a relative command after Z is
                // measured from there.
                x = startX;
                y = startY;
                break;
            }
            // S and T are recorded as the curves they were turned into, so a run of them keeps
            // reflecting the control point. Any other command breaks the run.
            last = upper == 'S' ? 'C' : upper == 'T' ? 'Q' : upper;
        }
        return true;
    }

    // Collects the shapes of a clipPath in page coordinates, each with its rule at the same index
    // in Rules. `m` is the matrix of the element being clipped. A child that is no shape adds
    // nothing.
    bool ClipOf(const TXmlElement& clipPath, const TMatrix& m, TSvgClip& clip) {
        TMatrix matrix = m;
        if (const std::string* transform = clipPath.Attribute("transform")) {
            TMatrix step;
            if (!ParseTransform(*transform, step)) return Fail("a clip transform it cannot read");
            matrix = Multiply(m, step);
        }
        for (const TXmlElement& child : clipPath.Children) {
            const TXmlElement* shape = &child;
            TMatrix at = matrix;
            if (const std::string* transform = child.Attribute("transform")) {
                TMatrix step;
                if (!ParseTransform(*transform, step))
                    return Fail("a clip transform it cannot read");
                at = Multiply(matrix, step);
            }
            if (child.Name == "use") {
                const std::string* href = child.Attribute("xlink:href");
                if (!href) href = child.Attribute("href");
                auto found = href ? ids_.find(Target(*href)) : ids_.end();
                if (found == ids_.end()) return Fail("a clip using no element");
                double x, y;
                if (!Length(child, "x", x) || !Length(child, "y", y))
                    return Fail("a clip placed where it cannot read");
                at = Multiply(at, {1, 0, 0, 1, x, y});
                shape = found->second;
            }
            TSvgPath path;
            bool painted = false;
            if (!Shape(*shape, at, path, painted)) return false;
            if (!painted) continue;
            TStyle own = OwnStyle(child);
            clip.Shapes.push_back(std::move(path));
            clip.Rules.push_back(own.count("clip-rule") ? own["clip-rule"] : "nonzero");
        }
        return Count(clip.Shapes.size());
    }

    bool Emit(const std::string& name, TStyle style, const TMatrix& matrix, TSvgPath geometry,
              const std::vector<TSvgClip>& clips, std::string reference) {
        // Checked before anything is added, so a drawing never holds more than limits_.Painted
        // elements.
        if (drawing_.Elements.size() >= limits_.Painted)
            return Fail("more than " + std::to_string(limits_.Painted) + " painted elements");
        // The clips are copied into every element under them, so their numbers are charged again
        // for each one. Otherwise one large clip over thousands of small shapes would take memory
        // the limit does not see.
        size_t clipNumbers = 0;
        for (const TSvgClip& clip : clips)
            for (const TSvgPath& shape : clip.Shapes)
                clipNumbers += shape.Numbers.size();
        if (!Count(clipNumbers)) return false;
        if (style["visibility"] != "visible") return true;
        // NormaliseValue has already put the keyword in lower case. It is resolved before `color`
        // is erased below; after that `color` has no effect of its own on the picture.
        for (const char* paint : {"fill", "stroke"})
            if (style[paint] == "currentcolor") style[paint] = style["color"];
        style.erase("color");
        style.erase("visibility");
        // What does not change the picture: how a paint that is none would have been drawn.
        if (style["fill"] == "none") {
            style.erase("fill-opacity");
            style.erase("fill-rule");
        }
        if (style["stroke"] == "none")
            for (const char* unused :
                 {"stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit",
                  "stroke-opacity", "stroke-dasharray", "stroke-dashoffset"})
                style.erase(unused);
        else if (style["stroke-linejoin"] != "miter")
            style.erase("stroke-miterlimit");
        if (clips.empty()) style.erase("clip-rule");
        CoverThePage(geometry, style);
        TSvgPainted painted;
        painted.Element = name;
        painted.Style = std::move(style);
        // The matrix without its translation. Stroke widths, dashes and radii are kept in user
        // units, so geometry in page coordinates cannot show that two files scale them
        // differently; this can.
        painted.Linear = {matrix[0], matrix[1], matrix[2], matrix[3]};
        painted.Geometry = std::move(geometry);
        painted.Clips = clips;
        painted.Reference = std::move(reference);
        drawing_.Elements.push_back(std::move(painted));
        return true;
    }

    // A paint of the whole page is a rectangle at least as large as the page, which one cairo
    // writes as the page and another with a margin around it: either is the page.
    void CoverThePage(TSvgPath& geometry, const TStyle& style) const {
        // Reads the viewBox from the drawing, so ReadSvgDrawing has to fill it before painting
        // starts. With a page of 0 0 640 480, a rectangle from (-10, -10) to (650, 490) is
        // replaced by the page's own corners, while one that stops at 639 is left as it is. A
        // stroked rectangle is left too, since its outline would show where its edges are.
        const std::vector<double>& page = drawing_.ViewBox;
        if (page.size() != 4 || style.at("stroke") != "none") return;
        std::string commands = geometry.Commands;
        // A path may end with a moveto after it closes, which paints nothing. Its two extra
        // numbers follow the eight of the corners and are dropped when Numbers is replaced.
        if (commands == "MLLLZM") commands.pop_back();
        if (commands != "MLLLZ") return;
        const std::vector<double>& n = geometry.Numbers;
        double left = n[0], right = n[0], top = n[1], bottom = n[1];
        for (size_t k = 0; k < 8; k += 2) {
            left = std::min(left, n[k]);
            right = std::max(right, n[k]);
            top = std::min(top, n[k + 1]);
            bottom = std::max(bottom, n[k + 1]);
        }
        // Axis-aligned: each corner on two of the four edges, each side along one.
        for (size_t k = 0; k < 8; k += 2) {
            size_t next = (k + 2) % 8;
            if ((n[k] != left && n[k] != right) || (n[k + 1] != top && n[k + 1] != bottom) ||
                (n[k] != n[next] && n[k + 1] != n[next + 1]))
                return;
        }
        if (left > page[0] || top > page[1] || right < page[0] + page[2] ||
            bottom < page[1] + page[3])
            return;
        geometry.Commands = "MLLLZ";
        // Clockwise on the page from its top left corner, whatever corner or direction the file
        // began with, so all such rectangles end up with the same numbers.
        geometry.Numbers = {page[0], page[1],           page[0] + page[2],
                            page[1], page[0] + page[2], page[1] + page[3],
                            page[0], page[1] + page[3]};
    }

  private:
    TSvgDrawing& drawing_;
    std::string& error_;
    const TSvgLimits& limits_;
    std::map<std::string, const TXmlElement*> ids_;
    size_t numbers_ = 0;
};

// The tolerance is a millionth of the larger value, but never below 1e-6, so that numbers near
// zero can still match. At 640 it is 0.00064: 640.0005 matches and 640.001 does not.
bool Near(double a, double b) {
    return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
}

// Where two paths differ, or empty.
std::string PathDifference(const TSvgPath& a, const TSvgPath& b) {
    if (a.Commands != b.Commands) {
        // Finds the first differing command. The form of mismatch with both ends stops at the
        // shorter string, so "MLL" against "MLLZ" gives 3, reported as segment 4, where the first
        // path is at its end.
        size_t at = static_cast<size_t>(std::mismatch(a.Commands.begin(), a.Commands.end(),
                                                      b.Commands.begin(), b.Commands.end())
                                            .first -
                                        a.Commands.begin());
        auto segment = [at](const std::string& commands) {
            return at < commands.size() ? std::string(1, commands[at]) : std::string("its end");
        };
        return "segment " + std::to_string(at + 1) + " is " + segment(a.Commands) +
               ", the drawing's " + segment(b.Commands);
    }
    // The loop below indexes both vectors with one counter, so the lengths must be equal first.
    if (a.Numbers.size() != b.Numbers.size())
        return std::to_string(a.Numbers.size()) + " numbers, the drawing " +
               std::to_string(b.Numbers.size());
    for (size_t k = 0; k < a.Numbers.size(); ++k)
        if (!Near(a.Numbers[k], b.Numbers[k]))
            return "number " + std::to_string(k + 1) + " is " + NumberText(a.Numbers[k]) +
                   ", the drawing's " + NumberText(b.Numbers[k]);
    return "";
}

} // namespace

bool ReadSvgDrawing(std::string_view text, TSvgDrawing& drawing, std::string& error,
                    TSvgLimits limits) {
    drawing = TSvgDrawing{};
    TXmlElement root;
    if (!ReadXml(text, root, error, limits.Xml)) return false;
    if (root.Name != "svg") {
        error = "the root element is <" + root.Name.substr(0, 64) + ">, not <svg>";
        return false;
    }
    // Width and height stay text with their units, spelled by NormaliseValue, so "640.0px" equals
    // "640px" but "640px" does not equal "640".
    if (const std::string* width = root.Attribute("width")) drawing.Width = NormaliseValue(*width);
    if (const std::string* height = root.Attribute("height"))
        drawing.Height = NormaliseValue(*height);
    if (const std::string* box = root.Attribute("viewBox")) {
        TNumbers numbers{*box};
        double value;
        while (drawing.ViewBox.size() < 4 && numbers.Next(value))
            drawing.ViewBox.push_back(value);
    }
    TFlattener flattener(drawing, error, limits);
    // Indexes from the root, so an element anywhere in the tree can be named. `root` and `limits`
    // are declared in this function's scope and outlive the flattener, which keeps pointers and
    // references to them.
    flattener.Index(root);
    TStyle style = DefaultStyle();
    for (const TXmlElement& child : root.Children)
        if (!flattener.Paint(child, style, Identity, {}, 0)) return false;
    return true;
}

// Returns a description of the first difference, or an empty string if there is none. The first
// argument is the file under test and the second the drawing it should match, which the messages
// rely on. Element names serve only the messages, so a rect and a path around the same corners
// count as equal.
std::string SvgDrawingDifference(const TSvgDrawing& file, const TSvgDrawing& drawn) {
    if (file.Width != drawn.Width || file.Height != drawn.Height)
        return "the picture is " + file.Width + "x" + file.Height + ", the drawing's " +
               drawn.Width + "x" + drawn.Height;
    bool sameBox = file.ViewBox.size() == drawn.ViewBox.size();
    for (size_t k = 0; sameBox && k < file.ViewBox.size(); ++k)
        sameBox = Near(file.ViewBox[k], drawn.ViewBox[k]);
    if (!sameBox) return "its viewBox differs from the drawing's";
    // The elements both drawings have are compared before the counts. If one is missing from the
    // middle, the message then usually names the place where the two part, which helps more than
    // two totals would.
    size_t common = std::min(file.Elements.size(), drawn.Elements.size());
    for (size_t k = 0; k < common; ++k) {
        const TSvgPainted &a = file.Elements[k], &b = drawn.Elements[k];
        const std::string element = "element " + std::to_string(k + 1) + " (" + a.Element + ")";
        for (const auto& [property, value] : a.Style) {
            auto other = b.Style.find(property);
            std::string theirs = other == b.Style.end() ? "none set" : other->second;
            if (value != theirs)
                return element + " has " + property + " " + value + ", the drawing " + theirs;
        }
        // The loop above found the values that differ and the properties only the file has; this
        // one finds those only the drawing has, such as a stroke-width where the file's stroke is
        // none.
        for (const auto& [property, value] : b.Style)
            if (!a.Style.count(property))
                return element + " has no " + property + ", the drawing " + value;
        for (size_t j = 0; j < 4; ++j)
            if (!Near(a.Linear[j], b.Linear[j]))
                return element + " is scaled or turned otherwise than the drawing's";
        if (std::string path = PathDifference(a.Geometry, b.Geometry); !path.empty())
            return element + ": " + path;
        if (a.Reference != b.Reference) return element + " shows another image";
        if (a.Clips.size() != b.Clips.size())
            return element + " is clipped " + std::to_string(a.Clips.size()) +
                   " times, the drawing " + std::to_string(b.Clips.size());
        for (size_t c = 0; c < a.Clips.size(); ++c) {
            const TSvgClip &x = a.Clips[c], &y = b.Clips[c];
            // Matching the number of shapes here lets the loop below use one index for both clips.
            if (x.Shapes.size() != y.Shapes.size() || x.Rules != y.Rules)
                return element + " has clip " + std::to_string(c + 1) + " of other shapes";
            for (size_t s = 0; s < x.Shapes.size(); ++s)
                if (std::string path = PathDifference(x.Shapes[s], y.Shapes[s]); !path.empty())
                    return element + " clip " + std::to_string(c + 1) + ": " + path;
        }
    }
    if (file.Elements.size() != drawn.Elements.size())
        return std::to_string(file.Elements.size()) + " painted elements, the drawing " +
               std::to_string(drawn.Elements.size());
    return "";
}
