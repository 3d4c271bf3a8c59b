#include "platform/core/RunTime.h"

#include <array>
#include <cfenv>
#include <limits>

void RaiseInvalidOp() {
    throw EInvalidOp();
}
void RaiseZeroDivide() {
    throw EZeroDivide();
}
void RaiseOverflow() {
    throw EOverflow();
}

void ResetFloatingPointState() {
    std::feclearexcept(FE_ALL_EXCEPT);
}

namespace {

bool FitsInt32(Extended value) {
    return value >= -2147483648.0L && value <= 2147483647.0L;
}

// 10^0 .. 10^27: each is exact in a 64-bit significand (5^27 < 2^64).
constexpr std::array<Extended, 28> MakePowersOfTen() {
    std::array<Extended, 28> powers{};
    Extended power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}
constexpr std::array<Extended, 28> PowersOfTen = MakePowersOfTen();
constexpr int MaxExactPower = 27;

// Past this magnitude of the decimal exponent the result is an infinity or 0 without a
// fault, whatever the digits. On the small side the mantissa can hold up to 4932 digits
// (more overflow while they are read) and extended reals reach down to about 10^-4951, so
// only an exponent below -9900 or so is sure to give 0.
constexpr int64_t SaturatedExponent = 5120;
constexpr int64_t VanishingExponent = -10000;

// N · 10^exponent in extended precision: a multiplication by the power when the exponent
// is positive, a division when it is negative, so that the last bit is the same on every
// machine. Powers beyond 10^27 go in exact steps of 10^27.
Extended ScaleByPowerOfTen(Extended mantissa, int64_t exponent) {
    if (mantissa == 0) return 0;
    if (exponent >= SaturatedExponent) return std::numeric_limits<Extended>::infinity();
    if (exponent <= VanishingExponent) return 0;
    Extended value = mantissa;
    if (exponent >= 0) {
        for (; exponent > MaxExactPower; exponent -= MaxExactPower)
            value = FMul(value, PowersOfTen[MaxExactPower]);
        return FMul(value, PowersOfTen[exponent]);
    }
    for (exponent = -exponent; exponent > MaxExactPower; exponent -= MaxExactPower)
        value = FDiv(value, PowersOfTen[MaxExactPower]);
    return FDiv(value, PowersOfTen[exponent]);
}

// Exponent digits saturate: anything past the saturation point gives the same result.
int64_t AddExponentDigit(int64_t exponent, char digit) {
    if (exponent > 1'000'000'000) return exponent;
    return exponent * 10 + (digit - '0');
}

// The result of reading a number's form from a position on.
struct NumberScan {
    Extended Mantissa = 0;      // every digit read so far, as one whole number
    int64_t FractionDigits = 0; // digits after the point
    int64_t Exponent = 0;       // with its sign applied
    size_t MantissaDigits = 0;  // digits before and after the point
    size_t End = 0;             // index of the first character not taken
    bool Complete = false;      // the form was kept to the end of the text
};

// Reads digits, an optional point with digits, and an optional exponent with at least one
// digit. Stops at the first character that breaks the form.
NumberScan ScanNumber(const std::string& text, size_t position) {
    NumberScan scan;
    auto takeDigits = [&](bool fraction) {
        while (position < text.size() && IsDigit(text[position])) {
            scan.Mantissa = FAdd(FMul(scan.Mantissa, 10), text[position] - '0');
            ++scan.MantissaDigits;
            if (fraction) ++scan.FractionDigits;
            ++position;
        }
    };
    takeDigits(false);
    if (position < text.size() && text[position] == '.') {
        ++position;
        takeDigits(true);
    }
    if (position < text.size() && (text[position] == 'E' || text[position] == 'e')) {
        ++position;
        bool negative = false;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
            negative = text[position] == '-';
            ++position;
        }
        if (position >= text.size() || !IsDigit(text[position])) {
            scan.End = position;
            return scan; // an 'E' with no digit after it breaks the form
        }
        while (position < text.size() && IsDigit(text[position]))
            scan.Exponent = AddExponentDigit(scan.Exponent, text[position++]);
        if (negative) scan.Exponent = -scan.Exponent;
    }
    scan.End = position;
    scan.Complete = position == text.size();
    return scan;
}

Extended ValueOf(const NumberScan& scan) {
    return ScaleByPowerOfTen(scan.Mantissa, scan.Exponent - scan.FractionDigits);
}

} // namespace

int32_t Round(Extended value) {
    if (std::isnan(value)) RaiseInvalidOp();
    // The default mode rounds to nearest with ties to even; rintl, unlike nearbyintl, does
    // not save and restore the floating-point environment around it.
    Extended rounded = std::rintl(value);
    if (!FitsInt32(rounded)) RaiseInvalidOp();
    return static_cast<int32_t>(rounded);
}

int32_t Trunc(Extended value) {
    if (std::isnan(value)) RaiseInvalidOp();
    Extended truncated = std::truncl(value);
    if (!FitsInt32(truncated)) RaiseInvalidOp();
    return static_cast<int32_t>(truncated);
}

bool TextToFloat(const std::string& text, Extended& value) {
    NumberScan scan = ScanNumber(text, 0);
    if (!scan.Complete || scan.MantissaDigits == 0) return false;
    value = ValueOf(scan);
    return true;
}

Extended EditTextToFloat(const std::string& text) {
    size_t position = 0;
    while (position < text.size() && text[position] == ' ')
        ++position;
    bool negative = false, signAlone = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
        signAlone = position == text.size();
    }
    NumberScan scan = ScanNumber(text, position);
    // A sign with nothing after it breaks the form. A form with no digit at all (".",
    // "e5", ".e5") keeps it: its value is a zero that takes the sign like any other, so
    // "-." gives -0 and only a text that breaks the form loses its sign.
    if (!scan.Complete || signAlone) return scan.Mantissa;
    Extended magnitude = ValueOf(scan);
    return negative ? -magnitude : magnitude;
}
