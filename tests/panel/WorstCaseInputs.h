// The inputs that push the Draw command hardest: huge powers and factorials, windows at the
// ends of the double range, enormous texts and odd segment counts. The worst-case tests
// check what each one shows; the Draw benchmark times the same inputs.
#pragma once

#include "ControlPanel.h"
#include "StdCtrls.h"

#include <string>
#include <utility>
#include <vector>

namespace worst_case {

constexpr size_t Megabyte = 1 << 20;

// A text for one edit; the edits not named keep their default texts.
struct Input {
    TEdit* TControl_Panel::*Edit;
    std::string Text;
};

struct Inputs {
    std::string Name;
    std::vector<Input> Texts;
};

inline std::vector<Input> Formula(std::string text) {
    return {{&TControl_Panel::EditEq, std::move(text)}};
}

inline std::vector<Input> Segments(std::string text) {
    return {{&TControl_Panel::EditSeg, std::move(text)}};
}

// "t+t+...+t" padded with blanks to 100,000 characters: far more than 255 tokens.
inline std::string LongSum() {
    std::string text = "t";
    while (text.size() + 2 <= 100000)
        text += "+t";
    return text + std::string(100000 - text.size(), ' ');
}

// The default inputs, each a megabyte long: the numbers after leading blanks, which the
// conversion skips, and the formula after leading zeros of its first number.
inline std::vector<Input> MegabyteDefaults() {
    auto padded = [](const std::string& value) {
        return std::string(Megabyte - value.size(), ' ') + value;
    };
    std::string formula = "3*sin(6*t)";
    return {{&TControl_Panel::EditEq, std::string(Megabyte - formula.size(), '0') + formula},
            {&TControl_Panel::EditX1, padded("-4")},
            {&TControl_Panel::EditX2, padded("4")},
            {&TControl_Panel::EditY1, padded("-4")},
            {&TControl_Panel::EditY2, padded("4")},
            {&TControl_Panel::EditFi1, padded("0")},
            {&TControl_Panel::EditFi2, padded("6.28")},
            {&TControl_Panel::EditSeg, padded("500")}};
}

// The same megabyte of digits in every edit.
inline std::vector<Input> MegabyteOfDigits() {
    std::vector<Input> inputs = MegabyteDefaults();
    for (Input& input : inputs)
        input.Text = std::string(Megabyte, '9');
    return inputs;
}

// Every worst case, by a name that reads as a test name.
inline const std::vector<Inputs>& All() {
    static const std::vector<Inputs> all = {
        {"PowerWithLargestExponent", Formula("t^2147483647")},
        {"PowerNearOneWithHugeExponent", Formula("1.0000001^2000000000")},
        {"FactorialOfLargestInteger", Formula("fa(2147483647)")},
        {"FactorialBeyondThePixelRange", Formula("fa(13)")},
        {"PowerWithSmallestExponent", Formula("2^(-2147483648)")},
        {"NarrowXWindowFarFromZero",
         {{&TControl_Panel::EditX1, "1e9"}, {&TControl_Panel::EditX2, "1000000001"}}},
        {"XWindowAcrossTheDoubleRange",
         {{&TControl_Panel::EditX1, "-1e300"}, {&TControl_Panel::EditX2, "1e300"}}},
        {"TinyYWindow", {{&TControl_Panel::EditY1, "0"}, {&TControl_Panel::EditY2, "1e-300"}}},
        {"HugeTRange", {{&TControl_Panel::EditFi2, "1e300"}, {&TControl_Panel::EditSeg, "800"}}},
        {"FormulaOf100000Characters", Formula(LongSum())},
        {"FormulaAmid100000Blanks",
         Formula(std::string(49995, ' ') + "3*sin(6*t)" + std::string(49995, ' '))},
        {"NumberOf100000Digits", Formula(std::string(100000, '7'))},
        {"NestedParentheses100000Deep",
         Formula(std::string(100000, '(') + "t" + std::string(100000, ')'))},
        {"MegabyteDefaultsInEveryEdit", MegabyteDefaults()},
        {"MegabyteOfDigitsInEveryEdit", MegabyteOfDigits()},
        {"SegmentsBeyond32Bits", Segments("3e9")},
        {"NegativeSegments", Segments("-1")},
        {"NoSegments", Segments("0")},
        {"SegmentsNotANumber", Segments("abc")},
        {"MostSegmentsThatFit", Segments("800")},
        {"OneSegmentTooMany", Segments("801")},
        {"SegmentsTooLargeForADouble", Segments("1e400")},
    };
    return all;
}

} // namespace worst_case
