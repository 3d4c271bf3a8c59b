/*
 * Turns whole multiples of a 1-2-5 step into axis positions and label text, and estimates how wide
 * text will be. A step chosen by NiceStepAtLeast goes to TickIndices, which lists the integers k
 * that fall in a range; TickValue places each k, and ChooseTickFormat settles one format that
 * TickLabel then applies to every k. Ticks stay integers along this path and labels are built from
 * integer digits, so binary rounding never reaches the printed text. The step passed to TickLabel
 * must be the one the format was chosen for. There is no mutable shared state.
 */
#include "figure/Ticks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// 10^e for |e| <= 22 is exact as a double; beyond, the nearest the library gives.
double PowerOfTen(int32_t e) {
    static constexpr double Exact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (e >= 0 && e <= 22) return Exact[e];
    return std::pow(10.0, e);
}

// Strings rather than characters, because each superscript takes several bytes in UTF-8.
const char* const Superscripts[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
constexpr std::string_view Minus = "−"; // U+2212, the width of a plus sign

std::string Digits(uint64_t n) {
    return std::to_string(n);
}

// The next code point of UTF-8 text; an invalid byte counts as one character.
char32_t NextCodePoint(std::string_view text, size_t& at) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the
    // comparisons and shifts below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 1;
    if (at + length > text.size()) length = 1;
    // The mask keeps the lead byte's payload bits. For "π" (CF 80) the length is 2, 0xCF & 0x1F
    // gives 0x0F, and the loop makes it 0x3C0.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        // On a bad continuation byte only the lead is consumed, so the position still advances and
        // the caller's loop ends.
        if ((byte(at + i) & 0xC0) != 0x80) {
            length = 1;
            code = lead;
            break;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return code;
}

// Advances in em, rounded up from DejaVu Sans (the widest of the common sans-serif faces for
// digits and most letters).
double Advance(char32_t c) {
    if (c >= '0' && c <= '9') return 0.64;
    if (c == ' ') return 0.32;
    if (c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == '!' || c == '|')
        return 0.34;
    if (c == 'i' || c == 'j' || c == 'l') return 0.29;
    if (c == 'f' || c == 't' || c == 'r' || c == 'I') return 0.42;
    if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') return 0.40;
    if (c == 'm' || c == 'w') return 0.98;
    if (c == 'M' || c == 'W') return 1.02;
    // The narrow and wide letters must be tested before this range, which would otherwise swallow
    // them.
    if (c >= 'a' && c <= 'z') return 0.63;
    if (c >= 'A' && c <= 'Z') return 0.78;
    if (c == '+' || c == '=' || c == '<' || c == '>' || c == '*' || c == '^' || c == '~')
        return 0.84;
    if (c == '-' || c == '/' || c == '_') return 0.52;
    if (c < 0x80) return 0.84;
    if (c == 0x2212 || c == 0xD7) return 0.84; // minus, times
    if (c == 0x3C0) return 0.66;               // pi
    if (c == 0xB0) return 0.52;                // degree
    if (c == 0x2070 || c == 0xB9 || c == 0xB2 || c == 0xB3 || (c >= 0x2074 && c <= 0x207B))
        return 0.42;              // superscripts
    if (c == 0x2026) return 1.0;  // ellipsis
    if (c >= 0x1100) return 1.05; // wide scripts
    return 0.80;
}

} // namespace

double TNiceStep::Value() const {
    if (Exponent >= 0) return Mantissa * PowerOfTen(Exponent);
    return Mantissa / PowerOfTen(-Exponent);
}

TNiceStep TNiceStep::Next() const {
    if (Mantissa == 1) return {2, Exponent};
    if (Mantissa == 2) return {5, Exponent};
    return {1, Exponent + 1};
}

TNiceStep TNiceStep::Previous() const {
    if (Mantissa == 5) return {2, Exponent};
    if (Mantissa == 2) return {1, Exponent};
    return {5, Exponent - 1};
}

TNiceStep NiceStepAtLeast(double atLeast) {
    // For 0.03 the logarithm's floor is -2, so the search starts at 0.01 and climbs through 0.02
    // to 0.05.
    TNiceStep step{1, static_cast<int32_t>(std::floor(std::log10(atLeast)))};
    // log10 may be off by one near a power of ten: settle on the exact answer by comparing.
    while (step.Previous().Value() >= atLeast)
        step = step.Previous();
    while (step.Value() < atLeast)
        step = step.Next();
    return step;
}

double TickValue(int64_t k, TNiceStep step) {
    const double whole = static_cast<double>(k * step.Mantissa);
    if (step.Exponent >= 0) return whole * PowerOfTen(step.Exponent);
    // Dividing keeps 3 steps of 0.1 at 3 / 10 = 0.3, where 3 * 0.1 would give 0.30000000000000004.
    return whole / PowerOfTen(-step.Exponent);
}

std::vector<int64_t> TickIndices(double from, double to, TNiceStep step, int64_t maxCount) {
    const double size = step.Value();
    const double first = std::ceil(from / size - 1e-6);
    // Without the slack, 0.3 / 0.1 comes out just under 3 and the tick on the bound would be lost.
    const double last = std::floor(to / size + 1e-6);
    std::vector<int64_t> indices;
    // The negated comparison also rejects NaN bounds, and the count is checked as a double before
    // anything is allocated.
    if (!(first <= last) || last - first + 1 > static_cast<double>(maxCount)) return indices;
    for (int64_t k = static_cast<int64_t>(first); k <= static_cast<int64_t>(last); ++k)
        indices.push_back(k);
    return indices;
}

TTickFormat ChooseTickFormat(TNiceStep step, int64_t largestIndex) {
    // Only this one label's size is tested, so the index must be the one furthest from zero.
    const double largest = std::fabs(TickValue(largestIndex, step));
    if (step.Exponent >= -3 && largest < 1e5) return {false, 0, std::max(0, -step.Exponent)};
    return {true, step.Exponent, 0};
}

std::string TickLabel(int64_t k, TNiceStep step, const TTickFormat& format) {
    if (k == 0) return "0";
    const uint64_t whole = static_cast<uint64_t>(k < 0 ? -k : k) * step.Mantissa;
    // The label's digits: whole * 10^(exponent - power), with the decimals the format asks.
    const int32_t shift = step.Exponent - (format.Shared ? format.Power : 0);
    std::string digits = Digits(whole);
    if (shift >= 0) {
        digits.append(static_cast<size_t>(shift), '0');
        if (format.Decimals > 0) digits += "." + std::string(format.Decimals, '0');
    } else {
        const size_t places = static_cast<size_t>(-shift);
        // Pads so that a digit precedes the point: k = 1 with step 0.05 goes from "5" to "005" to
        // "0.05".
        if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, ".");
        // More decimals than the format keeps can only be zeros of a larger mantissa.
        const size_t keep = static_cast<size_t>(std::max(0, format.Decimals));
        // ChooseTickFormat's plain decimals equal the places here, so k = 2 stays "0.10" in line
        // with its neighbours.
        while (digits.size() - digits.find('.') - 1 > keep && digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    return (k < 0 ? std::string(Minus) : std::string()) + digits;
}

std::string PowerOfTenLabel(int32_t power) {
    std::string label = "×10";
    if (power < 0) label += "⁻";
    // Widening before the negation keeps the lowest int32_t from overflowing, and dropping the
    // sign leaves only digits to index the table.
    for (char c : std::to_string(power < 0 ? -static_cast<int64_t>(power) : power))
        label += Superscripts[c - '0'];
    return label;
}

std::string PiFractionLabel(int64_t k, int64_t denominator) {
    if (k == 0) return "0";
    // For k = -3 and denominator 6 the divisor is 3, leaving -1 over 2, written "−π/2".
    const int64_t divisor = std::gcd(k < 0 ? -k : k, denominator);
    int64_t numerator = k / divisor;
    const int64_t below = denominator / divisor;
    std::string label = numerator < 0 ? std::string(Minus) : std::string();
    numerator = numerator < 0 ? -numerator : numerator;
    if (numerator != 1) label += std::to_string(numerator);
    label += "π";
    if (below != 1) label += "/" + std::to_string(below);
    return label;
}

std::string DegreesLabel(int64_t k, int64_t denominator) {
    // The division comes first and is exact only for a divisor of 180: k = 5 over 6 gives 5 * 30 =
    // 150.
    const int64_t degrees = k * (180 / denominator);
    return (degrees < 0 ? std::string(Minus) : std::string()) +
           std::to_string(degrees < 0 ? -degrees : degrees) + "°";
}

double EstimateTextWidth(std::string_view utf8, double fontSize) {
    double em = 0.0;
    // NextCodePoint moves the position itself. "−2" adds 0.84 and 0.64 em, so 14.8 at size 10.
    for (size_t at = 0; at < utf8.size();)
        em += Advance(NextCodePoint(utf8, at));
    return em * fontSize;
}
