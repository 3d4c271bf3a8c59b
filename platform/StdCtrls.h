// Standard controls. Stands in for the component library's TButton, TEdit, TCheckBox and
// TStaticText with the properties and events the program uses: captions, texts, the checked
// state and click events. Leaves out default and cancel buttons, modal results, password
// characters, selection, read-only edits, grayed check boxes, alignment and borders.
#pragma once

#include "Controls.h"

#include <string>

// Pressed with the mouse, the space bar, or Enter while it has the focus.
class TButton : public TWinControl {
  public:
    explicit TButton(TWinControl* parent);

    std::string Caption() const;
    void SetCaption(const std::string& value);

    // Runs OnClick as a press of the button does.
    void Click();

    TNotifyEvent OnClick;
};

// A one-line edit that takes any text of any length.
class TEdit : public TWinControl {
  public:
    explicit TEdit(TWinControl* parent);

    std::string Text() const;
    void SetText(const std::string& value);
};

class TCheckBox : public TWinControl {
  public:
    explicit TCheckBox(TWinControl* parent);

    std::string Caption() const;
    void SetCaption(const std::string& value);

    bool Checked() const;
    void SetChecked(bool value);
};

// A caption that sizes itself to its text in its font and never takes the focus. In the
// symbol character set its Latin letters show as the Greek ones of the symbol font.
class TStaticText : public TWinControl {
  public:
    explicit TStaticText(TWinControl* parent);

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& value);

    // The size follows the caption: a size that is set is replaced at once.
    void SetWidth(int value) override;
    void SetHeight(int value) override;

  protected:
    void FontChanged() override;

  private:
    void ShowCaption();

    std::string caption_;
};
