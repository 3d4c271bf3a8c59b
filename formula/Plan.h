// The evaluation plan's own layout: its steps, their codes and where the plan keeps them.
// Internal to the formula engine; callers see only TEvaluationPlan (Formula.h).
//
// A plan runs on an accumulator and a second register B, with a stack for spilled values.
// A binary step is one of the forms (where its operands come from and where its result goes)
// crossed with one of the operations (how it works the result out); every other step has a
// code of its own.
#pragma once

#include "formula/Formula.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace steps {

// --- The lists of steps -----------------------------------------------------------------
//
// Each list below is the one place its entries are written down: the enums, the forms'
// operands, the names a dump gives and the run's table of labels (PlanRun.inc) all expand
// from them, each entry where it stands, so that the order of a list is only the order of
// the codes. A run's code for each entry is found by the entry's name.

// The operations: how a binary step works its result out.
//   AddShort, SubtractShort: with a constant, checked only outside the range where the sum
//     fits 64 bits.
//   MultiplyShort: by a constant of at most 11 significant bits, no exact test needed.
//   DivideConstant: by a constant divisor that passes the guard, the guard done once;
//   DivideShort: and one of at most 11 significant bits, no test but the range.
//   PowerSmall: a constant whole exponent 2 .. 4, unrolled; PowerWhole: any other.
//   Generic: the evaluator's own operation, with its messages.
// OPERATION(Name, FORM) for each, FORM passed on for the run's labels.
#define PLAN_OPERATION_LIST(OPERATION, FORM)                                                       \
    OPERATION(Add, FORM)                                                                           \
    OPERATION(Subtract, FORM)                                                                      \
    OPERATION(AddShort, FORM)                                                                      \
    OPERATION(SubtractShort, FORM)                                                                 \
    OPERATION(Multiply, FORM)                                                                      \
    OPERATION(MultiplyShort, FORM)                                                                 \
    OPERATION(Divide, FORM)                                                                        \
    OPERATION(DivideConstant, FORM)                                                                \
    OPERATION(DivideShort, FORM)                                                                   \
    OPERATION(PowerSmall, FORM)                                                                    \
    OPERATION(PowerWhole, FORM)                                                                    \
    OPERATION(Generic, FORM)

// The forms: where a binary step finds its operands (the accumulator, a variable, the
// step's constant, the spill stack or B), where its result goes, and what follows in the
// same step. A right operand that is a chain of operations on leaves is worked out in B, so
// that the accumulator needs no spill.
// FORM(Name, left operand, right operand, ToB: the result goes to B, Then). Then is Next for
// a step of its own; otherwise the form is the last step of a chain in B merged with the
// accumulator's step AccB that takes B, Then being that step's operation: the chain's
// operation on the chain's operands, then Then on acc and B, with no dispatch in between.
// The chain end it merges is the form of Next with the same operands.
#define PLAN_FORM_LIST(FORM)                                                                       \
    FORM(AccVar, FromAcc, FromVariable, false, Next)                                               \
    FORM(AccConst, FromAcc, FromConstant, false, Next)                                             \
    FORM(VarAcc, FromVariable, FromAcc, false, Next)                                               \
    FORM(ConstAcc, FromConstant, FromAcc, false, Next)                                             \
    FORM(PopAcc, FromStack, FromAcc, false, Next)                                                  \
    FORM(VarVar, FromVariable, FromVariable, false, Next)                                          \
    FORM(VarConst, FromVariable, FromConstant, false, Next)                                        \
    FORM(ConstVar, FromConstant, FromVariable, false, Next)                                        \
    FORM(AccB, FromAcc, FromB, false, Next)                                                        \
    FORM(VarVarB, FromVariable, FromVariable, true, Next)                                          \
    FORM(VarConstB, FromVariable, FromConstant, true, Next)                                        \
    FORM(ConstVarB, FromConstant, FromVariable, true, Next)                                        \
    FORM(BVarB, FromB, FromVariable, true, Next)                                                   \
    FORM(BConstB, FromB, FromConstant, true, Next)                                                 \
    FORM(VarBB, FromVariable, FromB, true, Next)                                                   \
    FORM(ConstBB, FromConstant, FromB, true, Next)                                                 \
    FORM(VarVarBThenAdd, FromVariable, FromVariable, true, Add)                                    \
    FORM(VarVarBThenSubtract, FromVariable, FromVariable, true, Subtract)                          \
    FORM(VarVarBThenMultiply, FromVariable, FromVariable, true, Multiply)                          \
    FORM(VarVarBThenDivide, FromVariable, FromVariable, true, Divide)                              \
    FORM(VarConstBThenAdd, FromVariable, FromConstant, true, Add)                                  \
    FORM(VarConstBThenSubtract, FromVariable, FromConstant, true, Subtract)                        \
    FORM(VarConstBThenMultiply, FromVariable, FromConstant, true, Multiply)                        \
    FORM(VarConstBThenDivide, FromVariable, FromConstant, true, Divide)                            \
    FORM(BVarBThenAdd, FromB, FromVariable, true, Add)                                             \
    FORM(BVarBThenSubtract, FromB, FromVariable, true, Subtract)                                   \
    FORM(BVarBThenMultiply, FromB, FromVariable, true, Multiply)                                   \
    FORM(BVarBThenDivide, FromB, FromVariable, true, Divide)                                       \
    FORM(BConstBThenAdd, FromB, FromConstant, true, Add)                                           \
    FORM(BConstBThenSubtract, FromB, FromConstant, true, Subtract)                                 \
    FORM(BConstBThenMultiply, FromB, FromConstant, true, Multiply)                                 \
    FORM(BConstBThenDivide, FromB, FromConstant, true, Divide)

// The steps that are not binary, each with a code of its own. The functions from Sine to
// SquareRoot are called straight, without the evaluator's dispatch; a result that is not
// finite or an argument outside the guard goes through the evaluator's own operation.
// PowerOfConstant: a constant base (Value) to the power of the accumulator, with the base's
// logarithm worked out when planning (Logarithms[Logarithm]). Finish ends every plan.
// OTHER(Name) for each.
#define PLAN_OTHER_CODE_LIST(OTHER)                                                                \
    OTHER(LoadVariable)                                                                            \
    OTHER(LoadConstant)                                                                            \
    OTHER(Push)                                                                                    \
    OTHER(Negate)                                                                                  \
    OTHER(Absolute)                                                                                \
    OTHER(Square)                                                                                  \
    OTHER(UnaryGeneric)                                                                            \
    OTHER(Sine)                                                                                    \
    OTHER(Cosine)                                                                                  \
    OTHER(Exponential)                                                                             \
    OTHER(NaturalLogarithm)                                                                        \
    OTHER(ArcTangent)                                                                              \
    OTHER(SquareRoot)                                                                              \
    OTHER(PowerOfConstant)                                                                         \
    OTHER(Finish)

#define PLAN_NAME_OF(NAME, ...) NAME,
#define PLAN_TEXT_OF(NAME, ...) #NAME,

enum Operation : uint8_t { PLAN_OPERATION_LIST(PLAN_NAME_OF, ~) OperationCount };
// The Then of a form that is a step of its own.
inline constexpr Operation Next = OperationCount;

enum Form : uint8_t { PLAN_FORM_LIST(PLAN_NAME_OF) FormCount };

// Step codes: a binary step is Form * OperationCount + Operation; the others follow.
inline constexpr uint16_t BinaryCodeCount = int(FormCount) * int(OperationCount);

constexpr uint16_t BinaryCode(Form form, Operation operation) {
    return static_cast<uint16_t>(int(form) * int(OperationCount) + int(operation));
}
constexpr bool IsBinaryCode(uint16_t code) {
    return code < BinaryCodeCount;
}
constexpr Form FormOfCode(uint16_t code) {
    return static_cast<Form>(code / OperationCount);
}
constexpr Operation OperationOfCode(uint16_t code) {
    return static_cast<Operation>(code % OperationCount);
}

enum OtherCode : uint16_t {
    BeforeOtherCodes = BinaryCodeCount - 1, // so that the list starts at BinaryCodeCount
    PLAN_OTHER_CODE_LIST(PLAN_NAME_OF) CodeCount
};

// --- The forms' operands ----------------------------------------------------------------

// Where one operand of a binary step comes from.
enum Source : uint8_t { FromAcc, FromVariable, FromConstant, FromStack, FromB };

struct TFormOperands {
    Source Left;
    Source Right;
    bool ToB;       // the result goes to B
    Operation Then; // the accumulator's step on B merged into this one, or Next
};

#define PLAN_OPERANDS_OF_FORM(NAME, LEFT, RIGHT, TO_B, THEN) {LEFT, RIGHT, TO_B, THEN},
inline constexpr std::array<TFormOperands, FormCount> FormOperands = {
    {PLAN_FORM_LIST(PLAN_OPERANDS_OF_FORM)}};
#undef PLAN_OPERANDS_OF_FORM

// The form of a step of its own with these operands, or FormCount for none.
constexpr Form FormOf(Source left, Source right, bool toB) {
    for (std::size_t form = 0; form < FormOperands.size(); ++form) {
        const TFormOperands& operands = FormOperands[form];
        if (operands.Left == left && operands.Right == right && operands.ToB == toB &&
            operands.Then == Next)
            return static_cast<Form>(form);
    }
    return FormCount;
}

// The form merging the chain end `chain` with the accumulator's step AccB running `then`, or
// FormCount for none.
constexpr Form MergedForm(Form chain, Operation then) {
    if (chain >= FormCount || then == Next) return FormCount;
    const TFormOperands& end = FormOperands[chain];
    if (end.Then != Next || !end.ToB) return FormCount;
    for (std::size_t form = 0; form < FormOperands.size(); ++form) {
        const TFormOperands& operands = FormOperands[form];
        if (operands.Left == end.Left && operands.Right == end.Right && operands.ToB &&
            operands.Then == then)
            return static_cast<Form>(form);
    }
    return FormCount;
}

// Each merged form has its chain end, a step of its own that writes B, and no two forms
// share their operands and Then.
constexpr bool FormsAreWellMade() {
    for (std::size_t place = 0; place < FormOperands.size(); ++place) {
        const Form form = static_cast<Form>(place);
        const TFormOperands& operands = FormOperands[form];
        if (operands.Then == Next) {
            if (FormOf(operands.Left, operands.Right, operands.ToB) != form) return false;
        } else if (!operands.ToB ||
                   MergedForm(FormOf(operands.Left, operands.Right, true), operands.Then) != form) {
            return false;
        }
    }
    return true;
}
static_assert(FormsAreWellMade());

// --- The steps and where the plan keeps them --------------------------------------------

// Every field starts at zero, so that a step is built naming only the fields it reads.
struct TStep {
    uint16_t Code = 0; // wide enough for the steps that merge two operations
    uint8_t Kind = 0;  // the operator or function code, for the steps that keep it
    uint8_t Left = 0;  // the variables of the operands, by their place in VariableLetters
    uint8_t Right = 0;
    uint8_t Logarithm = 0; // PowerOfConstant's base's logarithm, by its place in Logarithms
    int32_t Exponent = 0;  // a whole constant exponent
    // For a sum with a constant: the biased exponents of the other operand within which
    // the exact sum has at most 64 significant bits (ExactArithmetic.h).
    int16_t LowestExponent = 0;
    int16_t HighestExponent = 0;
    double Value = 0.0; // the constant operand
    // Where the run's code for this step begins, filled in from Code once planned: a
    // jump with no table in between.
    const void* Target = nullptr;
};

struct TPlanBody {
    std::array<TStep, ProgramCapacity> Steps;
    int StepCount;
    // The natural logarithms, in extended precision, of the constant bases of powers whose
    // exponent is not constant, worked out once; a step names one by its place (Logarithm).
    // Powers past the last place run as the evaluator runs them.
    std::array<long double, 32> Logarithms;
    int LogarithmCount;
};
static_assert(std::tuple_size_v<decltype(TPlanBody::Logarithms)> <= 256,
              "TStep::Logarithm holds a place in Logarithms");
// A plan is copied as bytes, and zero bytes are an empty body.
static_assert(std::is_trivially_copyable_v<TPlanBody>);
static_assert(sizeof(TPlanBody) == TEvaluationPlan::BodyBytes &&
              alignof(TPlanBody) <= alignof(TEvaluationPlan));

// The body inside a plan's bytes, an object of implicit lifetime that they hold.
inline TPlanBody& BodyOf(TEvaluationPlan& plan) {
    return *std::launder(reinterpret_cast<TPlanBody*>(plan.Body.data()));
}
inline const TPlanBody& BodyOf(const TEvaluationPlan& plan) {
    return *std::launder(reinterpret_cast<const TPlanBody*>(plan.Body.data()));
}

// --- Reading a plan ---------------------------------------------------------------------

// The names the dump gives the forms, the operations and the other codes.
inline constexpr std::array<std::string_view, FormCount> FormNames = {
    {PLAN_FORM_LIST(PLAN_TEXT_OF)}};
inline constexpr std::array<std::string_view, OperationCount> OperationNames = {
    {PLAN_OPERATION_LIST(PLAN_TEXT_OF, ~)}};
inline constexpr std::array<std::string_view, CodeCount - BinaryCodeCount> OtherCodeNames = {
    {PLAN_OTHER_CODE_LIST(PLAN_TEXT_OF)}};

#undef PLAN_NAME_OF
#undef PLAN_TEXT_OF

// The plan's steps, one a line: the operation and the form of a binary step, or the name of
// any other, then what the step reads of its own fields (variables by their letters,
// constants in their shortest form that reads back the same double), the operator of a
// generic binary step and the function of a generic one. An unplanned program gives
// "unplanned".
std::string Dump(const TEvaluationPlan& plan);

} // namespace steps
