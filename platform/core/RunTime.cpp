#include "platform/core/RunTime.h"

#include "platform/core/CorrectlyRounded.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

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

// Four ways a set, kept in the order of their last use: 16384 arguments fit, enough for a
// dozen multiples of an 801-step range besides the steps themselves.
constexpr int SetBits = 12;
constexpr size_t Ways = 4;
static_assert(Ways > 1, "a new argument takes the front way by the move below");
// The results are kept in the ten bytes that hold an extended value: x86-64's long double is
// the x87 80-bit format (64-bit significand with its explicit integer bit, 15-bit exponent,
// sign) in the first ten of its sixteen bytes, the rest padding that nothing reads. A set is
// then 112 bytes instead of 160, and a lookup takes about a fifth less time than with whole
// values.
constexpr size_t ResultBytes = 10;
static_assert(std::numeric_limits<Extended>::digits == 64 &&
                  std::numeric_limits<Extended>::max_exponent == 16384 &&
                  sizeof(Extended) >= ResultBytes,
              "Extended is the x87 80-bit format, whose value lies in its first ten bytes");
struct SinCosSet {
    uint64_t Keys[Ways]; // the arguments' bits; 0, +0.0, never enters, so it marks a free way
    uint8_t Sines[Ways][ResultBytes];
    uint8_t Cosines[Ways][ResultBytes];
};
using SinCosMemo = std::array<SinCosSet, size_t{1} << SetBits>;

// Zeroed by calloc, so that its pages are touched only as arguments arrive.
struct FreeMemo {
    void operator()(SinCosMemo* memo) const { std::free(memo); }
};
thread_local std::unique_ptr<SinCosMemo, FreeMemo> Memo;
thread_local bool Remembering = false;

// Every bit of the key moves every bit of the result. Arguments often differ only in the
// exponent (t, 2t, 4t) or in the last bits of the significand, which a plain multiplicative
// hash leaves in few sets.
uint64_t Mixed(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDULL;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ULL;
    key ^= key >> 33;
    return key;
}

// Both values of x from the memo, taken anew and kept when x is new; false, leaving them
// alone, when this thread does not remember or x is never kept.
bool Remembered(double x, Extended& sine, Extended& cosine) {
    const uint64_t key = std::bit_cast<uint64_t>(x);
    if (!Remembering || key == 0 || !std::isfinite(x)) return false;
    if (!Memo) {
        Memo.reset(static_cast<SinCosMemo*>(std::calloc(1, sizeof(SinCosMemo))));
        if (!Memo) throw std::bad_alloc();
    }
    SinCosSet& set = (*Memo)[Mixed(key) & ((size_t{1} << SetBits) - 1)];
    size_t way = 0;
    while (way < Ways && set.Keys[way] != key)
        ++way;
    if (way < Ways) {
        std::memcpy(&sine, set.Sines[way], ResultBytes);
        std::memcpy(&cosine, set.Cosines[way], ResultBytes);
    } else {
        correctly_rounded::SinCos(x, sine, cosine);
        way = Ways - 1; // the one used longest ago goes
    }
    // The way found, or the one to fill, goes first; the ways before it move down one.
    if (way > 0) {
        std::memmove(set.Keys + 1, set.Keys, way * sizeof set.Keys[0]);
        std::memmove(set.Sines + 1, set.Sines, way * ResultBytes);
        std::memmove(set.Cosines + 1, set.Cosines, way * ResultBytes);
        set.Keys[0] = key;
        std::memcpy(set.Sines[0], &sine, ResultBytes);
        std::memcpy(set.Cosines[0], &cosine, ResultBytes);
    }
    return true;
}

} // namespace

void RememberSinCos(bool remember) {
    Remembering = remember;
}

void SinCos(double x, Extended& sine, Extended& cosine) {
    if (!Remembered(x, sine, cosine)) correctly_rounded::SinCos(x, sine, cosine);
}

Extended SinOf(double x) {
    Extended sine, cosine;
    return Remembered(x, sine, cosine) ? sine : correctly_rounded::Sin(x);
}

Extended CosOf(double x) {
    Extended sine, cosine;
    return Remembered(x, sine, cosine) ? cosine : correctly_rounded::Cos(x);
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

// A whole number in the int32 range, converted through a double (exact there): converting an
// extended number straight to an integer makes the compiler switch the x87 rounding mode and
// back, which stalls the x87 for longer than a Draw's whole sine takes.
namespace {
int32_t WholeToInt32(Extended whole) {
    return static_cast<int32_t>(static_cast<double>(whole));
}
} // namespace

int32_t Round(Extended value) {
    if (std::isnan(value)) RaiseInvalidOp();
    // The default mode rounds to nearest with ties to even; rintl, unlike nearbyintl, does
    // not save and restore the floating-point environment around it.
    Extended rounded = std::rintl(value);
    if (!FitsInt32(rounded)) RaiseInvalidOp();
    return WholeToInt32(rounded);
}

int32_t Trunc(Extended value) {
    if (std::isnan(value)) RaiseInvalidOp();
    Extended truncated = std::truncl(value);
    if (!FitsInt32(truncated)) RaiseInvalidOp();
    return WholeToInt32(truncated);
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
