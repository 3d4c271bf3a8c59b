// The headless backend's static text: sized to its caption in its font as the plane's text is
// measured, whatever changed last and however late the size is asked for.
#include "platform/api/Forms.h"
#include "platform/api/StdCtrls.h"
#include "platform/core/FontRaster.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using test_support::PrintTo;
using test_support::RowName;

const TFont Large{"MS Sans Serif", -15, clWindowText, DEFAULT_CHARSET};
const TFont Small{"MS Sans Serif", -10, clWindowText, DEFAULT_CHARSET};
const TFont Greek{"Symbol", -15, clWindowText, SYMBOL_CHARSET};

// A change to a text that has been measured before, and the caption and font it must then be
// measured in.
struct Change {
    const char* Name;
    std::function<void(TForm&, TStaticText&)> make;
    std::string caption;
    TFont font;
};

class HeadlessStaticText : public testing::TestWithParam<Change> {
  protected:
    void SetUp() override {
        Application->CreateForm(form);
        text = new TStaticText(form);
        text->SetFont(Large);
        text->SetCaption("x");
        text->SetBounds(10, 20, 200, 200);
    }

    void ExpectSizeOf(const std::string& caption, const TFont& font) {
        EXPECT_EQ(text->Width(), TextAdvance(font, caption));
        EXPECT_EQ(text->Height(), TextCellHeight(font));
    }

    TForm* form = nullptr;
    TStaticText* text = nullptr;
};

TEST_P(HeadlessStaticText, SizeFollowsTheLastChange) {
    ExpectSizeOf("x", Large);
    EXPECT_EQ(text->Left(), 10);
    EXPECT_EQ(text->Top(), 20);
    const Change& change = GetParam();
    change.make(*form, *text);
    ExpectSizeOf(change.caption, change.font);
    // Asked again, with nothing changed in between.
    ExpectSizeOf(change.caption, change.font);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HeadlessStaticText,
    testing::Values(Change{"Caption", [](TForm&, TStaticText& t) { t.SetCaption("No. of Segm. "); },
                           "No. of Segm. ", Large},
                    Change{"OwnFont", [](TForm&, TStaticText& t) { t.SetFont(Small); }, "x", Small},
                    Change{"SymbolFont",
                           [](TForm&, TStaticText& t) {
                               t.SetFont(Greek);
                               t.SetCaption("r =");
                           },
                           "r =", Greek},
                    Change{"SizeSetIsReplaced",
                           [](TForm&, TStaticText& t) {
                               t.SetCaption("Equation");
                               t.SetWidth(3);
                               t.SetHeight(300);
                           },
                           "Equation", Large},
                    Change{"EmptyCaption", [](TForm&, TStaticText& t) { t.SetCaption(""); }, "",
                           Large}),
    RowName());

// A text without a font of its own is measured in its form's, the one it has when asked.
TEST(HeadlessStaticTextOfAForm, FollowsTheFormsFont) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetFont(Small);
    auto* text = new TStaticText(form);
    text->SetCaption("Scale");
    form->SetFont(Large);
    EXPECT_EQ(text->Width(), TextAdvance(Large, "Scale"));
    EXPECT_EQ(text->Height(), TextCellHeight(Large));
    EXPECT_GT(TextAdvance(Large, "Scale"), TextAdvance(Small, "Scale"));
}

} // namespace
