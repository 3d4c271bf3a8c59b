// The inputs that push the Draw command hardest: huge powers and factorials, windows at the
// ends of the double range, enormous texts and odd segment counts. The worst-case tests
// check what each one shows; the Draw benchmark times the same inputs.
#pragma once

#include "panel/ControlPanel.h"
#include "platform/api/StdCtrls.h"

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

// `term` joined by '+' `count` times.
inline std::string SumOf(const std::string& term, int count) {
    std::string text = term;
    for (int i = 1; i < count; ++i)
        text += "+" + term;
    return text;
}

// A square window from -size to size.
inline std::vector<Input> Window(std::vector<Input> inputs, const std::string& size) {
    inputs.push_back({&TControl_Panel::EditX1, "-" + size});
    inputs.push_back({&TControl_Panel::EditX2, size});
    inputs.push_back({&TControl_Panel::EditY1, "-" + size});
    inputs.push_back({&TControl_Panel::EditY2, size});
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
        // Whole powers that loop a hundred thousand times each, 63 to a formula: constant,
        // and with a base that changes at every one of 801 samples (31 terms fill the 255
        // tokens).
        {"PowerLoopsOfConstants", Window(Formula(SumOf("1.0000001^99999", 63)), "70")},
        {"PowerLoopsOfT", Window({{&TControl_Panel::EditEq, SumOf("(1+t/1000000000)^99999", 31)},
                                  {&TControl_Panel::EditSeg, "800"}},
                                 "40")},
        // About 4e9 ticks on each axis.
        {"AxesOfBillionsOfTicks", Window({}, "2.1e39")},
    };
    return all;
}

} // namespace worst_case
