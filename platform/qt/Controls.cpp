// Controls on Qt widgets: geometry, visibility, fonts and colours through the widget, and the
// tab order as Qt's focus chain.
#include "platform/api/Controls.h"

#include "platform/qt/QtFonts.h"
#include "platform/qt/QtNative.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

TControl::TControl(TWinControl* parent, TNativeControl* native) : parent_(parent), native_(native) {
    if (parent) {
        QtWidget(this)->setParent(QtWidget(parent));
        parent->children_.emplace_back(this);
    }
}

TControl::~TControl() {
    delete QtWidget(this);
}

int TControl::Left() const {
    return QtWidget(this)->x();
}
int TControl::Top() const {
    return QtWidget(this)->y();
}
int TControl::Width() const {
    return QtWidget(this)->width();
}
int TControl::Height() const {
    return QtWidget(this)->height();
}
void TControl::SetLeft(int value) {
    QtWidget(this)->move(value, QtWidget(this)->y());
}
void TControl::SetTop(int value) {
    QtWidget(this)->move(QtWidget(this)->x(), value);
}
void TControl::SetWidth(int value) {
    QtWidget(this)->resize(value, QtWidget(this)->height());
}
void TControl::SetHeight(int value) {
    QtWidget(this)->resize(QtWidget(this)->width(), value);
}

// The control's own flag, not whether it can be seen: a hidden parent does not change it.
bool TControl::Visible() const {
    return !QtWidget(this)->isHidden();
}
void TControl::SetVisible(bool value) {
    QtWidget(this)->setVisible(value);
}

void TControl::SetAlign(TAlign value) {
    align_ = value;
    if (value == alClient && parent_) {
        QWidget* area = QtWidget(parent_);
        SetBounds(0, 0, area->width(), area->height());
    }
}

void TControl::ShowOwnFont() {
    if (!font_) return;
    QWidget* widget = QtWidget(this);
    widget->setFont(ToQFont(*font_));
    QPalette palette = widget->palette();
    QColor text(GetRValue(font_->Color), GetGValue(font_->Color), GetBValue(font_->Color));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

void TControl::SetColor(TColor value) {
    color_ = value;
    QWidget* widget = QtWidget(this);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window,
                     QColor(GetRValue(value), GetGValue(value), GetBValue(value)));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Whether a control can take the focus follows its widget: buttons, edits and check boxes
// can, panels and labels cannot.
TWinControl::TWinControl(TWinControl* parent, TNativeControl* native)
    : TControl(parent, native),
      focusable_(reinterpret_cast<QWidget*>(native)->focusPolicy() != Qt::NoFocus) {
    if (parent) {
        parent->tabList_.push_back(this);
        parent->UpdateTabChain();
    }
}

void TWinControl::SetTabStop(bool value) {
    tabStop_ = value;
    if (focusable_) QtWidget(this)->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
    if (Parent()) Parent()->UpdateTabChain();
}

void TWinControl::SetFocusable(bool value) {
    focusable_ = value;
    QtWidget(this)->setFocusPolicy(!value     ? Qt::NoFocus
                                   : tabStop_ ? Qt::StrongFocus
                                              : Qt::ClickFocus);
    if (Parent()) Parent()->UpdateTabChain();
}

// Also before the window is shown: Qt then gives the focus to this control when the window
// becomes active.
void TWinControl::SetFocus() {
    QtWidget(this)->setFocus(Qt::OtherFocusReason);
}

// Qt keeps one focus chain per window; linking the focusable controls one after another in
// tab order puts every other widget outside the run, and Tab from the last wraps round to
// the first.
void TWinControl::UpdateTabChain() {
    std::vector<TWinControl*> chain;
    TopParent()->CollectTabChain(chain);
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(QtWidget(chain[i - 1]), QtWidget(chain[i]));
}
