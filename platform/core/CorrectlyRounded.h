// Sine, cosine, exponential, natural logarithm and arctangent correctly rounded to the x87's
// 64-bit significand (round to nearest, ties to even), so that a value is the same on every
// machine: no x87 transcendental instruction and no C library function is used, only integer
// arithmetic, whose results no processor can change.
//
// Special values follow the C library's sinl, cosl, expl, logl and atanl: an infinite sine or
// cosine argument gives NaN, exp overflows to +infinity past the extended range and underflows
// to +0, ln gives -infinity at 0 and NaN below it, arctan of an infinity is +-pi/2 rounded.
#pragma once

#include <cstdint>

namespace correctly_rounded {

using Extended = long double;

void SinCos(double x, Extended& sine, Extended& cosine);
Extended Sin(double x);
Extended Cos(double x);
Extended Exp(Extended x);
Extended Log(double x);
Extended ArcTan(Extended x);

// How many arguments each precise pass has decided in this thread, which is what the slower
// passes cost on average depends on: index 1 the 126-bit pass, 2 the 254-bit pass, 3 the
// 510-bit pass, 4 the ones the last pass could not decide (none is known; the last pass's
// rounding is given then). Index 0, the fast pass, is not counted: the count would cost the
// fast pass a tenth of its time.
struct TPassCounts {
    uint64_t Decided[5];
};
TPassCounts PassCounts();

// Where the passes start: from a later pass on, every argument takes that pass, so that each
// precise pass can be run and checked on its own. Not for use while another thread calls the
// functions.
enum class TPass { Fast, Bits126, Bits254, Bits510 };
void StartPassesAt(TPass pass);

} // namespace correctly_rounded
