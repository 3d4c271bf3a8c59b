// Visual controls: the base of every control and of forms. Stands in for the component
// library's TControl and TWinControl: a position and size within the parent's client area,
// visibility and alignment, a font and a colour (inherited from the parent unless set), the
// tab order and focus, and ownership of child controls. Leaves out docking, anchors,
// constraints, hints, drag and drop, and messages.
#pragma once

#include "platform/core/Graphics.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The backend's own object behind a control: a Qt widget in the window program, a record of
// the control's properties in the headless one. Opaque here, so that the system's code and
// these headers name no type of either backend.
struct TNativeControl;

class TObject {
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Calls an event handler the way the platform calls every handler: an exception that leaves
// it is shown in the application's default error box and goes no further. An empty handler
// is not called.
void CallEvent(const TNotifyEvent& handler, TObject* sender);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The face of buttons and dialogs, fixed here: there is no desktop scheme to follow.
constexpr TColor clBtnFace = 0xF0F0F0;

class TWinControl;

class TControl : public TObject {
  public:
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    virtual int Left() const;
    virtual int Top() const;
    virtual int Width() const;
    virtual int Height() const;
    virtual void SetLeft(int value);
    virtual void SetTop(int value);
    virtual void SetWidth(int value);
    virtual void SetHeight(int value);
    void SetBounds(int left, int top, int width, int height);

    virtual bool Visible() const;
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);

    // The control's own font, or while it has none (ParentFont) its parent's.
    TFont Font() const;
    void SetFont(const TFont& value);
    bool ParentFont() const { return !font_.has_value(); }

    // The background colour, or while none is set its parent's.
    TColor Color() const;
    void SetColor(TColor value);

    TWinControl* Parent() const { return parent_; }

    // The backend's object behind the control, for the backends only: platform/qt/QtNative.h
    // gives the Qt widget behind it to what must reach the real widget.
    TNativeControl* Native() const { return native_; }

  protected:
    // The control takes `native` over; a parent, when given, owns the new control.
    TControl(TWinControl* parent, TNativeControl* native);

    // Lets a control redo what depends on its font (a static text re-sizes itself).
    virtual void FontChanged() {}

  private:
    friend class TWinControl;
    void ApplyFont();
    // The backend shows the control's own font (a window system draws with it).
    void ShowOwnFont();

    TWinControl* parent_;
    TNativeControl* native_;
    TAlign align_ = alNone;
    std::optional<TFont> font_;
    std::optional<TColor> color_;
};

// A control that holds other controls, owns them and can take the keyboard focus.
class TWinControl : public TControl {
  public:
    ~TWinControl() override;

    // The position of the control in its parent's tab order, from 0: the order of creation.
    int TabOrder() const;
    // Whether the Tab key stops at the control. Controls that never take the focus (static
    // texts) keep their place in the order but are passed over.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value);

    void SetFocus();

  protected:
    TWinControl(TWinControl* parent, TNativeControl* native);
    // For controls that cannot take the focus at all.
    void SetFocusable(bool value);

  private:
    friend class TControl;
    friend class TForm;
    // The Tab key follows the tab orders, depth first, through every focusable control.
    void CollectTabChain(std::vector<TWinControl*>& chain) const;
    void UpdateTabChain();
    TWinControl* TopParent();

    std::vector<std::unique_ptr<TControl>> children_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = true;
    bool focusable_ = true;
};
