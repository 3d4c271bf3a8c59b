// Forms: top-level windows. Stands in for the component library's TForm. Position is the
// window's outer top-left corner; Width and Height are the designed outer size, from which
// the client area is derived with a fixed frame (4-pixel borders, a 23-pixel caption in place
// of the top border) so
// that the client size is the same whatever the window manager adds around it.
#pragma once

#include "Controls.h"

#include <string>

class TForm : public TWinControl {
  public:
    static constexpr int FrameBorder = 4;
    static constexpr int CaptionHeight = 23;

    TForm();
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& value);

    int Width() const override;
    int Height() const override;
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    int ClientWidth() const;
    int ClientHeight() const;
};
