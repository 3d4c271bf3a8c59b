// The windowing layer on its own: the application object, the default error box around
// every handler, and the controls' limits.
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"
#include "platform/api/StdCtrls.h"
#include "platform/core/RunTime.h"
#include "platform/qt/QtNative.h"
#include "tests/panel/PanelTestSupport.h"

#include <QAbstractEventDispatcher>
#include <QLineEdit>
#include <cfenv>
#include <xcb/xcb.h>

namespace {

// A form whose creation handler fails, as a failing CreatePlane would.
class FailingForm : public TForm {
  public:
    FailingForm() {
        SetCaption("Designed");
        SetVisible(true);
        OnCreate = [this](TObject*) {
            Created = true;
            throw EOSError(87, "The parameter is incorrect");
        };
    }
    bool Created = false;
};

class WindowingTest : public testing::Test {
  protected:
    void TearDown() override { Application->DestroyForms(); }
};

} // namespace

TEST_F(WindowingTest, TitleIsTheExecutableNameCapitalised) {
    EXPECT_EQ(Application->Title(), "Panel_test");
}

TEST_F(WindowingTest, ExceptionFromACreationHandlerIsShownAndTheFormStillAppears) {
    FailingForm* form = nullptr;
    DialogCatcher catcher;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Created);
    ASSERT_EQ(catcher.Seen().size(), 1u);
    EXPECT_EQ(catcher.Seen()[0].Title, Application->Title());
    EXPECT_EQ(catcher.Seen()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(catcher.Seen()[0].Text, "The parameter is incorrect.");
    EXPECT_EQ(catcher.Seen()[0].Buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->Caption(), "Designed");
    EXPECT_EQ(Application->MainForm(), form);
}

// A form made visible in its design appears only once its creation handler has run, so a
// form created inside that handler completes first and becomes the main form.
TEST_F(WindowingTest, FormCreatedInsideAnotherCreationHandlerBecomesTheMainForm) {
    struct Inner : TForm {
        Inner() { SetVisible(true); }
    };
    struct Outer : TForm {
        Outer() {
            SetVisible(true);
            OnCreate = [this](TObject*) {
                OuterShownDuringCreation = QtWidget(this)->isVisible();
                Application->CreateForm(InnerForm);
                InnerShownAfterCreation = QtWidget(InnerForm)->isVisible();
            };
        }
        Inner* InnerForm = nullptr;
        bool OuterShownDuringCreation = true;
        bool InnerShownAfterCreation = false;
    };
    Outer* outer = nullptr;
    Application->CreateForm(outer);
    EXPECT_FALSE(outer->OuterShownDuringCreation);
    EXPECT_TRUE(outer->InnerShownAfterCreation);
    EXPECT_TRUE(QtWidget(outer)->isVisible());
    EXPECT_EQ(Application->MainForm(), outer->InnerForm);
}

TEST_F(WindowingTest, ExceptionFromAClickHandlerIsShownAndResetsTheFloatingPointState) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    auto* button = new TButton(form);
    button->OnClick = [](TObject*) {
        volatile double zero = 0.0;
        volatile double infinity = 1.0 / zero; // leaves the hardware's sticky flag set
        (void)infinity;
        RaiseZeroDivide();
    };
    DialogCatcher catcher;
    QTest::mouseClick(QtWidget(button), Qt::LeftButton);
    ASSERT_EQ(catcher.Seen().size(), 1u);
    EXPECT_EQ(catcher.Seen()[0].Text, "Floating point division by zero.");
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);
}

TEST_F(WindowingTest, ErrorDialogHasItsTitleIconAndOneOkButton) {
    DialogCatcher catcher;
    EXPECT_EQ(MessageDlg("Dělení nulou", mtError, {mbOK}, 0), mrOk);
    ASSERT_EQ(catcher.Seen().size(), 1u);
    EXPECT_EQ(catcher.Seen()[0].Title, "Error");
    EXPECT_EQ(catcher.Seen()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(catcher.Seen()[0].Text, "Dělení nulou");
    EXPECT_EQ(catcher.Seen()[0].Buttons, std::vector<std::string>{"OK"});
}

namespace {

using test_support::PrintTo;

// Another X client may destroy a box's window while it shows (xdotool windowclose does); the
// X server then tells Qt's connection. Here the notice goes to the application's native
// event filters as Qt's xcb platform hands it on: the offscreen platform has no X server.
// Before it, a notice about another window, which must leave the box alone.
class BoxDestroyer {
  public:
    BoxDestroyer() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
        timer_.start();
    }
    bool OutlivedAnotherWindow() const { return outlived_; }

  private:
    static void NotifyDestroyed(WId window) {
        xcb_destroy_notify_event_t event{};
        event.response_type = XCB_DESTROY_NOTIFY;
        event.event = event.window = static_cast<xcb_window_t>(window);
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event,
                                                                &result);
    }

    void Step() {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || step_ == 2) return;
        if (box->internalWinId() == 0) ADD_FAILURE() << "the box has no window id";
        if (step_ == 0) {
            NotifyDestroyed(box->internalWinId() + 1);
        } else {
            outlived_ = box->isVisible();
            NotifyDestroyed(box->internalWinId());
        }
        ++step_;
    }

    QTimer timer_;
    int step_ = 0;
    bool outlived_ = false;
};

struct VanishingBox {
    const char* Name;
    // Opens the box and gives back what it answered.
    int (*Open)();
    int Answer;
};

class VanishingBoxTest : public WindowingTest, public testing::WithParamInterface<VanishingBox> {};

// Without the notice's handling the box's modal loop waits for ever: the timeout fails it.
TEST_P(VanishingBoxTest, EndsAsItsCloseBoxWould) {
    BoxDestroyer destroyer;
    EXPECT_EQ(GetParam().Open(), GetParam().Answer);
    EXPECT_TRUE(destroyer.OutlivedAnotherWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

const VanishingBox VanishingBoxes[] = {
    {"ErrorDialogAsIfOkWasPressed", [] { return MessageDlg("Chybny vyraz", mtError, {mbOK}, 0); },
     mrOk},
    // The platform's box gives no answer back: that its command ends is the test.
    {"FaultBox",
     [] {
         CallEvent([](TObject*) { RaiseZeroDivide(); }, nullptr);
         return static_cast<int>(mrOk);
     },
     mrOk},
    // No button of these answers a close box: the box ends unanswered.
    {"BoxWithoutAnEscapeButton",
     [] {
         return MessageDlg("?", mtConfirmation, {mbYes, mbRetry}, 0);
     },
     mrCancel},
};

INSTANTIATE_TEST_SUITE_P(Destroyed, VanishingBoxTest, testing::ValuesIn(VanishingBoxes),
                         test_support::RowName());

} // namespace

// Qt's line edit stops at 32,767 characters unless told otherwise; this one only at a
// megabyte (edit_limit_test.cpp).
TEST_F(WindowingTest, EditTakesTextsPastQtsDefaultLimit) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    auto* edit = new TEdit(form);
    std::string text(100000, '7');
    edit->SetText(text);
    EXPECT_EQ(edit->Text(), text);
    QTest::keyClick(QtWidget(edit), Qt::Key_End);
    QTest::keyClicks(QtWidget(edit), "8");
    EXPECT_EQ(edit->Text().size(), text.size() + 1);
}

TEST_F(WindowingTest, StaticTextSizesItselfToItsCaption) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    auto* text = new TStaticText(form);
    text->SetFont(TFont{"MS Sans Serif", -15, clWindowText, DEFAULT_CHARSET});
    text->SetCaption("x");
    text->SetBounds(10, 10, 200, 200);
    int narrow = text->Width();
    text->SetCaption("No. of Segm. ");
    EXPECT_LT(narrow, 200);
    EXPECT_GT(text->Width(), narrow);
    EXPECT_LT(text->Height(), 200);
    EXPECT_EQ(text->Left(), 10);
}

TEST_F(WindowingTest, ControlsWithoutAFontOfTheirOwnFollowTheForm) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    auto* button = new TButton(form);
    form->SetFont(TFont{"MS Sans Serif", -10, clWindowText, DEFAULT_CHARSET});
    EXPECT_EQ(button->Font().Height, -10);
    EXPECT_EQ(QtWidget(button)->font().pixelSize(), 10);
}
