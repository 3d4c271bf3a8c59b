// Any typed formula, at any t, ends in a value, one of the engine's messages or one of the
// run time's three faults; the compiled program always keeps its end marker.
#include "Formula.h"
#include "RunTime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsKnownText(const std::string& text) {
    for (std::string_view known :
         {TextBadExpression, TextBadNumber, MessageDivisionByZero, MessageBadPowerBase,
          MessageBadLogarithm, MessageUndefinedTangent, MessageNegativeRoot, MessageBadArcSin,
          MessageBadArcCos, MessageBadFactorial, MessageBadExpression})
        if (text == known) return true;
    return text.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes choose t; the rest is the formula.
    TFormulaVariables variables;
    if (size >= sizeof(double)) {
        std::memcpy(&variables.VarT, data, sizeof(double));
        data += sizeof(double);
        size -= sizeof(double);
    }
    if (std::isnan(variables.VarT)) variables.VarT = 0; // a stored real is never NaN
    std::string formula(reinterpret_cast<const char*>(data), size);

    (void)NormalizeFormula(formula);
    TPostfixProgram program;
    std::string errorText = "leftover";
    try {
        CompileFormula(formula, errorText, program);
        if (!IsKnownText(errorText)) std::abort();
        if (errorText.empty() && program[MaxProgramTokens].Kind != KindEnd) std::abort();
        const TPostfixProgram before = program;
        (void)EvaluateProgram(variables, program, errorText);
        if (!IsKnownText(errorText)) std::abort();
        if (std::memcmp(&before, &program, sizeof program) != 0) std::abort();
    } catch (const EMathError&) {
    }
    return 0;
}
