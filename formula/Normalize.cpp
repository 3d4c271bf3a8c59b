// The normaliser: checks the typed formula and encodes it into a code string, one byte a
// symbol, in five passes. The first pass that fails makes the result TextBadExpression.
#include "Formula.h"

#include <cstddef>

namespace {

// The names of the functions, then the constant; a function name must be followed by '('.
constexpr std::array<std::string_view, 13> FunctionNames = {
    "ABS",    "SIN", "SQR", "SQRT", "COS", "ARCTAN", "ARCSIN",
    "ARCCOS", "EXP", "LN",  "TAN",  "FA",  "PI"};
constexpr std::string_view ConstantPi = "PI";

constexpr std::string_view AcceptedLetters = "ABCEFIKLNOPQRSTXYZ";
constexpr std::string_view VariableLetters = "KNRSTXYZ";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsOperator(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '^';
}
bool IsOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// The character at a 0-based index; before the first and after the last there is none,
// and '\0' matches nothing the passes look for.
char At(const std::string& text, std::ptrdiff_t index) {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(text.size())) return '\0';
    return text[static_cast<std::size_t>(index)];
}

// Pass 1: only ASCII letters change; letters with diacritics stay and fail in pass 2.
void UpperCase(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Pass 2: a decimal comma becomes a point; every character must be an accepted one.
bool CheckCharacters(std::string& text) {
    for (char& c : text) {
        if (c == ',') c = '.';
        bool accepted = IsDigit(c) || IsOperator(c) || c == '.' || c == '(' || c == ')' ||
                        (IsLetter(c) && IsOneOf(c, AcceptedLetters));
        if (!accepted) return false;
    }
    return true;
}

// A run of letters is a word: a variable letter alone, "PI" anywhere, or a function name
// with '(' right after it.
bool IsValidWord(std::string_view word, char following) {
    if (word.size() == 1) return IsOneOf(word[0], VariableLetters);
    if (word == ConstantPi) return true;
    if (following != '(') return false;
    for (std::string_view name : FunctionNames)
        if (name == word) return true;
    return false;
}

// Pass 3: the local rules around points, operators and words; counts the parentheses.
bool CheckSyntax(const std::string& text, std::size_t& opened, std::size_t& closed) {
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(text.size());
    std::ptrdiff_t index = 0;
    while (index < size) {
        char c = text[static_cast<std::size_t>(index)];
        if (c == '.') {
            char before = At(text, index - 1);
            char after = At(text, index + 1);
            if (!(IsDigit(before) || before == '.') || !(IsDigit(after) || after == '.'))
                return false;
        } else if (c == '(') {
            ++opened;
        } else if (c == ')') {
            ++closed;
        } else if (IsOperator(c)) {
            char after = At(text, index + 1);
            if (after == ')' || IsOperator(after)) return false;
        } else if (IsLetter(c)) {
            std::ptrdiff_t end = index;
            while (IsLetter(At(text, end)))
                ++end;
            std::string_view word(text.data() + index, static_cast<std::size_t>(end - index));
            if (!IsValidWord(word, At(text, end))) return false;
            index = end;
            continue;
        }
        ++index;
    }
    return true;
}

// Pass 4 compares only the counts; the order of the parentheses is the compiler's test.
bool ParenthesesBalance(std::size_t opened, std::size_t closed) {
    return opened == closed;
}

// The code of a word and how many characters of the text it takes.
struct EncodedWord {
    unsigned char Code;
    int Consumed;
};

// After pass 3 a few looks tell the words apart: 'S' going on is SIN, SQR or SQRT; 'A' is
// ABS or an ARC name told by its fourth letter; 'T' followed by a letter is TAN.
EncodedWord EncodeWord(const std::string& text, std::ptrdiff_t index) {
    char first = At(text, index);
    char next = At(text, index + 1);
    char third = At(text, index + 2);
    char fourth = At(text, index + 3);
    switch (first) {
    case 'S':
        if (!IsLetter(next)) return {'S', 1};
        if (third == 'N') return {CodeSin, 3};
        if (third == 'R' && fourth == 'T') return {CodeSqrt, 4};
        return {CodeSqr, 3};
    case 'C':
        return {CodeCos, 3};
    case 'A':
        if (fourth == 'C') return {CodeArcCos, 6};
        if (fourth == 'S') return {CodeArcSin, 6};
        if (fourth == 'T') return {CodeArcTan, 6};
        return {CodeAbs, 3};
    case 'E':
        return {CodeExp, 3};
    case 'L':
        return {CodeLn, 2};
    case 'T':
        if (next == 'A') return {CodeTan, 3};
        return {'T', 1};
    case 'F':
        return {CodeFa, 2};
    case 'P':
        return {'P', 2};
    default: // K, N, R, X, Y, Z
        return {static_cast<unsigned char>(first), 1};
    }
}

// Pass 5: names become their codes; a sign at the start or after '(' is unary, where '-'
// becomes CodeNeg and '+' vanishes. Elsewhere pass 3 guarantees an operand or ')' before it.
std::string Encode(const std::string& text) {
    std::string code;
    code.reserve(text.size());
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(text.size());
    for (std::ptrdiff_t index = 0; index < size;) {
        char c = text[static_cast<std::size_t>(index)];
        bool unaryPlace = index == 0 || At(text, index - 1) == '(';
        std::ptrdiff_t consumed = 1;
        if (c == '-') {
            code += unaryPlace ? static_cast<char>(CodeNeg) : '-';
        } else if (c == '+') {
            if (!unaryPlace) code += '+';
        } else if (IsLetter(c)) {
            EncodedWord word = EncodeWord(text, index);
            code += static_cast<char>(word.Code);
            consumed = word.Consumed;
        } else {
            code += c;
        }
        index += consumed;
    }
    return code;
}

} // namespace

std::string NormalizeFormula(std::string formulaText) {
    // An empty text has no formula in it; a lone '+' still gives an empty code string.
    if (formulaText.empty()) return std::string(TextBadExpression);
    UpperCase(formulaText);
    if (!CheckCharacters(formulaText)) return std::string(TextBadExpression);
    std::size_t opened = 0;
    std::size_t closed = 0;
    if (!CheckSyntax(formulaText, opened, closed)) return std::string(TextBadExpression);
    if (!ParenthesesBalance(opened, closed)) return std::string(TextBadExpression);
    return Encode(formulaText);
}
