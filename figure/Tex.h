// A figure as LaTeX: a tikzpicture with a pgfplots axis (polar, cartesian or hidden) holding
// each curve's samples, for a document to \input, or a whole standalone document.
#pragma once

#include "figure/Figure.h"

#include <string>
#include <string_view>

struct TTexOptions {
    // The first comment line ("polarcurve-render 1.1.0"), and the stored inputs, written in
    // comment lines of at most TexStoredChunk bytes each (TeX reads a line into a buffer of
    // its own, which one long line could overflow).
    std::string_view Heading;
    std::string_view StoredLine;
    bool Standalone = false;
};

inline constexpr size_t TexStoredChunk = 1000;
// How the stored inputs go on after their first line.
inline constexpr std::string_view TexStoredMore = "%+";

// The figure, which must be Ok, laid out for the same page as its display list.
std::string WriteFigureTex(const TFigureDesign& design, const TFigure& figure,
                           const TTexOptions& options);

// Text for LaTeX's text mode: its special characters escaped, the common symbols beyond ASCII
// (Greek letters, the minus sign, superscripts) as commands, the accented Latin letters
// pdfLaTeX's default fonts can show as they are, and any other character as "?".
std::string TexText(std::string_view utf8);

// A number rounded to the place of 10^lastPlace (so moved by at most half of that), in as many
// significant digits as that leaves, at least one and at most 17; "0" for zero. Plain
// decimals from 10^-4 to 10^15, an exponent beyond.
std::string TexNumber(double value, int32_t lastPlace);
