// The evaluation plan: a postfix program turned once into a tree and lowered, pass by pass,
// to steps on an accumulator (their layout is in Plan.h). The steps run the operations in
// the program's own order, so the first fault or message is the program's first; plain
// arithmetic runs on SSE under the exact test of ExactArithmetic.h, everything else through
// the evaluator's own operations.
//
// The passes: BuildTree, FoldConstants, EmitTree (each binary node laid out by ShapeOf and
// its operation chosen by Specialise), MergeChainEnds, and in PlanProgram the link of each
// step to its code.
#include "formula/Plan.h"

#include "formula/ExactArithmetic.h"
#include "formula/Operations.h"
#include "platform/core/CorrectlyRounded.h"
#include "platform/core/RunTime.h"

#include <cmath>
#include <cstddef>

namespace {

using namespace steps;
using operations::DoubleThreshold;
using operations::VariableAt;
using operations::VariablePlace;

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

bool IsConstantLeaf(const Node& node) {
    return node.Kind == KindNumber;
}

class Planner {
  public:
    Planner(const TPostfixProgram& program, TPlanBody& body) : Program(program), Body(body) {}

    // Runs the passes. False for a program that is not one well-formed expression, or whose
    // steps do not fit the plan: it then runs as it is.
    bool Plan() {
        int root = 0;
        if (!BuildTree(root)) return false;
        FoldConstants(root);
        if (!EmitTree(root) || !Emit(TStep{.Code = Finish})) return false;
        MergeChainEnds();
        if (Count > ProgramCapacity) return false;
        for (int index = 0; index < Count; ++index)
            Body.Steps[static_cast<std::size_t>(index)] = Scratch[index];
        Body.StepCount = Count;
        return true;
    }

  private:
    // Pass 1: the postfix program as a tree, each node with the slots of its subtree, so that
    // pass 2 can run a subtree as a program of its own. A program that is not one
    // well-formed expression gives false.
    bool BuildTree(int& root) {
        int stack[ProgramCapacity];
        int size = 0;
        for (int slot = 0; slot < ProgramCapacity && Program[slot].Kind != KindEnd; ++slot) {
            const unsigned char kind = Program[slot].Kind;
            Node node{kind, Program[slot].Value, -1, -1, slot, slot, true};
            if (VariablePlace(kind) >= 0) {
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
            Nodes[NodeCount] = node;
            stack[size++] = NodeCount++;
        }
        if (size != 1) return false;
        root = stack[0];
        return true;
    }

    // Pass 2: each constant subtree becomes a constant leaf, worked out once by the evaluator
    // itself, so its bits are the evaluator's. One that faults or gives a message stays in
    // the plan, so that it does so at its place in the order.
    void FoldConstants(int index) {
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
        FoldConstants(node.Left);
        if (node.Right >= 0) FoldConstants(node.Right);
    }

    // A power of a constant base that passes the power's guard, with an exponent that is
    // not constant, while the plan has room for the base's logarithm.
    bool IsPowerOfConstantBase(const Node& node) const {
        if (node.Kind != '^' || Body.LogarithmCount == int(Body.Logarithms.size())) return false;
        const Node& base = Nodes[node.Left];
        return IsConstantLeaf(base) && !IsConstantLeaf(Nodes[node.Right]) &&
               !(base.Value < DoubleThreshold) && std::isfinite(base.Value);
    }

    // A chain of binary operations on leaves, each with a leaf operand and ending in two
    // leaves that are not both constants: what B can work out without a spill.
    bool IsChain(int index) const {
        const Node& node = Nodes[index];
        if (IsLeaf(node) || node.Right < 0 || IsPowerOfConstantBase(node)) return false;
        const Node& left = Nodes[node.Left];
        const Node& right = Nodes[node.Right];
        if (IsLeaf(left) && IsLeaf(right)) return !(IsConstantLeaf(left) && IsConstantLeaf(right));
        return (IsLeaf(left) && IsChain(node.Right)) || (IsLeaf(right) && IsChain(node.Left));
    }

    // Where a binary node's operands come from, decided before its operands' steps are
    // written (IsChain reads how many logarithms those have taken so far).
    enum class Shape {
        Leaves,        // both read by the step itself: variables, or one constant
        LeftComputed,  // the left one worked out first, the right a leaf
        RightComputed, // the right one worked out first, the left a leaf
        RightInB,      // the left in the accumulator, then the right, a chain, in B
        Spilled        // the left pushed while the right is worked out in the accumulator
    };

    Shape ShapeOf(const Node& node, bool toB) const {
        const Node& left = Nodes[node.Left];
        const Node& right = Nodes[node.Right];
        // Two constants are a part that faulted when folded: the left one is loaded.
        if (IsLeaf(left) && IsLeaf(right) && !(IsConstantLeaf(left) && IsConstantLeaf(right)))
            return Shape::Leaves;
        if (IsLeaf(right)) return Shape::LeftComputed;
        if (IsLeaf(left)) return Shape::RightComputed;
        if (!toB && IsChain(node.Right)) return Shape::RightInB;
        return Shape::Spilled;
    }

    // The operation a binary step runs, with the fields of its step that the operation reads.
    struct TChoice {
        Operation Chosen;
        int32_t Exponent = 0; // a power's constant whole exponent
        int16_t LowestExponent = 0;
        int16_t HighestExponent = 0;
    };

    // The operation a binary step runs, given where it reads its operands. The specialised
    // ones need their constant operand fixed when planning: a constant leaf that the step
    // reads as its own Value, with no constant on the other side (two constants are a part
    // that faulted when folded, left to the general operations). Each is exact by its proof
    // in ExactArithmetic.h, or, for the guard of a quotient by a constant, because the
    // guard's outcome is the same at every evaluation. Everything else takes the general
    // operation of its operator.
    TChoice Specialise(const Node& node, Source leftSource, Source rightSource) const {
        const Node& left = Nodes[node.Left];
        const Node& right = Nodes[node.Right];
        const bool constantLeft = leftSource == FromConstant && !IsConstantLeaf(right);
        const bool constantRight = rightSource == FromConstant && !IsConstantLeaf(left);
        switch (node.Kind) {
        case '+':
        case '-': {
            // A constant on one side and a value on the other: the value's exponent decides.
            int lowest = 0, highest = 0;
            if ((constantLeft || constantRight) &&
                exact::SumWithConstantRange(constantLeft ? left.Value : right.Value, lowest,
                                            highest))
                return {.Chosen = node.Kind == '+' ? AddShort : SubtractShort,
                        .LowestExponent = static_cast<int16_t>(lowest),
                        .HighestExponent = static_cast<int16_t>(highest)};
            return {.Chosen = node.Kind == '+' ? Add : Subtract};
        }
        case '*':
            if (constantRight && exact::HasShortSignificand(right.Value))
                return {.Chosen = MultiplyShort};
            if (constantLeft && exact::HasShortSignificand(left.Value))
                return {.Chosen = MultiplyShort};
            return {.Chosen = Multiply};
        case '/':
            if (constantRight && !(std::fabs(right.Value) < DoubleThreshold))
                return {.Chosen =
                            exact::HasShortSignificand(right.Value) ? DivideShort : DivideConstant};
            return {.Chosen = Divide};
        default: // '^'
            if (constantRight && right.Value >= -2147483648.0 && right.Value <= 2147483647.0 &&
                static_cast<double>(static_cast<int32_t>(right.Value)) == right.Value) {
                const auto exponent = static_cast<int32_t>(right.Value);
                return {.Chosen = exponent >= 2 && exponent <= 4 ? PowerSmall : PowerWhole,
                        .Exponent = exponent};
            }
            return {.Chosen = Generic};
        }
    }

    // Where a binary step reads one operand, with what it keeps of a leaf that it reads
    // itself: a variable's place or a constant.
    struct TOperand {
        Source From;
        uint8_t Variable = 0;
        double Value = 0.0;
    };

    static TOperand TakeLeaf(const Node& leaf) {
        if (IsConstantLeaf(leaf)) return {.From = FromConstant, .Value = leaf.Value};
        return {.From = FromVariable, .Variable = static_cast<uint8_t>(VariablePlace(leaf.Kind))};
    }

    // Pass 3: the steps that leave the node's value in the accumulator, whose old value the
    // caller has pushed if it still needs it, or for a chain (toB) in B, leaving the
    // accumulator alone. Operands' steps come before their operation's, the left ones first:
    // the program's own order of operations, so that the first fault or message is the
    // program's. Exact: each step runs its operator on the very operands the evaluator
    // would, and its operation is the general one or one that Specialise shows exact.
    bool EmitTree(int index, bool toB = false) {
        const Node& node = Nodes[index];
        if (IsLeaf(node)) {
            if (IsConstantLeaf(node))
                return Emit(TStep{.Code = LoadConstant, .Kind = node.Kind, .Value = node.Value});
            return Emit(TStep{.Code = LoadVariable,
                              .Kind = node.Kind,
                              .Left = static_cast<uint8_t>(VariablePlace(node.Kind))});
        }
        if (node.Right < 0) {
            if (!EmitTree(node.Left)) return false;
            return Emit(TStep{.Code = UnaryCode(node.Kind), .Kind = node.Kind});
        }
        const Node& left = Nodes[node.Left];
        const Node& right = Nodes[node.Right];
        if (!toB && IsPowerOfConstantBase(node)) { // never a chain, so never into B
            if (!EmitTree(node.Right)) return false;
            const auto place = static_cast<std::size_t>(Body.LogarithmCount++);
            Body.Logarithms[place] = correctly_rounded::Log(left.Value);
            return Emit(TStep{.Code = PowerOfConstant,
                              .Kind = node.Kind,
                              .Logarithm = static_cast<uint8_t>(place),
                              .Value = left.Value});
        }
        // The register this step's own computed operand is in.
        const Source computed = toB ? FromB : FromAcc;
        TOperand leftOperand{.From = computed}, rightOperand{.From = computed};
        switch (ShapeOf(node, toB)) {
        case Shape::Leaves:
            leftOperand = TakeLeaf(left);
            rightOperand = TakeLeaf(right);
            break;
        case Shape::LeftComputed:
            if (!EmitTree(node.Left, toB)) return false;
            rightOperand = TakeLeaf(right);
            break;
        case Shape::RightComputed:
            if (!EmitTree(node.Right, toB)) return false;
            leftOperand = TakeLeaf(left);
            break;
        case Shape::RightInB:
            if (!EmitTree(node.Left) || !EmitTree(node.Right, true)) return false;
            leftOperand.From = FromAcc;
            rightOperand.From = FromB;
            break;
        case Shape::Spilled:
            if (!EmitTree(node.Left) || !Emit(TStep{.Code = Push}) || !EmitTree(node.Right))
                return false;
            leftOperand.From = FromStack;
            rightOperand.From = FromAcc;
            break;
        }
        const Form form = FormOf(leftOperand.From, rightOperand.From, toB);
        if (form == FormCount) return false; // IsChain rules this out
        const TChoice choice = Specialise(node, leftOperand.From, rightOperand.From);
        // At most one operand is the step's constant (ShapeOf).
        const double value =
            rightOperand.From == FromConstant ? rightOperand.Value : leftOperand.Value;
        return Emit(TStep{.Code = BinaryCode(form, choice.Chosen),
                          .Kind = node.Kind,
                          .Left = leftOperand.Variable,
                          .Right = rightOperand.Variable,
                          .Exponent = choice.Exponent,
                          .LowestExponent = choice.LowestExponent,
                          .HighestExponent = choice.HighestExponent,
                          .Value = value});
    }

    // Pass 4: a chain's last step and the accumulator's step on B right after it become one
    // step, a dispatch fewer. Exact: the merged step runs the same two operations on the
    // same operands in the same order, the accumulator's on the B the chain's just wrote.
    void MergeChainEnds() {
        int kept = 0;
        for (int index = 0; index < Count; ++index) {
            const TStep& step = Scratch[index];
            if (kept > 0 && IsBinaryCode(step.Code) && FormOfCode(step.Code) == AccB) {
                TStep& chainEnd = Scratch[kept - 1];
                const Form merged =
                    IsBinaryCode(chainEnd.Code)
                        ? MergedForm(FormOfCode(chainEnd.Code), OperationOfCode(step.Code))
                        : FormCount;
                if (merged != FormCount) {
                    chainEnd.Code = BinaryCode(merged, OperationOfCode(chainEnd.Code));
                    continue;
                }
            }
            Scratch[kept++] = step;
        }
        Count = kept;
    }

    // Room for the steps before pass 4 takes some out: at most a load or an operation a
    // token, a push a binary operator, and the end.
    bool Emit(TStep step) {
        if (Count == ScratchCapacity) return false;
        Scratch[Count++] = step;
        return true;
    }

    static constexpr int ScratchCapacity = 2 * ProgramCapacity;

    const TPostfixProgram& Program;
    TPlanBody& Body;
    Node Nodes[ProgramCapacity];
    int NodeCount = 0;
    TStep Scratch[ScratchCapacity];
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
#include "formula/PlanRun.inc"

#define PLAN_RUN_NAME RunWithoutFma
#define PLAN_RUN_FMA false
#define PLAN_RUN_TARGET
#include "formula/PlanRun.inc"

} // namespace

TEvaluationPlan PlanProgram(const TPostfixProgram& program, bool allowFma) {
    TEvaluationPlan plan;
    plan.Program = program;
    plan.UseFma = allowFma && exact::MachineHasFma();
    TPlanBody& body = BodyOf(plan);
    plan.Planned = Planner(program, body).Plan();
    if (!plan.Planned) {
        body.StepCount = 0;
        return plan;
    }
    // The last pass: each step learns where its code begins in the run that will take it.
    const void* const* labels = nullptr;
    std::string unused;
    if (plan.UseFma)
        RunWithFma(TFormulaVariables{}, plan, unused, &labels);
    else
        RunWithoutFma(TFormulaVariables{}, plan, unused, &labels);
    for (int index = 0; index < body.StepCount; ++index) {
        TStep& step = body.Steps[static_cast<std::size_t>(index)];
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
