// The display list as an SVG document: texts stay <text> (selectable and searchable), numbers
// are written with fixed digits so that the same list gives the same bytes, and the curves'
// points keep the list's CurveDecimals.
#pragma once

#include "figure/DisplayList.h"

#include <string>
#include <string_view>

// storedInputs, when not empty, goes into the document's <metadata> as one line of text,
// escaped by EscapeStoredLine.
std::string WriteFigureSvg(const TDisplayList& list, std::string_view storedInputs = {});

// Any bytes as XML character data that reads back to the same bytes: a backslash becomes
// "\\", each byte XML cannot hold (controls, bytes of no valid UTF-8 character, U+FFFE and
// U+FFFF) "\xNN", and &, <, > their entities.
std::string EscapeStoredLine(std::string_view bytes);

// The inverse of EscapeStoredLine; false for a text it cannot have written.
bool UnescapeStoredLine(std::string_view escaped, std::string& bytes);

// A number as the writer writes it: at most `decimals` digits after the point, trailing zeros
// and a lone point dropped, never "-0".
std::string SvgNumber(double value, int decimals);
