#include "StdCtrls.h"

#include "QtFonts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <climits>

namespace {

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TButton::TButton(TWinControl* parent) : TWinControl(parent, new QPushButton) {
    auto* button = static_cast<QPushButton*>(Widget());
    // Enter presses the focused button, as on the platform.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

std::string TButton::Caption() const {
    return static_cast<QPushButton*>(Widget())->text().toStdString();
}

void TButton::SetCaption(const std::string& value) {
    static_cast<QPushButton*>(Widget())->setText(ToQString(value));
}

void TButton::Click() {
    CallEvent(OnClick, this);
}

TEdit::TEdit(TWinControl* parent) : TWinControl(parent, new QLineEdit) {
    // Qt's edit stops at 32,767 characters unless told otherwise.
    static_cast<QLineEdit*>(Widget())->setMaxLength(INT_MAX);
}

std::string TEdit::Text() const {
    return static_cast<QLineEdit*>(Widget())->text().toStdString();
}

void TEdit::SetText(const std::string& value) {
    static_cast<QLineEdit*>(Widget())->setText(ToQString(value));
}

TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent, new QCheckBox) {}

std::string TCheckBox::Caption() const {
    return static_cast<QCheckBox*>(Widget())->text().toStdString();
}

void TCheckBox::SetCaption(const std::string& value) {
    static_cast<QCheckBox*>(Widget())->setText(ToQString(value));
}

bool TCheckBox::Checked() const {
    return static_cast<QCheckBox*>(Widget())->isChecked();
}
void TCheckBox::SetChecked(bool value) {
    static_cast<QCheckBox*>(Widget())->setChecked(value);
}

TStaticText::TStaticText(TWinControl* parent) : TWinControl(parent, new QLabel) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setTextFormat(Qt::PlainText);
    SetFocusable(false);
    ShowCaption();
}

void TStaticText::SetCaption(const std::string& value) {
    caption_ = value;
    ShowCaption();
}

void TStaticText::SetWidth(int) {
    ShowCaption();
}
void TStaticText::SetHeight(int) {
    ShowCaption();
}
void TStaticText::FontChanged() {
    ShowCaption();
}

// A symbol font's text is single bytes; every other caption is UTF-8.
void TStaticText::ShowCaption() {
    auto* label = static_cast<QLabel*>(Widget());
    TFont font = Font();
    label->setText(font.Charset == SYMBOL_CHARSET ? FontText(font, caption_) : ToQString(caption_));
    label->adjustSize();
}
