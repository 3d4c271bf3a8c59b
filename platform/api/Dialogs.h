// Message dialogs. Stands in for the component library's MessageDlg: a modal box with a
// title and icon for its kind, the text and the chosen buttons. Leaves out help contexts,
// custom captions, positions and check boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons a box can offer; a box of Yes and Retry has none that answers its close box.
enum TMsgDlgBtn { mbYes, mbOK, mbRetry };

// A set of buttons, written as the platform writes it: {mbOK}.
class TMsgDlgButtons {
  public:
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn button : buttons)
            bits_ |= 1u << button;
    }
    bool Contains(TMsgDlgBtn button) const { return bits_ & (1u << button); }

  private:
    uint32_t bits_ = 0;
};

// Numbered as the platform numbers them, so that an answer keeps its value.
enum TModalResult { mrOk = 1, mrCancel = 2, mrRetry = 4, mrYes = 6 };

// Shows `text` in a modal box titled by its kind ("Error" for mtError) and waits until it is
// closed; returns the button that closed it. The help context is accepted and unused.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, long helpContext);

// The title of a box of that kind: "Error" for mtError, and so on; empty for mtCustom.
std::string DialogTitle(TMsgDlgType type);

// A box as it would be shown: its kind, title and text.
struct TBoxShown {
    TMsgDlgType Type;
    std::string Title;
    std::string Text;
};

// Where nobody can answer a box (the render tool, any run without a user), a hook may take
// every box instead of showing it: MessageDlg then returns mrOk at once, and so does the
// default error box. An empty hook, the default, shows the boxes; without a window system,
// "showing" is a line on the standard error.
using TBoxHook = std::function<void(const TBoxShown&)>;
void SetBoxHook(TBoxHook hook);
// True when a hook took the box.
bool GiveBoxToHook(const TBoxShown& box);
