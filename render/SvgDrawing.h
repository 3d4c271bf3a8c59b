// An SVG read as XML, within bounds, and reduced to what it draws: the painted elements in
// order, each with the style it takes from its ancestors, its clip, and its geometry in page
// coordinates. Two writers that draw the same picture (ids numbered otherwise, groups nested
// otherwise, style spelt as attributes or as a style attribute) give the same drawing.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// --- XML ----------------------------------------------------------------------------------

struct TXmlElement {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::vector<TXmlElement> Children;
    // The character data directly inside, entities and CDATA sections undone.
    std::string Text;

    const std::string* Attribute(std::string_view name) const;
};

struct TXmlLimits {
    int Depth = 64;
    size_t Elements = 100'000;
    size_t AttributesPerElement = 64;
};

// Reads a document of elements, attributes, character data, comments, CDATA sections and
// processing instructions; refuses a document type declaration (and with it every entity but
// the five XML predefines and numeric references). False with a one-line reason.
bool ReadXml(std::string_view text, TXmlElement& root, std::string& error, TXmlLimits limits = {});

// --- The drawing --------------------------------------------------------------------------

// A path with every coordinate absolute and in page coordinates: one letter per segment of
// M (x y), L (x y), C (x1 y1 x2 y2 x y), Q (x1 y1 x y), A (rx ry angle large sweep x y), Z;
// E (cx cy rx ry) for an ellipse, I (x y width height) for an image.
struct TSvgPath {
    std::string Commands;
    std::vector<double> Numbers;
};

struct TSvgClip {
    std::vector<TSvgPath> Shapes;
    std::vector<std::string> Rules;
};

struct TSvgPainted {
    // The element that paints ("path", "rect", ...), for the messages only.
    std::string Element;
    // The properties that matter to what it paints, normalised: colours as rgb(r%,g%,b%),
    // numbers as numbers, the defaults filled in.
    std::map<std::string, std::string> Style;
    // The linear part of its transformation (a b c d), which scales its stroke.
    std::array<double, 4> Linear{1, 0, 0, 1};
    TSvgPath Geometry;
    // Every clip in force, outermost first.
    std::vector<TSvgClip> Clips;
    // An image's reference.
    std::string Reference;
};

struct TSvgDrawing {
    std::string Width, Height;
    std::vector<double> ViewBox;
    std::vector<TSvgPainted> Elements;
};

struct TSvgLimits {
    TXmlLimits Xml;
    size_t Painted = 100'000;
    size_t Numbers = 1'000'000;
    int UseDepth = 8;
};

bool ReadSvgDrawing(std::string_view text, TSvgDrawing& drawing, std::string& error,
                    TSvgLimits limits = {});

// Where `file` draws otherwise than `drawn`, in one line; empty when they draw the same.
// Numbers are the same within a millionth of their size.
std::string SvgDrawingDifference(const TSvgDrawing& file, const TSvgDrawing& drawn);
