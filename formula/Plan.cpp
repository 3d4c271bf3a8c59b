// The evaluation plan: a postfix program turned once into a tree, its constant subtrees
// worked out by EvaluateProgram itself, and the rest written as steps on an accumulator.
// The steps run the operations in the program's own order, so the first fault or message
// is the program's first; plain arithmetic runs on SSE under the exact test of
// ExactArithmetic.h, everything else through the evaluator's own operations.
#include "ExactArithmetic.h"
#include "Formula.h"
#include "Operations.h"
#include "RunTime.h"

#include <cmath>
#include <cstddef>

namespace {

using operations::DoubleThreshold;
using operations::VariableAt;
using TStep = TEvaluationPlan::TStep;

// Where a binary step finds its operands: the accumulator, a variable, the step's
// constant, the spill stack or the second register B; and where it leaves its result. A
// right operand that is a chain of operations on leaves is worked out in B, so that the
// accumulator needs no spill (the forms ending in B write B, the others the accumulator).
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
    Finish // ends every plan
};

// The step of a function with a code of its own, or UnaryGeneric.
uint16_t UnaryCode(unsigned char kind) {
    switch (kind) {
    case CodeNeg:
        return Negate;
    case CodeAbs:
        return Absolute;
    case CodeSqr:
        return Square;
    case CodeSin:
        return Sine;
    case CodeCos:
        return Cosine;
    case CodeExp:
        return Exponential;
    case CodeLn:
        return NaturalLogarithm;
    case CodeArcTan:
        return ArcTangent;
    case CodeSqrt:
        return SquareRoot;
    default:
        return UnaryGeneric;
    }
}

// The merged form of a chain's last step whose form is `chain`, followed by the
// accumulator's step AccB with `then`; FormCount where there is none.
Form MergedForm(Form chain, Operation then) {
    int first = 0;
    switch (chain) {
    case VarVarB:
        first = VarVarBThenAdd;
        break;
    case VarConstB:
        first = VarConstBThenAdd;
        break;
    case BVarB:
        first = BVarBThenAdd;
        break;
    case BConstB:
        first = BConstBThenAdd;
        break;
    default:
        return FormCount;
    }
    switch (then) {
    case Add:
        return static_cast<Form>(first);
    case Subtract:
        return static_cast<Form>(first + 1);
    case Multiply:
        return static_cast<Form>(first + 2);
    case Divide:
        return static_cast<Form>(first + 3);
    default:
        return FormCount; // the others read the step's own fields
    }
}

bool IsVariable(unsigned char kind) {
    return operations::VariablePlace(kind) >= 0;
}

uint8_t VariableIndex(unsigned char kind) {
    return static_cast<uint8_t>(operations::VariablePlace(kind));
}

// --- The tree ---------------------------------------------------------------------------

struct Node {
    unsigned char Kind;
    double Value;
    int Left = -1; // the only operand of a function
    int Right = -1;
    int First = 0; // the subtree's first slot in the program
    int Last = 0;  // its last slot, the node's own
    bool Constant; // reads no variable
};

bool IsLeaf(const Node& node) {
    return node.Left < 0;
}

class Planner {
  public:
    Planner(const TPostfixProgram& program, TEvaluationPlan& plan) : Program(program), Plan(plan) {}

    // False for a program that is not one well-formed expression: it runs as it is.
    bool Build() {
        int stack[ProgramCapacity];
        int size = 0;
        for (int slot = 0; slot < ProgramCapacity && Program[slot].Kind != KindEnd; ++slot) {
            const unsigned char kind = Program[slot].Kind;
            Node node{kind, Program[slot].Value, -1, -1, slot, slot, true};
            if (IsVariable(kind)) {
                node.Constant = false;
            } else if (IsBinaryOperator(kind)) {
                if (size < 2) return false;
                node.Right = stack[--size];
                node.Left = stack[--size];
            } else if (kind >= CodeNeg && kind <= CodeFa) {
                if (size < 1) return false;
                node.Left = stack[--size];
            } else if (kind != KindNumber) {
                return false;
            }
            if (node.Left >= 0) {
                node.First = Nodes[node.Left].First;
                node.Constant =
                    Nodes[node.Left].Constant && (node.Right < 0 || Nodes[node.Right].Constant);
            }
            Nodes[Count] = node;
            stack[size++] = Count++;
        }
        if (size != 1) return false;
        Fold(stack[0]);
        return Generate(stack[0]) && Emit(TStep{Finish, 0, 0, 0, 0, 0, 0, 0.0, nullptr});
    }

  private:
    // Works a constant subtree out once, by the evaluator itself; one that faults or gives
    // a message stays in the plan, so that it does so at its place in the order.
    void Fold(int index) {
        Node& node = Nodes[index];
        if (IsLeaf(node)) return;
        if (node.Constant) {
            TPostfixProgram part;
            part.fill({KindEnd, 0.0});
            for (int slot = node.First; slot <= node.Last; ++slot)
                part[static_cast<std::size_t>(slot - node.First)] = Program[slot];
            std::string errorText;
            try {
                const double value = EvaluateProgram(TFormulaVariables{}, part, errorText);
                if (errorText.empty()) {
                    node = Node{KindNumber, value, -1, -1, node.First, node.Last, true};
                    return;
                }
            } catch (const EMathError&) {
            }
        }
        Fold(node.Left);
        if (node.Right >= 0) Fold(node.Right);
    }

    bool Emit(TStep step) {
        if (Plan.StepCount == ProgramCapacity) return false;
        Plan.Steps[static_cast<std::size_t>(Plan.StepCount++)] = step;
        return true;
    }

    // The operation a binary node runs as, given its right operand.
    Operation OperationOf(const Node& node, TStep& step) const {
        const Node& left = Nodes[node.Left];
        const Node& right = Nodes[node.Right];
        auto isConstant = [](const Node& n) { return n.Kind == KindNumber; };
        int lowest = 0, highest = 0;
        switch (node.Kind) {
        case '+':
        case '-':
            // A constant on one side and a value on the other: the value's exponent decides.
            if (isConstant(left) != isConstant(right) &&
                exact::SumWithConstantRange(isConstant(left) ? left.Value : right.Value, lowest,
                                            highest)) {
                step.LowestExponent = static_cast<int16_t>(lowest);
                step.HighestExponent = static_cast<int16_t>(highest);
                return node.Kind == '+' ? AddShort : SubtractShort;
            }
            return node.Kind == '+' ? Add : Subtract;
        case '*':
            if (isConstant(right) && !isConstant(left) && exact::HasShortSignificand(right.Value))
                return MultiplyShort;
            if (isConstant(left) && !isConstant(right) && exact::HasShortSignificand(left.Value))
                return MultiplyShort;
            return Multiply;
        case '/':
            if (isConstant(right) && !isConstant(left) &&
                !(std::fabs(right.Value) < DoubleThreshold)) {
                return exact::HasShortSignificand(right.Value) ? DivideShort : DivideConstant;
            }
            return Divide;
        default: // '^'
            if (isConstant(right) && !isConstant(left) && right.Value >= -2147483648.0 &&
                right.Value <= 2147483647.0 &&
                static_cast<double>(static_cast<int32_t>(right.Value)) == right.Value) {
                step.Exponent = static_cast<int32_t>(right.Value);
                return step.Exponent >= 2 && step.Exponent <= 4 ? PowerSmall : PowerWhole;
            }
            return Generic;
        }
    }

    // A power of a constant base that passes the power's guard, with an exponent that is
    // not constant, while the plan has room for the base's logarithm.
    bool IsPowerOfConstantBase(const Node& node) const {
        if (node.Kind != '^' || Plan.LogarithmCount == int(Plan.Logarithms.size())) return false;
        const Node& base = Nodes[node.Left];
        return base.Kind == KindNumber && Nodes[node.Right].Kind != KindNumber &&
               !(base.Value < DoubleThreshold) && std::isfinite(base.Value);
    }

    // A chain of binary operations on leaves, each with a leaf operand and ending in two
    // leaves that are not both constants: what B can work out without a spill.
    bool IsChain(int index) const {
        const Node& node = Nodes[index];
        if (IsLeaf(node) || node.Right < 0 || IsPowerOfConstantBase(node)) return false;
        const Node& left = Nodes[node.Left];
        const Node& right = Nodes[node.Right];
        if (IsLeaf(left) && IsLeaf(right))
            return !(left.Kind == KindNumber && right.Kind == KindNumber);
        return (IsLeaf(left) && IsChain(node.Right)) || (IsLeaf(right) && IsChain(node.Left));
    }

    // Where an operand comes from.
    enum Source { FromAcc, FromVariable, FromConstant, FromStack, FromB };

    static Source LeafSource(const Node& leaf) {
        return leaf.Kind == KindNumber ? FromConstant : FromVariable;
    }

    // The form of a binary step from its operands' sources, or FormCount for none.
    static Form FormOf(Source left, Source right, bool toB) {
        struct Row {
            Source Left, Right;
            bool ToB;
            Form Result;
        };
        static constexpr Row Rows[] = {
            {FromAcc, FromVariable, false, AccVar},
            {FromAcc, FromConstant, false, AccConst},
            {FromVariable, FromAcc, false, VarAcc},
            {FromConstant, FromAcc, false, ConstAcc},
            {FromStack, FromAcc, false, PopAcc},
            {FromVariable, FromVariable, false, VarVar},
            {FromVariable, FromConstant, false, VarConst},
            {FromConstant, FromVariable, false, ConstVar},
            {FromAcc, FromB, false, AccB},
            {FromVariable, FromVariable, true, VarVarB},
            {FromVariable, FromConstant, true, VarConstB},
            {FromConstant, FromVariable, true, ConstVarB},
            {FromB, FromVariable, true, BVarB},
            {FromB, FromConstant, true, BConstB},
            {FromVariable, FromB, true, VarBB},
            {FromConstant, FromB, true, ConstBB},
        };
        for (const Row& row : Rows)
            if (row.Left == left && row.Right == right && row.ToB == toB) return row.Result;
        return FormCount;
    }

    // Writes the steps that leave the node's value in the accumulator, whose old value the
    // caller has pushed if it still needs it, or for a chain (toB) in B, leaving the
    // accumulator alone.
    bool Generate(int index, bool toB = false) {
        const Node& node = Nodes[index];
        TStep step{};
        step.Kind = node.Kind;
        if (IsLeaf(node)) {
            if (node.Kind == KindNumber) {
                step.Code = LoadConstant;
                step.Value = node.Value;
            } else {
                step.Code = LoadVariable;
                step.Left = VariableIndex(node.Kind);
            }
            return Emit(step);
        }
        if (node.Right < 0) {
            if (!Generate(node.Left)) return false;
            step.Code = UnaryCode(node.Kind);
            return Emit(step);
        }
        const Node& left = Nodes[node.Left];
        const Node& right = Nodes[node.Right];
        if (!toB && IsPowerOfConstantBase(node)) { // never a chain, so never into B
            if (!Generate(node.Right)) return false;
            const auto place = static_cast<std::size_t>(Plan.LogarithmCount++);
            Plan.Logarithms[place] = logl(left.Value);
            step.Code = PowerOfConstant;
            step.Value = left.Value;
            step.Exponent = static_cast<int32_t>(place);
            return Emit(step);
        }
        const Operation operation = OperationOf(node, step);
        // The register this step's own computed operand is in.
        const Source computed = toB ? FromB : FromAcc;
        Source leftSource, rightSource;
        auto takeLeaf = [&](const Node& leaf, uint8_t& variable) {
            if (leaf.Kind == KindNumber)
                step.Value = leaf.Value;
            else
                variable = VariableIndex(leaf.Kind);
            return LeafSource(leaf);
        };
        if (IsLeaf(left) && IsLeaf(right) &&
            !(left.Kind == KindNumber && right.Kind == KindNumber)) {
            leftSource = takeLeaf(left, step.Left);
            rightSource = takeLeaf(right, step.Right);
        } else if (IsLeaf(right)) {
            if (!Generate(node.Left, toB)) return false;
            leftSource = computed;
            rightSource = takeLeaf(right, step.Right);
        } else if (IsLeaf(left)) {
            if (!Generate(node.Right, toB)) return false;
            leftSource = takeLeaf(left, step.Left);
            rightSource = computed;
        } else if (!toB && IsChain(node.Right)) {
            if (!Generate(node.Left) || !Generate(node.Right, true)) return false;
            leftSource = FromAcc;
            rightSource = FromB;
        } else {
            if (!Generate(node.Left) || !Emit(TStep{Push, 0, 0, 0, 0, 0, 0, 0.0, nullptr}) ||
                !Generate(node.Right))
                return false;
            leftSource = FromStack;
            rightSource = FromAcc;
        }
        const Form form = FormOf(leftSource, rightSource, toB);
        if (form == FormCount) return false; // IsChain rules this out
        // The constant-only operations were chosen for a constant right operand, or for
        // multiplication and sums a constant on either side; any other shape runs the
        // general one.
        Operation chosen = operation;
        const bool oneConstant = (leftSource == FromConstant) != (rightSource == FromConstant);
        const bool constantRight = rightSource == FromConstant && leftSource != FromConstant;
        if (operation == MultiplyShort && !oneConstant) chosen = Multiply;
        if (operation == AddShort && !oneConstant) chosen = Add;
        if (operation == SubtractShort && !oneConstant) chosen = Subtract;
        const bool byConstant = operation == DivideConstant || operation == DivideShort;
        if ((byConstant || operation == PowerSmall || operation == PowerWhole) && !constantRight)
            chosen = byConstant ? Divide : Generic;
        if (form == AccB) { // the chain's last step is the one just written
            TStep& last = Plan.Steps[static_cast<std::size_t>(Plan.StepCount - 1)];
            const Form merged = MergedForm(static_cast<Form>(last.Code / OperationCount), chosen);
            if (merged != FormCount) {
                last.Code = BinaryCode(merged, static_cast<Operation>(last.Code % OperationCount));
                return true;
            }
        }
        step.Code = BinaryCode(form, chosen);
        return Emit(step);
    }

    const TPostfixProgram& Program;
    TEvaluationPlan& Plan;
    Node Nodes[ProgramCapacity];
    int Count = 0;
};

// --- Running the steps ------------------------------------------------------------------

// The x87 path of one operation: its exact value and its faults.
[[gnu::noinline]] double SlowBinary(unsigned char kind, double x, double y) {
    operations::ApplyBinary(kind, x, y);
    return x;
}

[[gnu::noinline]] double SlowSquare(double x) {
    operations::ApplyUnary(CodeSqr, x);
    return x;
}

template <bool Fma> [[gnu::always_inline]] inline double SumOf(double x, double y) {
    const double r = x + y;
    if (exact::SumIsExact<Fma>(x, y, r)) [[likely]]
        return r;
    return SlowBinary('+', x, y);
}

template <bool Fma> [[gnu::always_inline]] inline double DifferenceOf(double x, double y) {
    const double r = x - y;
    if (exact::SumIsExact<Fma>(x, -y, r)) [[likely]]
        return r;
    return SlowBinary('-', x, y);
}

// Lowest <= exponent <= Highest as one unsigned comparison (Lowest <= Highest).
[[gnu::always_inline]] inline bool InShortRange(double value, const TStep& step) {
    return static_cast<unsigned>(exact::BiasedExponent(value) - step.LowestExponent) <=
           static_cast<unsigned>(step.HighestExponent - step.LowestExponent);
}

// A sum with a constant, with the operand that is not the constant: inside the step's range
// the sum fits 64 bits and SSE's result is the x87's.
template <bool Fma>
[[gnu::always_inline]] inline double ShortSumOf(double x, double y, double value,
                                                const TStep& step) {
    const double r = x + y;
    if (InShortRange(value, step)) [[likely]]
        return r;
    return SumOf<Fma>(x, y);
}

template <bool Fma>
[[gnu::always_inline]] inline double ShortDifferenceOf(double x, double y, double value,
                                                       const TStep& step) {
    const double r = x - y;
    if (InShortRange(value, step)) [[likely]]
        return r;
    return DifferenceOf<Fma>(x, y);
}

template <bool Fma> [[gnu::always_inline]] inline double ProductOf(double x, double y) {
    const double r = x * y;
    if (exact::ProductIsExact<Fma, !Fma>(x, y, r)) [[likely]]
        return r;
    return SlowBinary('*', x, y);
}

[[gnu::always_inline]] inline double ShortProductOf(double x, double y) {
    const double r = x * y;
    if (std::isfinite(r)) [[likely]]
        return r;
    return SlowBinary('*', x, y);
}

// A quotient by a constant of at most 11 significant bits: SSE's result is the x87's
// wherever it is normal (ExactArithmetic.h).
[[gnu::always_inline]] inline double ShortQuotientOf(double x, double y) {
    const double r = x / y;
    if (exact::ShortQuotientIsExact(x, r)) [[likely]]
        return r;
    return SlowBinary('/', x, y);
}

template <bool Fma> [[gnu::always_inline]] inline double QuotientOf(double x, double y) {
    const double r = x / y;
    if (exact::QuotientIsExact<Fma>(x, y, r)) [[likely]]
        return r;
    return SlowBinary('/', x, y);
}

// x^n for n = 2 .. 4 as IntPower's loop runs it (1.0 * x is x); any doubt hands the whole
// power to IntPower.
// Unrolled: a loop's counting costs more than the square itself.
template <bool Fma> [[gnu::always_inline]] inline double SmallPowerOf(double x, int32_t n) {
    const double square = x * x;
    if (!exact::ProductIsExact<Fma>(x, x, square)) [[unlikely]]
        return operations::IntPowerWith(Fma, x, n);
    if (n == 2) return square;
    const double cube = square * x;
    if (!exact::ProductIsExact<Fma>(square, x, cube)) [[unlikely]]
        return operations::IntPowerWith(Fma, x, n);
    if (n == 3) return cube;
    const double fourth = cube * x;
    if (!exact::ProductIsExact<Fma>(cube, x, fourth)) [[unlikely]]
        return operations::IntPowerWith(Fma, x, n);
    return fourth;
}

#define PLAN_RUN_NAME RunWithFma
#define PLAN_RUN_FMA true
#define PLAN_RUN_TARGET [[gnu::target("fma")]]
#include "PlanRun.inc"

#define PLAN_RUN_NAME RunWithoutFma
#define PLAN_RUN_FMA false
#define PLAN_RUN_TARGET
#include "PlanRun.inc"

} // namespace

TEvaluationPlan PlanProgram(const TPostfixProgram& program, bool allowFma) {
    TEvaluationPlan plan;
    plan.Program = program;
    plan.UseFma = allowFma && exact::MachineHasFma();
    Planner planner(program, plan);
    plan.Planned = planner.Build();
    if (!plan.Planned) {
        plan.StepCount = 0;
        return plan;
    }
    const void* const* labels = nullptr;
    std::string unused;
    if (plan.UseFma)
        RunWithFma(TFormulaVariables{}, plan, unused, &labels);
    else
        RunWithoutFma(TFormulaVariables{}, plan, unused, &labels);
    for (int index = 0; index < plan.StepCount; ++index) {
        TStep& step = plan.Steps[static_cast<std::size_t>(index)];
        step.Target = labels[step.Code];
    }
    return plan;
}

double EvaluatePlan(const TFormulaVariables& variables, const TEvaluationPlan& plan,
                    std::string& errorText) {
    if (!plan.Planned) return EvaluateProgram(variables, plan.Program, errorText);
    // A formula that failed to compile has no program to run; its text goes on unchanged.
    if (IsSentinelText(errorText)) return 0.0;
    errorText.clear();
    return plan.UseFma ? RunWithFma(variables, plan, errorText)
                       : RunWithoutFma(variables, plan, errorText);
}
