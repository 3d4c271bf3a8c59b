// The window's edit near its limit: a text set, pasted, typed or inserted is cut to its first
// TEdit::MaxLength characters, and a focused edit that holds a long text keeps its cursor
// still, so that nothing repaints it while nobody does anything.
#include "../platform/EditLengthCases.h"
#include "platform/api/Forms.h"
#include "platform/api/StdCtrls.h"
#include "platform/qt/QtNative.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test_support::PrintTo;
using test_support::RowName;

const auto MaxLength = static_cast<qsizetype>(TEdit::MaxLength);

class EditLimitTest : public testing::Test {
  protected:
    void SetUp() override {
        Application->CreateForm(form_);
        edit_ = new TEdit(form_);
        line_ = static_cast<QLineEdit*>(QtWidget(edit_));
    }
    void TearDown() override { Application->DestroyForms(); }

    // Compared by size first: a failure should not print megabytes.
    void ExpectHeld(const QString& held) const {
        ASSERT_EQ(line_->text().size(), held.size());
        EXPECT_TRUE(line_->text() == held);
    }

    TForm* form_ = nullptr;
    TEdit* edit_ = nullptr;
    QLineEdit* line_ = nullptr;
};

class EditSetText : public EditLimitTest, public testing::WithParamInterface<edit_length::Case> {};

// The same table as the headless backend's: both must hold the same text.
TEST_P(EditSetText, HoldsWhatTheHeadlessEditHolds) {
    edit_->SetText(GetParam().Given());
    std::string held = GetParam().Held();
    ASSERT_EQ(edit_->Text().size(), held.size());
    EXPECT_TRUE(edit_->Text() == held);
}

INSTANTIATE_TEST_SUITE_P(Window, EditSetText, testing::ValuesIn(edit_length::Cases), RowName());

// How a text comes into the edit besides SetText.
enum class Way {
    Paste,  // Ctrl+V with the text on the clipboard
    Type,   // key by key
    Insert, // as a drop or a middle-button paste inserts it, past the keyboard's paste
};

struct Entry {
    const char* Name;
    QString (*Before)();
    // Selected before the entry, or with a length of 0 where the cursor stands.
    qsizetype SelectionStart;
    qsizetype SelectionLength;
    Way How;
    QString (*Entered)();
    QString (*Held)();
};

QString Repeat(char c, qsizetype count) {
    return QString(count, QLatin1Char(c));
}

// The texts are made when a test runs: every test of the program registers this table.
const Entry Entries[] = {
    {"TenMegabytesPastedIntoAnEmptyEdit", [] { return QString(); }, 0, 0, Way::Paste,
     [] { return Repeat('a', 10 * MaxLength); }, [] { return Repeat('a', MaxLength); }},
    // What followed the cursor goes first, as the whole paste would push it out.
    {"HugePasteAfterTheFirstCharacter", [] { return QString("3*sin(6*t)"); }, 1, 0, Way::Paste,
     [] { return Repeat('a', 2 * MaxLength); }, [] { return "3" + Repeat('a', MaxLength - 1); }},
    {"ShortPasteOverASelectionOfAFullEdit", [] { return Repeat('7', MaxLength); }, 0, 2, Way::Paste,
     [] { return QString("abc"); }, [] { return "abc" + Repeat('7', MaxLength - 3); }},
    {"PasteAtTheEndOfAFullEdit", [] { return Repeat('7', MaxLength); }, MaxLength, 0, Way::Paste,
     [] { return QString("8"); }, [] { return Repeat('7', MaxLength); }},
    {"PasteThatFits", [] { return QString("12"); }, 2, 0, Way::Paste, [] { return QString("ab"); },
     [] { return QString("12ab"); }},
    {"PastedCharacterAcrossTheLimitGoesWhole", [] { return QString(); }, 0, 0, Way::Paste,
     [] { return Repeat('a', MaxLength - 1) + QString::fromUtf8("\U0001F600") + "b"; },
     [] { return Repeat('a', MaxLength - 1); }},
    {"TypedAtTheEndOfAFullEdit", [] { return Repeat('7', MaxLength); }, MaxLength, 0, Way::Type,
     [] { return QString("8"); }, [] { return Repeat('7', MaxLength); }},
    {"TypedAtTheStartOfAFullEdit", [] { return Repeat('7', MaxLength); }, 0, 0, Way::Type,
     [] { return QString("8"); }, [] { return "8" + Repeat('7', MaxLength - 1); }},
    {"InsertedPastTheLimit", [] { return QString(); }, 0, 0, Way::Insert,
     [] { return Repeat('b', MaxLength + 5); }, [] { return Repeat('b', MaxLength); }},
};

class EditEntry : public EditLimitTest, public testing::WithParamInterface<Entry> {};

// Qt's own length limit would cut a paste too, but copies the rest of the pasted text once
// for every character it keeps: with it the first rows run for minutes, and the test's
// timeout fails them.
TEST_P(EditEntry, KeepsTheFirstMaxLengthCharacters) {
    const Entry& entry = GetParam();
    line_->setText(entry.Before());
    if (entry.SelectionLength > 0)
        line_->setSelection(static_cast<int>(entry.SelectionStart),
                            static_cast<int>(entry.SelectionLength));
    else
        line_->setCursorPosition(static_cast<int>(entry.SelectionStart));
    switch (entry.How) {
    case Way::Paste:
        QGuiApplication::clipboard()->setText(entry.Entered());
        QTest::keyClick(line_, Qt::Key_V, Qt::ControlModifier);
        break;
    case Way::Type:
        QTest::keyClicks(line_, entry.Entered());
        break;
    case Way::Insert:
        line_->insert(entry.Entered());
        break;
    }
    ExpectHeld(entry.Held());
}

INSTANTIATE_TEST_SUITE_P(Window, EditEntry, testing::ValuesIn(Entries), RowName());

// A blinking cursor repaints its edit twice a second, and Qt lays out the edit's whole text
// at every paint: with a megabyte that kept a third of a core busy.
TEST_F(EditLimitTest, CursorStaysStillOnlyWhileTheFocusedEditHoldsALongText) {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int blinking = hints->cursorFlashTime();
    ASSERT_GT(blinking, 0);
    auto* other = new TEdit(form_);
    form_->Show();
    QWidget* window = QtWidget(form_);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    line_->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), line_);
    EXPECT_EQ(hints->cursorFlashTime(), blinking);
    edit_->SetText(std::string(100000, '7'));
    EXPECT_EQ(hints->cursorFlashTime(), 0);
    QtWidget(other)->setFocus();
    EXPECT_EQ(hints->cursorFlashTime(), blinking);
    line_->setFocus();
    EXPECT_EQ(hints->cursorFlashTime(), 0);
    edit_->SetText("3*sin(6*t)");
    EXPECT_EQ(hints->cursorFlashTime(), blinking);
}

} // namespace
