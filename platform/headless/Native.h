// What the headless backend keeps for a control in place of a window: its properties.
#pragma once

#include "platform/api/Controls.h"

#include <string>

struct TNativeControl {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Visible = true;
    // Whether the control can take the focus at all (buttons, edits, check boxes).
    bool Focusable = false;
    // A form's caption, a button's or check box's caption, an edit's text.
    std::string Text;
    bool Checked = false;
    // Set while the size is still to be worked out from the control's other properties (a
    // static text's from its caption): reading the size calls it first, and it clears itself.
    void (*MeasureSize)(const TControl& control) = nullptr;
};

inline TNativeControl* NewNative(bool focusable) {
    auto* native = new TNativeControl;
    native->Focusable = focusable;
    return native;
}
