// Standard controls. Stands in for the component library's TButton, TEdit, TCheckBox and
// TStaticText with the properties and events the program uses: captions, texts, the checked
// state and click events. Leaves out default and cancel buttons, modal results, password
// characters, selection, read-only edits, grayed check boxes, alignment and borders.
#pragma once

#include "platform/api/Controls.h"

#include <cstddef>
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

// A one-line edit that holds at most MaxLength characters, counted as Qt counts them (UTF-16
// code units, so a character beyond U+FFFF counts two). Whatever is typed, pasted or set,
// the edit keeps the first MaxLength characters of the text it would hold, and never half
// of a character.
class TEdit : public TWinControl {
  public:
    // Qt lays out an edit's whole text at every paint and keeps that layout: ten megabytes
    // pasted into one edit took 750 MB, and Draw's answer 12 s. A megabyte, the largest
    // text the Draw command is checked with, takes about 100 MB and under a second.
    static constexpr size_t MaxLength = size_t{1} << 20;

    explicit TEdit(TWinControl* parent);

    std::string Text() const;
    // Here, in both backends alike, so that the same value gives the same text.
    void SetText(const std::string& value);

  private:
    // The backend's part of SetText, given a text that fits.
    void ShowText(const std::string& value);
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
