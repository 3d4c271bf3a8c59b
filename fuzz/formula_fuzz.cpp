// Any typed formula, at any t, ends in a value, one of the engine's messages or one of the
// run time's three faults; the compiled program always keeps its end marker; and the
// evaluation plan, with fused multiply-add and without, gives exactly what the program gives.
#include "formula/Formula.h"
#include "platform/core/RunTime.h"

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

// The value's bits and the error text, or the fault.
template <class Evaluate> std::string OutcomeOf(Evaluate evaluate, std::string errorText) {
    try {
        double value = evaluate(errorText);
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return std::to_string(bits) + errorText;
    } catch (const EMathError& fault) {
        return fault.what() + errorText;
    }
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
    TPostfixProgram program{};
    std::string errorText = "leftover";
    std::string compileError;
    bool compiled = false;
    try {
        CompileFormula(formula, errorText, program);
        compileError = errorText;
        compiled = true;
        if (!IsKnownText(errorText)) std::abort();
        if (errorText.empty() && program[MaxProgramTokens].Kind != KindEnd) std::abort();
        const TPostfixProgram before = program;
        (void)EvaluateProgram(variables, program, errorText);
        if (!IsKnownText(errorText)) std::abort();
        if (std::memcmp(&before, &program, sizeof program) != 0) std::abort();
    } catch (const EMathError&) {
        if (!compiled) return 0; // a number too large for a double
    }
    const std::string expected = OutcomeOf(
        [&](std::string& text) { return EvaluateProgram(variables, program, text); }, compileError);
    for (bool allowFma : {true, false}) {
        const TEvaluationPlan plan = PlanProgram(program, allowFma);
        if (OutcomeOf([&](std::string& text) { return EvaluatePlan(variables, plan, text); },
                      compileError) != expected)
            std::abort();
    }
    return 0;
}
