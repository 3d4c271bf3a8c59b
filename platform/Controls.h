// Visual controls: the base of every control and of forms. Stands in for the component
// library's TControl and TWinControl: a position and size within the parent's client area,
// visibility and alignment, and ownership of child controls. Leaves out docking,
// anchors, constraints and messages.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QWidget;

class TObject {
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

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

    bool Visible() const;
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);

    TWinControl* Parent() const { return parent_; }

    // The Qt widget behind the control: for the platform layer and GUI tests only.
    QWidget* Widget() const { return widget_; }

  protected:
    // The control takes `widget` over; a parent, when given, owns the new control.
    TControl(TWinControl* parent, QWidget* widget);

  private:
    TWinControl* parent_;
    QWidget* widget_;
    TAlign align_ = alNone;
};

// A control that holds other controls and owns them.
class TWinControl : public TControl {
  public:
    ~TWinControl() override;

  protected:
    TWinControl(TWinControl* parent, QWidget* widget);

  private:
    friend class TControl;
    std::vector<std::unique_ptr<TControl>> children_;
};
