/*
 * Turns option texts into numbers, page sizes, colours and dash patterns, and builds the refusal
 * message when a text does not fit. The readers share no mutable state, and each ends in Accept or
 * Refuse, so a caller tests Ok before it uses Value. Plain decimals go through ReadDecimal, where
 * ScanDecimal checks the form before std::from_chars converts; ReadPageSize also calls ScanDecimal
 * itself, to find where a number stops and its unit begins. Only ReadConstant goes on to the
 * formula engine, and only for a text that is not a decimal.
 */
#include "figure/Reading.h"

#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// A text as a message quotes it: at most 40 bytes, cut before a continuation byte.
std::string Quoted(std::string_view text) {
    constexpr size_t Longest = 40;
    if (text.size() <= Longest) return "\"" + std::string(text) + "\"";
    // The text is longer than 40 bytes here, so text[cut] can be read. If byte 40 is a UTF-8
    // continuation byte, the cut moves back to the start of that character and drops it whole
    // rather than splitting it.
    size_t cut = Longest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + std::string(text.substr(0, cut)) + "…\"";
}

// T appears in no parameter, so each caller must spell it out. Ok stays false and Value keeps its
// default.
template <typename T> TReadResult<T> Refuse(std::string_view option, const std::string& why) {
    TReadResult<T> result;
    result.Error = std::string(option) + ": " + why;
    return result;
}

template <typename T> TReadResult<T> Accept(T value) {
    TReadResult<T> result;
    result.Ok = true;
    result.Value = value;
    return result;
}

// [+-]digits[.digits][(e|E)[+-]digits], at least one mantissa digit, nothing else. Leaves
// `at` after the number; false when no number starts there.
bool ScanDecimal(std::string_view text, size_t& at) {
    size_t i = at;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    // Digits on either side of the point count together, so "5." and ".5" pass while "." and a
    // lone sign do not. `at` is still untouched on this exit.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is tried with a second index and taken only if it has a digit. In "2e+" the
        // scan therefore ends after the 2, and the "e+" is left for the caller to judge.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        size_t exponentDigits = 0;
        while (j < text.size() && IsDigit(text[j]))
            ++j, ++exponentDigits;
        if (exponentDigits > 0) i = j;
    }
    at = i;
    return true;
}

// The decimal that fills the whole text, correctly rounded; false for any other text, and for
// a value beyond the double's range.
bool ReadDecimal(std::string_view text, double& value, bool& outOfRange) {
    outOfRange = false;
    size_t end = 0;
    if (!ScanDecimal(text, end) || end != text.size()) return false;
    // std::from_chars takes a leading '-' but not a '+', so a plus is stepped over. text[0] exists
    // because ScanDecimal has already found a digit.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [ptr, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        outOfRange = true;
        return false;
    }
    return error == std::errc() && ptr == text.data() + text.size();
}

// Gives the name to show for a token kind that is a variable, and nullptr for every other kind,
// which ReadConstant uses as its test.
const char* VariableName(unsigned char code) {
    switch (code) {
    case 'K':
        return "k";
    case 'N':
        return "n";
    case 'R':
        return "r";
    case 'S':
        return "s";
    case 'T':
        return "t";
    case 'X':
        return "x";
    case 'Y':
        return "y";
    case 'Z':
        return "z";
    default:
        return nullptr;
    }
}

std::string MessageWithGloss(const std::string& message) {
    const std::string_view gloss = GlossOf(message);
    return gloss.empty() ? message : message + " (" + std::string(gloss) + ")";
}

} // namespace

TReadResult<double> ReadConstant(std::string_view text, std::string_view optionName) {
    if (text.empty())
        return Refuse<double>(optionName, "empty; give a number or a constant formula");
    double value = 0.0;
    bool outOfRange = false;
    if (ReadDecimal(text, value, outOfRange)) return Accept(value);
    // Refused before the formula engine sees it: a text such as "1e999" is a well-formed decimal
    // and gets the message about range, not one about formulas.
    if (outOfRange) return Refuse<double>(optionName, Quoted(text) + " is beyond a double's range");

    const std::string formula(text);
    const std::string code = NormalizeFormula(formula);
    // Variables are looked for before compiling, since the evaluation below passes default
    // variables and would otherwise give "t+1" a value as if t had been set. A text that does not
    // normalise skips the scan and goes straight to CompileFormula.
    if (code != TextBadExpression) {
        unsigned char kind = 0;
        double number = 0.0;
        int length = 1;
        // Positions count from 1. A number token, well formed or not, is stepped over by its whole
        // length, so that its inside is not scanned again; any other token advances by one.
        for (int position = 1; ScanToken(code, position, kind, number, length);
             position += kind == KindNumber || kind == KindBadNumber ? length : 1) {
            if (const char* name = VariableName(kind))
                return Refuse<double>(optionName,
                                      Quoted(text) + " is not a constant: it reads " + name);
        }
    }
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(formula, errorText, program);
    if (!errorText.empty())
        return Refuse<double>(optionName, Quoted(text) + " is neither a number nor a formula: " +
                                              MessageWithGloss(errorText));
    // Evaluation can fail in two ways, by throwing or by filling errorText, and both must be
    // checked before value is used.
    try {
        value = EvaluateProgram(TFormulaVariables{}, program, errorText);
    } catch (const Exception& fault) {
        // The floating-point state is reset before returning, so that a fault in this formula does
        // not carry over into later arithmetic.
        ResetFloatingPointState();
        return Refuse<double>(optionName, Quoted(text) + " has no value: " + fault.what());
    }
    if (!errorText.empty())
        return Refuse<double>(optionName,
                              Quoted(text) + " has no value: " + MessageWithGloss(errorText));
    if (!std::isfinite(value)) return Refuse<double>(optionName, Quoted(text) + " is not finite");
    return Accept(value);
}

TReadResult<int64_t> ReadWhole(std::string_view text, std::string_view optionName, int64_t min,
                               int64_t max) {
    const std::string range =
        "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    std::string_view digits = text;
    // std::from_chars does not accept '+', so it is removed here; a lone "+" leaves nothing and is
    // refused below.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    bool onlyDigits = !digits.empty();
    // This check also shuts out '-', which std::from_chars would take: "-5" is refused even when
    // min is negative. Leading zeros pass, so "007" is 7.
    for (char c : digits)
        onlyDigits = onlyDigits && IsDigit(c);
    if (!onlyDigits) return Refuse<int64_t>(optionName, Quoted(text) + " is not " + range);
    int64_t value = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A run of digits too long for int64_t comes back as an error and gets the same message as a
    // value outside min to max.
    if (error != std::errc() || ptr != digits.data() + digits.size() || value < min || value > max)
        return Refuse<int64_t>(optionName, Quoted(text) + " is not " + range);
    return Accept(value);
}

TReadResult<double> ReadNumberIn(std::string_view text, std::string_view optionName, double min,
                                 double max) {
    double value = 0.0;
    bool outOfRange = false;
    char range[96];
    // %g shows six significant digits, so a bound with more is rounded in the message, while the
    // comparison uses it exactly.
    std::snprintf(range, sizeof range, "a number from %g to %g", min, max);
    if (!ReadDecimal(text, value, outOfRange) || !(value >= min && value <= max))
        return Refuse<double>(optionName, Quoted(text) + " is not " + range);
    return Accept(value);
}

TReadResult<TPageSize> ReadPageSize(std::string_view text, double dpi,
                                    std::string_view optionName) {
    const std::string form = " (give W or WxH with a unit: cm, mm, in, pt or px, as 12cm or "
                             "16x9cm)";
    struct TSide {
        double Number = 0.0;
        std::string Unit;
    };
    std::vector<TSide> sides;
    size_t at = 0;
    // Each pass reads one number with its unit and separator. Reading stops at three sides, enough
    // to know that a text such as "1x2x3cm" has too many.
    while (at < text.size() && sides.size() < 3) {
        const size_t start = at;
        // ScanDecimal would accept a sign, so signs are turned away first.
        if (text[at] == '+' || text[at] == '-' || !ScanDecimal(text, at))
            return Refuse<TPageSize>(optionName, Quoted(text) + " is not a size" + form);
        TSide side;
        bool outOfRange = false;
        if (!ReadDecimal(text.substr(start, at - start), side.Number, outOfRange))
            return Refuse<TPageSize>(optionName, Quoted(text) + " is not a size" + form);
        const size_t unitStart = at;
        // Capital X is the one capital taken, as a separator; "CM" is therefore no unit.
        while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || text[at] == 'X'))
            ++at;
        std::string letters(text.substr(unitStart, at - unitStart));
        // The letters after a number: a unit, the separator, or a unit and the separator.
        bool separator = false;
        if (letters == "x" || letters == "X") {
            letters.clear();
            separator = true;
        } else if (letters.size() > 2 && (letters.back() == 'x' || letters.back() == 'X') &&
                   letters.size() == 3) {
            letters.pop_back();
            separator = true;
        } else if (!separator && text.substr(at, 2) == "×") {
            at += 2;
            separator = true;
        }
        if (!letters.empty() && letters != "cm" && letters != "mm" && letters != "in" &&
            letters != "pt" && letters != "px")
            return Refuse<TPageSize>(optionName, "unknown unit \"" + letters + "\"" + form);
        side.Unit = letters;
        sides.push_back(side);
        // A side without a separator must end the text, and a separator must be followed by
        // another side: "12cm 5" and "16x" both fail.
        if (!separator && at != text.size())
            return Refuse<TPageSize>(optionName, Quoted(text) + " is not a size" + form);
        if (separator && at == text.size())
            return Refuse<TPageSize>(optionName, Quoted(text) + " is not a size" + form);
    }
    if (sides.empty() || sides.size() > 2)
        return Refuse<TPageSize>(optionName, Quoted(text) + " is not a size" + form);
    if (sides.back().Unit.empty())
        return Refuse<TPageSize>(optionName, Quoted(text) + " has no unit" + form);
    // In "16x9cm" the first side borrows cm from the second. The reverse is not allowed: "16cmx9"
    // was refused just above for lacking a last unit.
    if (sides.size() == 2 && sides[0].Unit.empty()) sides[0].Unit = sides[1].Unit;

    double result[2] = {};
    for (size_t i = 0; i < sides.size(); ++i) {
        const std::string& unit = sides[i].Unit;
        double perUnit = 0.0;
        if (unit == "cm")
            perUnit = PointsPerCm;
        else if (unit == "mm")
            perUnit = PointsPerCm / 10.0;
        else if (unit == "in")
            perUnit = PointsPerInch;
        else if (unit == "pt")
            perUnit = 1.0;
        else if (unit == "px")
            perUnit = PointsPerInch / dpi;
        else
            return Refuse<TPageSize>(optionName, "unknown unit \"" + unit + "\"" + form);
        result[i] = sides[i].Number * perUnit;
        // The limits are 72 and 7200 points. The test is negated so that a NaN, as from 0px at a
        // dpi of 0, is refused too.
        if (!(result[i] >= PointsPerInch && result[i] <= 100 * PointsPerInch))
            return Refuse<TPageSize>(optionName, Quoted(text) +
                                                     " is out of range: each side must be from "
                                                     "1 in (2.54 cm) to 100 in");
    }
    return Accept(TPageSize{result[0], sides.size() == 2 ? result[1] : result[0]});
}

TReadResult<TRgba> ReadColour(std::string_view text, std::string_view optionName) {
    struct TNamed {
        std::string_view Name;
        TRgba Colour;
    };
    static constexpr TNamed Names[] = {
        {"black", {0, 0, 0, 255}},
        {"orange", {0xE6, 0x9F, 0x00, 255}},
        {"skyblue", {0x56, 0xB4, 0xE9, 255}},
        {"bluishgreen", {0x00, 0x9E, 0x73, 255}},
        {"yellow", {0xF0, 0xE4, 0x42, 255}},
        {"blue", {0x00, 0x72, 0xB2, 255}},
        {"vermillion", {0xD5, 0x5E, 0x00, 255}},
        {"reddishpurple", {0xCC, 0x79, 0xA7, 255}},
        {"white", {255, 255, 255, 255}},
        {"grey", {0x80, 0x80, 0x80, 255}},
    };
    // Names match exactly, in lower case only.
    for (const TNamed& named : Names)
        if (text == named.Name) return Accept(named.Colour);
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    if ((text.size() == 7 || text.size() == 9) && text[0] == '#') {
        // Alpha starts at 255, so the six-digit form is opaque; eight digits overwrite it.
        uint8_t bytes[4] = {0, 0, 0, 255};
        bool valid = true;
        for (size_t i = 1; i + 1 < text.size() + 1 && i < text.size(); i += 2) {
            const int high = hex(text[i]), low = hex(text[i + 1]);
            valid = valid && high >= 0 && low >= 0;
            // i runs over 1, 3, 5 and 7, so i / 2 gives bytes 0 to 3. In "#E69F00" the first pair
            // is 14 * 16 + 6 = 230.
            if (valid) bytes[i / 2] = static_cast<uint8_t>(high * 16 + low);
        }
        if (valid) return Accept(TRgba{bytes[0], bytes[1], bytes[2], bytes[3]});
    }
    return Refuse<TRgba>(optionName, Quoted(text) + " is not a colour (#RRGGBB, #RRGGBBAA, or "
                                                    "black, orange, skyblue, bluishgreen, "
                                                    "yellow, blue, vermillion, reddishpurple, "
                                                    "white, grey)");
}

TReadResult<std::vector<double>> ReadDash(std::string_view text, std::string_view optionName) {
    if (text == "solid") return Accept(std::vector<double>{});
    if (text == "dash") return Accept(std::vector<double>{5, 3});
    if (text == "dot") return Accept(std::vector<double>{0.01, 2.5});
    if (text == "dashdot") return Accept(std::vector<double>{5, 2.5, 0.01, 2.5});
    const std::string form = " is not a dash pattern (solid, dash, dot, dashdot, or on,off "
                             "lengths in line widths such as 4,2)";
    std::vector<double> pattern;
    size_t at = 0;
    // The bound is <= so that an empty piece is still read and refused: "" fails at once, and "4,"
    // fails on the piece after its comma. For "4,2", `at` goes 0, 2, 4 and the loop ends.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        double length = 0.0;
        bool outOfRange = false;
        // The size is tested before the push, so an eighth length is accepted and a ninth refused.
        if (!ReadDecimal(text.substr(at, comma - at), length, outOfRange) || !(length > 0) ||
            length > 100 || pattern.size() == 8)
            return Refuse<std::vector<double>>(optionName, Quoted(text) + form);
        pattern.push_back(length);
        at = comma + 1;
    }
    if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    return Accept(pattern);
}
