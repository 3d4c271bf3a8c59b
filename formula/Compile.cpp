// The compiler: reads the code string token by token and reorders it into a postfix
// program with an operator stack (the shunting-yard method).
#include "formula/Formula.h"
#include "formula/Operations.h"
#include "platform/core/RunTime.h"

#include <climits>
#include <cstddef>

namespace {

// The operator stack never needs more: an entry beyond it is reported, not written.
constexpr int MaxStackEntries = 255;

char At(const std::string& text, std::size_t index) {
    return index < text.size() ? text[index] : '\0';
}

// One past the number text that starts at `first`: digits and points, and an 'E' with an
// optional sign right after it. The end of the string stops the run.
std::size_t NumberTextEnd(const std::string& code, std::size_t first) {
    std::size_t index = first;
    for (;;) {
        ++index;
        if (At(code, index) == 'E') ++index;
        if ((At(code, index) == '+' || At(code, index) == '-') && At(code, index - 1) == 'E')
            ++index;
        char c = At(code, index);
        if (!IsDigit(c) && c != '.') return index;
    }
}

// The program being written and the operator stack, each refusing to grow past its limit.
// Stack entries always carry the value 0.0, so only their kinds are kept.
class PostfixWriter {
  public:
    explicit PostfixWriter(TPostfixProgram& program) : Program(program) {}

    bool Append(unsigned char kind, double value) {
        if (Count == MaxProgramTokens) return false;
        Program[static_cast<std::size_t>(Count++)] = {kind, value};
        return true;
    }

    bool Push(unsigned char kind) {
        if (StackSize == MaxStackEntries) return false;
        Stack[static_cast<std::size_t>(StackSize++)] = kind;
        return true;
    }

    // Pops onto the program while the top is not '(' and is in the set `pops` describes.
    template <class Predicate> bool PopWhile(Predicate pops) {
        while (StackSize > 0 && Top() != '(' && pops(Top()))
            if (!Append(Stack[static_cast<std::size_t>(--StackSize)], 0.0)) return false;
        return true;
    }

    bool StackEmpty() const { return StackSize == 0; }
    void Drop() { --StackSize; }

  private:
    unsigned char Top() const { return Stack[static_cast<std::size_t>(StackSize - 1)]; }

    TPostfixProgram& Program;
    int Count = 0;
    std::array<unsigned char, MaxStackEntries> Stack{};
    int StackSize = 0;
};

// The popping sets of the precedence table: functions bind tightest, then '^' (from the
// left), then '*' and '/', then the unary minus, then '+' and '-'.
bool PoppedByAdditive(unsigned char top) {
    return IsBinaryOperator(top) || top == CodeNeg || IsFunctionCode(top);
}
bool PoppedByMultiplicative(unsigned char top) {
    return top == '*' || top == '/' || top == '^' || IsFunctionCode(top);
}
bool PoppedByPower(unsigned char top) {
    return top == '^' || IsFunctionCode(top);
}
bool PoppedByNegation(unsigned char top) {
    return IsBinaryOperator(top) || IsFunctionCode(top);
}
bool PoppedByClosing(unsigned char) {
    return true;
}

// Acts on one token that is not a number; false when the formula is not well formed or
// does not fit the program or the stack.
bool CompileSymbol(PostfixWriter& writer, unsigned char kind) {
    switch (kind) {
    case 'P':
        return writer.Append(KindNumber, operations::Pi);
    case '(':
        return writer.Push('(');
    case ')':
        if (!writer.PopWhile(PoppedByClosing) || writer.StackEmpty()) return false;
        writer.Drop();
        return true;
    case '+':
    case '-':
        return writer.PopWhile(PoppedByAdditive) && writer.Push(kind);
    case '*':
    case '/':
        return writer.PopWhile(PoppedByMultiplicative) && writer.Push(kind);
    case '^':
        return writer.PopWhile(PoppedByPower) && writer.Push(kind);
    case CodeNeg:
        return writer.PopWhile(PoppedByNegation) && writer.Push(kind);
    default:
        if (operations::VariablePlace(kind) >= 0) return writer.Append(kind, 0.0);
        if (IsFunctionCode(kind)) return writer.PopWhile(IsFunctionCode) && writer.Push(kind);
        return false; // no other byte occurs in a code string
    }
}

} // namespace

bool ScanToken(const std::string& code, int position, unsigned char& kind, double& value,
               int& length) {
    if (position < 1 || static_cast<std::size_t>(position) > code.size()) return false;
    const std::size_t first = static_cast<std::size_t>(position - 1);
    const char c = code[first];
    if (!IsDigit(c) && c != '.') {
        kind = static_cast<unsigned char>(c);
        return true;
    }
    const std::size_t end = NumberTextEnd(code, first);
    length = static_cast<int>(end - first);
    Extended converted = 0;
    if (TextToFloat(code.substr(first, end - first), converted)) {
        kind = KindNumber;
        value = StoreDouble(converted);
    } else {
        kind = KindBadNumber;
    }
    return true;
}

void CompileFormula(const std::string& formulaText, std::string& errorText,
                    TPostfixProgram& program) {
    const std::string code = NormalizeFormula(formulaText);
    if (IsSentinelText(code)) {
        errorText = code;
        return;
    }
    // ScanToken counts positions in an int; a longer code string cannot be read.
    if (code.size() >= static_cast<std::size_t>(INT_MAX)) {
        errorText = TextBadExpression;
        return;
    }
    program.fill({KindEnd, 0.0});
    PostfixWriter writer(program);

    int position = 1;
    unsigned char kind = KindEnd;
    double value = 0.0;
    int length = 1;
    while (ScanToken(code, position, kind, value, length)) {
        if (kind == KindBadNumber) {
            errorText = TextBadNumber;
            return;
        }
        bool accepted =
            kind == KindNumber ? writer.Append(KindNumber, value) : CompileSymbol(writer, kind);
        if (!accepted) {
            errorText = TextBadExpression;
            return;
        }
        position += kind == KindNumber ? length : 1;
    }
    if (!writer.PopWhile(PoppedByClosing) || !writer.StackEmpty()) {
        errorText = TextBadExpression; // a '(' left open, or no room for the rest
        return;
    }
    errorText.clear();
}
