// The headless backend's edit: what polarcurve-render puts into the boxes is held as the
// window's edit holds it, limit included.
#include "platform/api/Forms.h"
#include "platform/api/StdCtrls.h"
#include "tests/platform/EditLengthCases.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using test_support::RowName;

class HeadlessEditLength : public testing::TestWithParam<edit_length::Case> {
  protected:
    void TearDown() override { Application->DestroyForms(); }
};

TEST_P(HeadlessEditLength, HoldsTheFirstMaxLengthCharacters) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    auto* edit = new TEdit(form);
    edit->SetText(GetParam().Given());
    std::string held = GetParam().Held();
    // Compared by size first: a failure should not print megabytes.
    ASSERT_EQ(edit->Text().size(), held.size());
    EXPECT_TRUE(edit->Text() == held);
}

INSTANTIATE_TEST_SUITE_P(SetText, HeadlessEditLength, testing::ValuesIn(edit_length::Cases),
                         RowName());

} // namespace
