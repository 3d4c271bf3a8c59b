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

// Where a binary step finds its operands: the accumulator, a variable, the step's constant,
// the spill stack or B; and where it leaves its result. A right operand that is a chain of
// operations on leaves is worked out in B, so that the accumulator needs no spill (the forms
// ending in B write B, the others the accumulator).
enum Form : uint8_t {
    AccVar,
    AccConst,
    VarAcc,
    ConstAcc,
    PopAcc,
    VarVar,
    VarConst,
    ConstVar,
    AccB,
    VarVarB,
    VarConstB,
    ConstVarB,
    BVarB,
    BConstB,
    VarBB,
    ConstBB,
    // The last step of a chain in B merged with the accumulator's step that takes B: the
    // chain's operation on the chain's operands, then the accumulator's one on B, with no
    // dispatch in between. The step's fields are the chain's.
    VarVarBThenAdd,
    VarVarBThenSubtract,
    VarVarBThenMultiply,
    VarVarBThenDivide,
    VarConstBThenAdd,
    VarConstBThenSubtract,
    VarConstBThenMultiply,
    VarConstBThenDivide,
    BVarBThenAdd,
    BVarBThenSubtract,
    BVarBThenMultiply,
    BVarBThenDivide,
    BConstBThenAdd,
    BConstBThenSubtract,
    BConstBThenMultiply,
    BConstBThenDivide,
    FormCount
};

enum Operation : uint8_t {
    Add,
    Subtract,
    AddShort, // with a constant, checked only outside the range where the sum fits 64 bits
    SubtractShort,
    Multiply,
    MultiplyShort, // by a constant of at most 11 significant bits: no test needed
    Divide,
    DivideConstant, // by a constant divisor that passes the guard: the guard done once
    DivideShort,    // and one of at most 11 significant bits: no test but the range
    PowerSmall,     // a constant whole exponent 2 .. 4, unrolled
    PowerWhole,     // any other constant whole exponent
    Generic,        // the evaluator's own operation, with its messages
    OperationCount
};

// Step codes: a binary step is Form * OperationCount + Operation; the others follow.
constexpr uint16_t BinaryCode(Form form, Operation operation) {
    return static_cast<uint16_t>(int(form) * int(OperationCount) + int(operation));
}
constexpr Form FormOfCode(uint16_t code) {
    return static_cast<Form>(code / OperationCount);
}
constexpr Operation OperationOfCode(uint16_t code) {
    return static_cast<Operation>(code % OperationCount);
}

enum : uint16_t {
    LoadVariable = FormCount * int(OperationCount),
    LoadConstant,
    Push,
    Negate,
    Absolute,
    Square,
    UnaryGeneric,
    // Functions called straight, without the evaluator's dispatch; a result that is not
    // finite or an argument outside the guard goes through the evaluator's own operation.
    Sine,
    Cosine,
    Exponential,
    NaturalLogarithm,
    ArcTangent,
    SquareRoot,
    // A constant base (Value) to the power of the accumulator, with the base's logarithm
    // worked out when planning (Logarithms[Exponent]).
    PowerOfConstant,
    Finish, // ends every plan
    CodeCount
};

// --- The forms' operands ----------------------------------------------------------------

// Where one operand of a binary step comes from.
enum Source : uint8_t { FromAcc, FromVariable, FromConstant, FromStack, FromB };

struct TFormOperands {
    Source Left;
    Source Right;
    bool ToB; // the result goes to B
};

// The operands of each form before the merged ones, in the order of Form.
inline constexpr std::array<TFormOperands, VarVarBThenAdd> FormOperands = {{
    {FromAcc, FromVariable, false},      // AccVar
    {FromAcc, FromConstant, false},      // AccConst
    {FromVariable, FromAcc, false},      // VarAcc
    {FromConstant, FromAcc, false},      // ConstAcc
    {FromStack, FromAcc, false},         // PopAcc
    {FromVariable, FromVariable, false}, // VarVar
    {FromVariable, FromConstant, false}, // VarConst
    {FromConstant, FromVariable, false}, // ConstVar
    {FromAcc, FromB, false},             // AccB
    {FromVariable, FromVariable, true},  // VarVarB
    {FromVariable, FromConstant, true},  // VarConstB
    {FromConstant, FromVariable, true},  // ConstVarB
    {FromB, FromVariable, true},         // BVarB
    {FromB, FromConstant, true},         // BConstB
    {FromVariable, FromB, true},         // VarBB
    {FromConstant, FromB, true},         // ConstBB
}};

// The chain ends that merge with the accumulator's step on B, and the operations of that
// step they merge with: the merged forms run through them in this order, the operations
// fastest.
inline constexpr std::array<Form, 4> MergingChainEnds = {VarVarB, VarConstB, BVarB, BConstB};
inline constexpr std::array<Operation, 4> MergingOperations = {Add, Subtract, Multiply, Divide};
static_assert(VarVarBThenAdd + MergingChainEnds.size() * MergingOperations.size() == FormCount);

// The chain end a merged form starts with.
constexpr Form ChainEndOf(Form merged) {
    return MergingChainEnds[(merged - VarVarBThenAdd) / MergingOperations.size()];
}

// --- The steps and where the plan keeps them --------------------------------------------

struct TStep {
    uint16_t Code; // wide enough for the steps that merge two operations
    uint8_t Kind;  // the operator or function code, for the steps that keep it
    uint8_t Left;  // the variables of the operands, by their place in VariableLetters
    uint8_t Right;
    int32_t Exponent; // a whole constant exponent
    // For a sum with a constant: the biased exponents of the other operand within which
    // the exact sum has at most 64 significant bits (ExactArithmetic.h).
    int16_t LowestExponent;
    int16_t HighestExponent;
    double Value; // the constant operand
    // Where the run's code for this step begins, filled in from Code once planned: a
    // jump with no table in between.
    const void* Target;
};

struct TPlanBody {
    std::array<TStep, ProgramCapacity> Steps;
    int StepCount;
    // The natural logarithms, in extended precision, of the constant bases of powers whose
    // exponent is not constant, worked out once; a step names one by its place (Exponent).
    // Powers past the last place run as the evaluator runs them.
    std::array<long double, 32> Logarithms;
    int LogarithmCount;
};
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
    "AccVar",
    "AccConst",
    "VarAcc",
    "ConstAcc",
    "PopAcc",
    "VarVar",
    "VarConst",
    "ConstVar",
    "AccB",
    "VarVarB",
    "VarConstB",
    "ConstVarB",
    "BVarB",
    "BConstB",
    "VarBB",
    "ConstBB",
    "VarVarBThenAdd",
    "VarVarBThenSubtract",
    "VarVarBThenMultiply",
    "VarVarBThenDivide",
    "VarConstBThenAdd",
    "VarConstBThenSubtract",
    "VarConstBThenMultiply",
    "VarConstBThenDivide",
    "BVarBThenAdd",
    "BVarBThenSubtract",
    "BVarBThenMultiply",
    "BVarBThenDivide",
    "BConstBThenAdd",
    "BConstBThenSubtract",
    "BConstBThenMultiply",
    "BConstBThenDivide",
};
inline constexpr std::array<std::string_view, OperationCount> OperationNames = {
    "Add",    "Subtract",       "AddShort",    "SubtractShort", "Multiply",   "MultiplyShort",
    "Divide", "DivideConstant", "DivideShort", "PowerSmall",    "PowerWhole", "Generic",
};
inline constexpr std::array<std::string_view, CodeCount - LoadVariable> OtherCodeNames = {
    "LoadVariable",     "LoadConstant", "Push",       "Negate",          "Absolute",
    "Square",           "UnaryGeneric", "Sine",       "Cosine",          "Exponential",
    "NaturalLogarithm", "ArcTangent",   "SquareRoot", "PowerOfConstant", "Finish",
};

// The plan's steps, one a line: the operation and the form of a binary step, or the name of
// any other, then what the step reads of its own fields (variables by their letters,
// constants in their shortest form that reads back the same double), the operator of a
// generic binary step and the function of a generic one. An unplanned program gives
// "unplanned".
std::string Dump(const TEvaluationPlan& plan);

} // namespace steps
