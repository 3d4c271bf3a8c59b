// The formula engine: the typed formula becomes a code string (NormalizeFormula), the code
// string a postfix program (CompileFormula), and the program a value (EvaluateProgram).
// Failures travel as text in the caller's error text, never as exceptions; only the
// floating-point faults of the run time leave as exceptions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// --- Codes of the code string and kinds of tokens ---------------------------------------

// One-byte codes above ASCII. The compiler tests membership by the ranges CodeNeg..CodeFa
// and CodeSin..CodeFa, so the numbering is fixed.
inline constexpr unsigned char CodeNeg = 0xC7;
inline constexpr unsigned char CodeSin = 0xC8;
inline constexpr unsigned char CodeCos = 0xC9;
inline constexpr unsigned char CodeExp = 0xCA;
inline constexpr unsigned char CodeLn = 0xCB;
inline constexpr unsigned char CodeArcTan = 0xCC;
inline constexpr unsigned char CodeTan = 0xCD;
inline constexpr unsigned char CodeSqr = 0xCE;
inline constexpr unsigned char CodeSqrt = 0xCF;
inline constexpr unsigned char CodeAbs = 0xD0;
inline constexpr unsigned char CodeArcSin = 0xD1;
inline constexpr unsigned char CodeArcCos = 0xD2;
inline constexpr unsigned char CodeFa = 0xD3;

inline constexpr bool IsFunctionCode(unsigned char kind) {
    return kind >= CodeSin && kind <= CodeFa;
}

// The binary operators stand for themselves in the code string and in programs.
inline constexpr bool IsBinaryOperator(unsigned char kind) {
    return kind == '+' || kind == '-' || kind == '*' || kind == '/' || kind == '^';
}

// Every word of the formula language, upper-case, and the byte of the code string that
// stands for it: the twelve functions, each to be followed by '(', then the constant and the
// variables, which stand anywhere. The normaliser accepts no letter that is not in a name.
struct TFormulaName {
    std::string_view Name;
    unsigned char Code;
};
inline constexpr std::array<TFormulaName, 21> FormulaNames = {{
    // The functions.
    {"ABS", CodeAbs},
    {"SIN", CodeSin},
    {"SQR", CodeSqr},
    {"SQRT", CodeSqrt},
    {"COS", CodeCos},
    {"ARCTAN", CodeArcTan},
    {"ARCSIN", CodeArcSin},
    {"ARCCOS", CodeArcCos},
    {"EXP", CodeExp},
    {"LN", CodeLn},
    {"TAN", CodeTan},
    {"FA", CodeFa},
    // The constant pi.
    {"PI", 'P'},
    // The variables.
    {"K", 'K'},
    {"N", 'N'},
    {"R", 'R'},
    {"S", 'S'},
    {"T", 'T'},
    {"X", 'X'},
    {"Y", 'Y'},
    {"Z", 'Z'},
}};

inline constexpr unsigned char KindNumber = '$';
// Ends the program; also fills every slot after the last token.
inline constexpr unsigned char KindEnd = '%';
// Only ScanToken's answer for a number text that does not convert; never stored.
inline constexpr unsigned char KindBadNumber = '#';

struct TFormulaToken {
    unsigned char Kind;
    double Value;
};

// At most 255 tokens, so that the last slot always holds KindEnd.
inline constexpr int ProgramCapacity = 256;
inline constexpr int MaxProgramTokens = ProgramCapacity - 1;
using TPostfixProgram = std::array<TFormulaToken, ProgramCapacity>;

// --- Texts ------------------------------------------------------------------------------

// Every text the engine and the Draw command show, one row each in MessageTable; the guards
// of the operations answer with these values and the caller looks the text up.
enum class TFormulaMessage : uint8_t {
    None, // success: the only row with no text
    BadExpressionSentinel,
    BadNumberSentinel,
    DivisionByZero,
    BadPowerBase,
    BadLogarithm,
    UndefinedTangent,
    NegativeRoot,
    BadArcSin,
    BadArcCos,
    BadFactorial,
    BadExpression,
    TooManyPoints,
    Count // not a message: the number of rows
};

struct TFormulaMessageRow {
    TFormulaMessage Message;
    std::string_view Text;
    // A short English reading of Text, for a reader of the render tool's messages who has no
    // Czech; the windows show Text alone.
    std::string_view Gloss;
};

// The two sentinels mark a formula that failed to compile. They are written without
// diacritics, so that "Chybny vyraz" and the evaluator's "Chybný výraz" stay different
// texts: texts are compared byte for byte.
inline constexpr std::array<TFormulaMessageRow, static_cast<std::size_t>(TFormulaMessage::Count)>
    MessageTable = {{
        {TFormulaMessage::None, "", ""},
        {TFormulaMessage::BadExpressionSentinel, "Chybny vyraz", "the formula is not well formed"},
        {TFormulaMessage::BadNumberSentinel, "Chybne cislo", "a number that does not convert"},
        {TFormulaMessage::DivisionByZero, "Dělení nulou", "division by zero"},
        {TFormulaMessage::BadPowerBase, "Nepřípustný základ reálné mocniny",
         "a base that is not positive, to a power that is not whole"},
        {TFormulaMessage::BadLogarithm, "Nepřípustný argument logaritmu",
         "the logarithm of a number that is not positive"},
        {TFormulaMessage::UndefinedTangent, "Nedefinovaný tangens",
         "the tangent where the cosine is 0"},
        {TFormulaMessage::NegativeRoot, "Záporný argument odmocniny",
         "square root of a negative number"},
        {TFormulaMessage::BadArcSin, "Nepřípustný argument arcsin",
         "arcsin of a number outside -1 … 1"},
        {TFormulaMessage::BadArcCos, "Nepřípustný argument arccos",
         "arccos of a number outside -1 … 1"},
        {TFormulaMessage::BadFactorial, "Nepřípustný argument faktoriálu",
         "the factorial of a number that is not a whole number, 0 or more"},
        {TFormulaMessage::BadExpression, "Chybný výraz", "the formula cannot be evaluated"},
        // A Draw command that would need more samples than the plane's point list holds.
        {TFormulaMessage::TooManyPoints, "Příliš mnoho bodů (nejvýše 801)",
         "too many points, at most 801"},
    }};

// A row's place is its value, so that a lookup is one index.
inline constexpr bool MessageTableInOrder() {
    for (std::size_t row = 0; row < MessageTable.size(); ++row)
        if (static_cast<std::size_t>(MessageTable[row].Message) != row) return false;
    return true;
}
static_assert(MessageTableInOrder(), "MessageTable lists every message once, in enum order");

inline constexpr std::string_view MessageText(TFormulaMessage message) {
    return MessageTable[static_cast<std::size_t>(message)].Text;
}

// The English gloss of a message's text; empty for a text that is no message of the formula.
inline constexpr std::string_view GlossOf(std::string_view text) {
    for (const TFormulaMessageRow& row : MessageTable)
        if (!text.empty() && row.Text == text) return row.Gloss;
    return {};
}

// The texts under the names the rest of the program compares them by.
inline constexpr std::string_view TextBadExpression =
    MessageText(TFormulaMessage::BadExpressionSentinel);
inline constexpr std::string_view TextBadNumber = MessageText(TFormulaMessage::BadNumberSentinel);
inline constexpr std::string_view MessageDivisionByZero =
    MessageText(TFormulaMessage::DivisionByZero);
inline constexpr std::string_view MessageBadPowerBase = MessageText(TFormulaMessage::BadPowerBase);
inline constexpr std::string_view MessageBadLogarithm = MessageText(TFormulaMessage::BadLogarithm);
inline constexpr std::string_view MessageUndefinedTangent =
    MessageText(TFormulaMessage::UndefinedTangent);
inline constexpr std::string_view MessageNegativeRoot = MessageText(TFormulaMessage::NegativeRoot);
inline constexpr std::string_view MessageBadArcSin = MessageText(TFormulaMessage::BadArcSin);
inline constexpr std::string_view MessageBadArcCos = MessageText(TFormulaMessage::BadArcCos);
inline constexpr std::string_view MessageBadFactorial = MessageText(TFormulaMessage::BadFactorial);
inline constexpr std::string_view MessageBadExpression =
    MessageText(TFormulaMessage::BadExpression);
// A C string, as the panel's tables of expected dialogs hold their texts; the table's
// literals end in a zero.
inline constexpr const char* TextTooManyPoints = MessageText(TFormulaMessage::TooManyPoints).data();

inline bool IsSentinelText(const std::string& text) {
    return text == TextBadExpression || text == TextBadNumber;
}

// --- The variables a formula reads ------------------------------------------------------

// The drawing plane derives from this, so that the engine needs no window.
struct TFormulaVariables {
    double VarK = 0.0;
    double VarN = 0.0;
    double VarR = 0.0;
    double VarS = 0.0;
    double VarT = 0.0;
    double VarX = 0.0;
    double VarY = 0.0;
    double VarZ = 0.0;
};

// --- The three steps --------------------------------------------------------------------

// The code string of a typed formula, or exactly TextBadExpression.
std::string NormalizeFormula(std::string formulaText);

// Reads the token at the 1-based position of a code string. False past the end, with
// nothing assigned. A number (a digit or '.') gives KindNumber, its value and its length,
// or KindBadNumber and its length; any other byte gives itself as the kind and leaves
// value and length alone.
bool ScanToken(const std::string& code, int position, unsigned char& kind, double& value,
               int& length);

// Always assigns errorText: empty on success, otherwise one of the two sentinels.
void CompileFormula(const std::string& formulaText, std::string& errorText,
                    TPostfixProgram& program);

// Returns at once, leaving errorText alone, while errorText holds a sentinel. Otherwise
// empties it, runs the program and on a domain error sets one of the messages above; the
// value returned with a message is 0.0.
double EvaluateProgram(const TFormulaVariables& variables, const TPostfixProgram& program,
                       std::string& errorText);

// n! as a double, 1 for n <= 1; past 170! it overflows the double and raises EOverflow.
double Factorial(int32_t n);

// Up to this magnitude of the exponent a whole power runs its rounding loop in full. It
// keeps the longest Draw within its time: a formula holds at most 127 powers, and each of
// them may loop at every one of the 801 samples.
inline constexpr uint32_t ExactPowerBound = 2048;

// x^n, multiplying by x |n| times with a rounding to double after each product, and for a
// negative n dividing 1.0 by that product; n = -2^31 counts 2^31 products. Up to |n| =
// ExactPowerBound that is exactly what happens (stopping early only once the products
// repeat). Beyond, unless the products overflow or repeat within the first ExactPowerBound,
// the power comes from binary squaring in extended precision with one final rounding,
// keeping the loop's overflow and division-by-zero faults.
double IntPower(double x, int32_t n);

// --- The evaluation plan ----------------------------------------------------------------

// A program prepared for many evaluations: its constant parts worked out once, the rest as
// steps on an accumulator, with plain arithmetic on SSE where that gives the same bits.
// The Draw command builds one after compiling and evaluates it at every sample.
struct TEvaluationPlan {
    // Room for the steps and the logarithms they read, laid out inside the engine
    // (formula/Plan.h), so that a caller holds a plan by value without their layout.
    static constexpr std::size_t BodyBytes = 8736;
    TPostfixProgram Program{}; // run as it is when it could not be planned
    alignas(16) std::array<unsigned char, BodyBytes> Body{};
    bool Planned = false;
    bool UseFma = false;
};

// Plans a program; the plan keeps a copy of it. allowFma = false keeps fused
// multiply-add out even where the machine has it (both paths give the same bits).
TEvaluationPlan PlanProgram(const TPostfixProgram& program, bool allowFma = true);

// Gives exactly what EvaluateProgram gives for the plan's program: the value's bits, the
// message, the same fault at the same operation, the sentinel pass-through.
double EvaluatePlan(const TFormulaVariables& variables, const TEvaluationPlan& plan,
                    std::string& errorText);
