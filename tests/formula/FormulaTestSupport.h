// Helpers shared by the formula engine's tests: code strings written as hex bytes, tokens
// written by name, and one call that compiles and evaluates a formula.
#pragma once

#include "formula/Formula.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace formula_test {

// "33 2A C8" -> the three bytes.
inline std::string Bytes(const std::string& hex) {
    std::string bytes;
    std::istringstream in(hex);
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes += static_cast<char>(value);
    return bytes;
}

// The bytes of a string as "33 2A C8", for readable failure messages.
inline std::string Hex(const std::string& bytes) {
    std::string text;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

using test_support::Bits;

// Tokens as the programs are written: numbers by value, everything else by kind.
inline TFormulaToken Number(double value) {
    return {KindNumber, value};
}
inline TFormulaToken Token(unsigned char kind) {
    return {kind, 0.0};
}

// Compares a whole program with the expected tokens followed by KindEnd / 0.0 in every
// later slot; values by bits, so that -0 and +0 differ.
inline ::testing::AssertionResult ProgramIs(const TPostfixProgram& program,
                                            const std::vector<TFormulaToken>& expected) {
    for (std::size_t slot = 0; slot < program.size(); ++slot) {
        TFormulaToken want = slot < expected.size() ? expected[slot] : Token(KindEnd);
        const TFormulaToken& got = program[slot];
        if (got.Kind != want.Kind || Bits(got.Value) != Bits(want.Value))
            return ::testing::AssertionFailure()
                   << "slot " << slot << ": kind 0x" << std::hex << int(got.Kind) << " value "
                   << got.Value << ", expected kind 0x" << int(want.Kind) << " value "
                   << want.Value;
    }
    return ::testing::AssertionSuccess();
}

struct Outcome {
    double Value;
    std::string ErrorText;
};

// Compiles and evaluates as the Draw command does, for one value of t; the faults of the run
// time pass through.
inline Outcome CompileAndEvaluate(const std::string& formula, double t = 0.0) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(formula, errorText, program);
    TFormulaVariables variables;
    variables.VarT = t;
    double value = EvaluateProgram(variables, program, errorText);
    return {value, errorText};
}

} // namespace formula_test
