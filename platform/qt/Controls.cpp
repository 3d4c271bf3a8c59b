#include "Controls.h"

#include <QWidget>

TControl::TControl(TWinControl* parent, QWidget* widget) : parent_(parent), widget_(widget) {
    if (parent) {
        widget_->setParent(parent->Widget());
        parent->children_.emplace_back(this);
    }
}

TControl::~TControl() { delete widget_; }

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
void TControl::SetLeft(int value) { widget_->move(value, widget_->y()); }
void TControl::SetTop(int value) { widget_->move(widget_->x(), value); }
void TControl::SetWidth(int value) { widget_->resize(value, widget_->height()); }
void TControl::SetHeight(int value) { widget_->resize(widget_->width(), value); }

void TControl::SetBounds(int left, int top, int width, int height) {
    SetLeft(left);
    SetTop(top);
    SetWidth(width);
    SetHeight(height);
}

// The control's own flag, not whether it can be seen: a hidden parent does not change it.
bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::SetVisible(bool value) { widget_->setVisible(value); }

void TControl::SetAlign(TAlign value) {
    align_ = value;
    if (value == alClient && parent_) {
        SetBounds(0, 0, parent_->Widget()->width(), parent_->Widget()->height());
    }
}

TWinControl::TWinControl(TWinControl* parent, QWidget* widget) : TControl(parent, widget) {}

// Children go first, each taking its widget with it, so Qt never deletes a widget twice.
TWinControl::~TWinControl() {
    while (!children_.empty())
        children_.pop_back();
}
