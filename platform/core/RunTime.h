// The run time: exceptions, the floating-point fault model, rounding to integers and the
// conversions of text to reals. Stands in for a Windows run time library; pure C++.
//
// The floating-point unit of the original runs in extended precision with the faults for
// invalid operation, division by zero and overflow unmasked. Here extended precision is the
// x87 `long double`, and each fault is detected by the helpers below at the operation that
// causes it and thrown as an exception with the run time's text. Underflow, denormals and
// inexact results pass silently. A NaN never lives long: the operation that would make one
// faults instead, so the helpers may treat any NaN result as an invalid operation.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

static_assert(LDBL_MANT_DIG == 64, "extended precision needs the x87 80-bit long double");

using Extended = long double;

// The root of the run time's exceptions; its message is what the error box shows.
class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EMathError : public Exception {
  public:
    using Exception::Exception;
};

class EInvalidOp : public EMathError {
  public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EZeroDivide : public EMathError {
  public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EOverflow : public EMathError {
  public:
    EOverflow() : EMathError("Floating point overflow") {}
};

// An operating-system call failed; carries the system's error code.
class EOSError : public Exception {
  public:
    EOSError(int code, const std::string& message) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};

[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseOverflow();

// Clears whatever the hardware's sticky flags hold, after a fault ended a command.
void ResetFloatingPointState();

// --- Checked operations in extended precision -------------------------------------------

// A result of an operation whose operands were checked already: NaN means the operation
// was invalid, an infinity from finite operands means it overflowed.
inline Extended CheckResult(Extended result, bool operandsFinite) {
    if (std::isnan(result)) RaiseInvalidOp();
    if (operandsFinite && std::isinf(result)) RaiseOverflow();
    return result;
}

inline Extended FAdd(Extended a, Extended b) {
    return CheckResult(a + b, std::isfinite(a) && std::isfinite(b));
}
inline Extended FSub(Extended a, Extended b) {
    return CheckResult(a - b, std::isfinite(a) && std::isfinite(b));
}
inline Extended FMul(Extended a, Extended b) {
    return CheckResult(a * b, std::isfinite(a) && std::isfinite(b));
}
inline Extended FDiv(Extended a, Extended b) {
    if (b == 0) {
        if (a == 0 || std::isnan(a)) RaiseInvalidOp();
        RaiseZeroDivide();
    }
    return CheckResult(a / b, std::isfinite(a) && std::isfinite(b));
}

// The result of a mathematical function of a finite or infinite argument (sine, exp, ...).
inline Extended CheckFunction(Extended result, Extended argument) {
    return CheckResult(result, std::isfinite(argument));
}

// Stores an extended value into a double: a finite value too large for the double
// overflows; an infinity stays what it is.
inline double StoreDouble(Extended value) {
    double stored = static_cast<double>(value);
    if (std::isinf(stored) && std::isfinite(value)) RaiseOverflow();
    return stored;
}

// --- Sine and cosine --------------------------------------------------------------------

// The sine and cosine of x correctly rounded to 64 bits (CorrectlyRounded.h), from one
// argument reduction.
void SinCos(double x, Extended& sine, Extended& cosine);

// From now on this thread remembers the arguments SinCos has seen, or stops remembering. The
// reduction of an argument past pi/4 is most of what a sample of the curve costs, and a
// batch of pictures in one window takes the same t steps, and often the same multiples of
// them, line after line. A single picture would gain nothing and pay for the memory.
void RememberSinCos(bool remember);

// The sine and the cosine of x, from the memo when it is kept.
Extended SinOf(double x);
Extended CosOf(double x);

// --- Reals to integers ------------------------------------------------------------------

// Nearest 32-bit integer, a half going to the even neighbour; NaN or out of range is an
// invalid operation.
int32_t Round(Extended value);
// Truncation toward zero to a 32-bit integer, with the same fault.
int32_t Trunc(Extended value);

// --- Text to reals ----------------------------------------------------------------------

// An ASCII digit, whatever the locale says.
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The strict conversion: digits, optionally '.' and digits, optionally 'E' or 'e', an
// optional sign and at least one digit, and nothing else; at least one mantissa digit.
// Returns false, leaving `value` untouched, for any other text.
bool TextToFloat(const std::string& text, Extended& value);

// The lenient conversion of an edit's text: never fails. Leading blanks and a sign are
// skipped; a text that breaks the number's form (a sign alone does) yields the whole number
// accumulated from its digits up to the break, without sign, point or exponent; an empty
// text yields 0. A form with no digit ("-.", "-e5") is a zero that keeps its sign.
Extended EditTextToFloat(const std::string& text);
