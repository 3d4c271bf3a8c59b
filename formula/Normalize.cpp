// The normaliser: checks the typed formula and encodes it into a code string, one byte a
// symbol, in five passes. The first pass that fails makes the result TextBadExpression.
#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// What the passes below take for granted of the language's names: upper-case letters, no
// name twice, a distinct code for each; a one-letter name is a variable and stands for
// itself, a longer one is a function or the constant "PI".
constexpr bool NamesAreWellFormed() {
    for (std::size_t row = 0; row < FormulaNames.size(); ++row) {
        const TFormulaName& name = FormulaNames[row];
        if (name.Name.empty()) return false;
        for (char c : name.Name)
            if (c < 'A' || c > 'Z') return false;
        const bool variable = name.Name.size() == 1 && name.Code == name.Name[0];
        const bool constant = name.Name == "PI" && name.Code == 'P';
        if (!variable && !constant && !(name.Name.size() > 1 && IsFunctionCode(name.Code)))
            return false;
        for (std::size_t other = 0; other < row; ++other)
            if (FormulaNames[other].Name == name.Name || FormulaNames[other].Code == name.Code)
                return false;
    }
    return true;
}
static_assert(NamesAreWellFormed());

// The letters that occur in the names, one bit each from 'A'.
constexpr uint32_t LetterBit(char c) {
    return uint32_t{1} << (c - 'A');
}
constexpr uint32_t AcceptedLetters = [] {
    uint32_t letters = 0;
    for (const TFormulaName& name : FormulaNames)
        for (char c : name.Name)
            letters |= LetterBit(c);
    return letters;
}();
// The row of a whole run of letters, or none.
const TFormulaName* FindName(std::string_view word) {
    for (const TFormulaName& name : FormulaNames)
        if (name.Name == word) return &name;
    return nullptr;
}

bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsOperator(char c) {
    return IsBinaryOperator(static_cast<unsigned char>(c));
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
                        (IsLetter(c) && (AcceptedLetters & LetterBit(c)));
        if (!accepted) return false;
    }
    return true;
}

// A run of letters is a word: a name of the table, and for a function name with '(' right
// after it. So a lone letter must be a variable, and "PI" may stand anywhere.
bool IsValidWord(std::string_view word, char following) {
    const TFormulaName* name = FindName(word);
    return name != nullptr && (!IsFunctionCode(name->Code) || following == '(');
}

// The run of letters that begins at index.
std::string_view LetterRun(const std::string& text, std::ptrdiff_t index) {
    std::ptrdiff_t end = index;
    while (IsLetter(At(text, end)))
        ++end;
    return std::string_view(text).substr(static_cast<std::size_t>(index),
                                         static_cast<std::size_t>(end - index));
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
            const std::string_view word = LetterRun(text, index);
            index += static_cast<std::ptrdiff_t>(word.size());
            if (!IsValidWord(word, At(text, index))) return false;
            continue;
        }
        ++index;
    }
    return true;
}

// Pass 4 compares only the counts; the compiler checks the order of the parentheses.
bool ParenthesesBalance(std::size_t opened, std::size_t closed) {
    return opened == closed;
}

// Pass 5: each run of letters, a name after pass 3, becomes its code; a sign at the start or
// after '(' is unary, where '-' becomes CodeNeg and '+' vanishes. Elsewhere pass 3
// guarantees an operand or ')' before it.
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
            const std::string_view word = LetterRun(text, index);
            const TFormulaName* name = FindName(word);
            if (name == nullptr) return std::string(TextBadExpression); // pass 3 let none by
            code += static_cast<char>(name->Code);
            consumed = static_cast<std::ptrdiff_t>(word.size());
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
