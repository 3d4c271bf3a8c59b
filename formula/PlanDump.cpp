// A plan as text, naming the step each operation got: a step that silently fell back to a
// general one gives the same values, and only its name shows the fall-back.
#include "formula/Operations.h"
#include "formula/Plan.h"

#include <charconv>
#include <string_view>

namespace steps {

namespace {

// Takes the first entry of FormulaNames with this code; a code that has no entry gives "?".
std::string_view FunctionName(unsigned char kind) {
    for (const TFormulaName& name : FormulaNames)
        if (name.Code == kind) return name.Name;
    return "?";
}

void AppendVariable(std::string& line, uint8_t place) {
    line += ' ';
    line += place < operations::VariableLetters.size() ? operations::VariableLetters[place] : '?';
}

// The shortest text that reads back as the same double.
void AppendConstant(std::string& line, double value) {
    // The longest shortest form of a double takes 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough and the conversion's error code is not read.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    line += ' ';
    line.append(text, end);
}

// An operand from the accumulator, B or the stack adds nothing here, as the form's name already
// tells its source.
void AppendOperand(std::string& line, Source source, const TStep& step, uint8_t variable) {
    if (source == FromVariable) AppendVariable(line, variable);
    if (source == FromConstant) AppendConstant(line, step.Value);
}

std::string StepLine(const TStep& step) {
    std::string line;
    if (IsBinaryCode(step.Code)) {
        // With 12 operations, code 76 is 6 * 12 + 4: form VarConst, operation Multiply. A merged
        // form carries its second operation in its name, as in VarVarBThenAdd.
        const Form form = FormOfCode(step.Code);
        const Operation operation = OperationOfCode(step.Code);
        line += OperationNames[operation];
        if (operation == Generic) {
            line += '(';
            line += static_cast<char>(step.Kind);
            line += ')';
        }
        line += ' ';
        line += FormNames[form];
        const TFormOperands& operands = FormOperands[form];
        AppendOperand(line, operands.Left, step, step.Left);
        AppendOperand(line, operands.Right, step, step.Right);
        return line;
    }
    // The other codes run on from BinaryCodeCount, so the difference is the place in
    // OtherCodeNames; CodeCount and above give "?".
    line += step.Code < CodeCount ? OtherCodeNames[step.Code - BinaryCodeCount] : "?";
    switch (step.Code) {
    case LoadVariable:
        AppendVariable(line, step.Left);
        break;
    case LoadConstant:
    case PowerOfConstant:
        AppendConstant(line, step.Value);
        break;
    case UnaryGeneric:
        line += '(';
        line += FunctionName(step.Kind);
        line += ')';
        break;
    default:
        break;
    }
    return line;
}

} // namespace

std::string Dump(const TEvaluationPlan& plan) {
    // Tested before the body is touched, so that StepCount and the steps are read only from a
    // planned program.
    if (!plan.Planned) return "unplanned\n";
    const TPlanBody& body = BodyOf(plan);
    std::string text;
    for (int index = 0; index < body.StepCount; ++index) {
        text += StepLine(body.Steps[static_cast<std::size_t>(index)]);
        text += '\n';
    }
    return text;
}

} // namespace steps
