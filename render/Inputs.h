// The inputs of one Draw command as polarcurve-render takes them: the eight edits' texts and
// the check box, how they travel inside the files it writes, and the checks every text passes
// wherever it comes from.
#pragma once

#include "panel/DrawCommand.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the eight edits and the check box hold; the defaults are the panel's own.
struct TRenderInputs : TDrawTexts {
    TRenderInputs() : TDrawTexts{"3*sin(6*t)", "-4", "4", "-4", "4", "0", "6.28", "500", true} {}
};

using TInputField = std::string TRenderInputs::*;

// One text input: the option that gives it (and its one-letter form, if any), the keyword a
// file stores it under, and whether its edit is read as a number.
struct TInputKey {
    const char* Option;
    char Short;
    const char* Keyword;
    TInputField Field;
    bool Number;
};

inline constexpr TInputKey InputKeys[] = {
    {"--formula", 'r', "polarcurve.formula", &TRenderInputs::Formula, false},
    {"--x1", 0, "polarcurve.x1", &TRenderInputs::X1, true},
    {"--x2", 0, "polarcurve.x2", &TRenderInputs::X2, true},
    {"--y1", 0, "polarcurve.y1", &TRenderInputs::Y1, true},
    {"--y2", 0, "polarcurve.y2", &TRenderInputs::Y2, true},
    {"--t1", 0, "polarcurve.t1", &TRenderInputs::T1, true},
    {"--t2", 0, "polarcurve.t2", &TRenderInputs::T2, true},
    {"--segments", 'n', "polarcurve.segments", &TRenderInputs::Segments, true},
};

// The check box: the options that check and uncheck it, the keyword a file stores it under
// and the two values it stores.
struct TSwitchKey {
    const char* On;
    const char* Off;
    const char* Keyword;
    const char* OnValue;
    const char* OffValue;
};
inline constexpr TSwitchKey AxesKey = {"--axes", "--no-axes", "polarcurve.axes", "on", "off"};
inline constexpr const char* ScaleKeyword = "polarcurve.scale";
inline constexpr const char* SoftwareKeyword = "Software";
// Which functions worked the values out: "cr1" for this program's own correctly rounded sine,
// cosine, exponential, logarithm and arctangent. A file without it was made with the C
// library's, whose last places differ on some machines and in some values.
inline constexpr const char* NumericsKeyword = "polarcurve.numerics";
inline constexpr const char* NumericsVersion = "cr1";
// A table written with --measure holds the area and length lines, and this keyword ("on"), so
// that --check and --from measure again.
inline constexpr const char* MeasureKeyword = "polarcurve.measure";

const TInputKey& KeyOf(TInputField field);

// Why a text cannot go into an edit (it is not UTF-8, or holds a NUL byte, neither of which
// an edit can hold), or nothing when it can.
std::optional<std::string> RefusalOf(const std::string& text);

// How an edit that is read as a number reads `text` when that is not the number the text
// shows ("is read as 2" for "2*pi"), or nothing when it reads the text exactly as written.
std::optional<std::string> ReadingOf(const std::string& text);

// When a text is longer than an edit holds: what the edit keeps of it, or nothing.
std::optional<std::string> CutOf(const std::string& text);

// The scale from its text, 1 to 8, or nothing for any other text.
std::optional<int> ScaleOf(const std::string& text);

// The inputs and the scale as a file keeps them, keyword and value, with the program's version.
using TStoredTexts = std::vector<std::pair<std::string, std::string>>;
TStoredTexts StoredTexts(const TRenderInputs& inputs, int scale);

// The program's name and version, as files and --version give them.
std::string VersionLine();

// The stored texts as one line of printable ASCII that needs no quoting in XML, a PDF string,
// a GIF comment or a CSV comment: "polarcurve-inputs;keyword=value;..." with every byte of a
// value outside [A-Za-z0-9.*+/^,_-] written as %XX.
std::string StoredLine(const TStoredTexts& texts);

// The texts of a stored line; false with a reason for a line that is not one, or that holds
// more than `largest` bytes.
bool ReadStoredLine(const std::string& line, TStoredTexts& texts, std::string& error,
                    size_t largest = size_t{4} << 20);

// The line's first word, by which a file's stored inputs are found.
inline constexpr const char* StoredLineMark = "polarcurve-inputs;";

// A figure's stored texts begin with this keyword (its value "1"), and go on with the options
// that shape it, each under its long name; a figure's PNG keeps the stored line under it.
inline constexpr const char* FigureKeyword = "polarcurve.figure";
