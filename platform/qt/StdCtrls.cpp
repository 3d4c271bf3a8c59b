#include "StdCtrls.h"

#include "QtFonts.h"
#include "QtNative.h"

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

TButton::TButton(TWinControl* parent) : TWinControl(parent, AsNative(new QPushButton)) {
    auto* button = static_cast<QPushButton*>(QtWidget(this));
    // Enter presses the focused button, as on the platform.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

std::string TButton::Caption() const {
    return static_cast<QPushButton*>(QtWidget(this))->text().toStdString();
}

void TButton::SetCaption(const std::string& value) {
    static_cast<QPushButton*>(QtWidget(this))->setText(ToQString(value));
}

TEdit::TEdit(TWinControl* parent) : TWinControl(parent, AsNative(new QLineEdit)) {
    // Qt's edit stops at 32,767 characters unless told otherwise.
    static_cast<QLineEdit*>(QtWidget(this))->setMaxLength(INT_MAX);
}

std::string TEdit::Text() const {
    return static_cast<QLineEdit*>(QtWidget(this))->text().toStdString();
}

void TEdit::SetText(const std::string& value) {
    static_cast<QLineEdit*>(QtWidget(this))->setText(ToQString(value));
}

TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent, AsNative(new QCheckBox)) {}

std::string TCheckBox::Caption() const {
    return static_cast<QCheckBox*>(QtWidget(this))->text().toStdString();
}

void TCheckBox::SetCaption(const std::string& value) {
    static_cast<QCheckBox*>(QtWidget(this))->setText(ToQString(value));
}

bool TCheckBox::Checked() const {
    return static_cast<QCheckBox*>(QtWidget(this))->isChecked();
}
void TCheckBox::SetChecked(bool value) {
    static_cast<QCheckBox*>(QtWidget(this))->setChecked(value);
}

TStaticText::TStaticText(TWinControl* parent) : TWinControl(parent, AsNative(new QLabel)) {
    auto* label = static_cast<QLabel*>(QtWidget(this));
    label->setTextFormat(Qt::PlainText);
    SetFocusable(false);
    ShowCaption();
}

// A symbol font's text is single bytes; every other caption is UTF-8.
void TStaticText::ShowCaption() {
    auto* label = static_cast<QLabel*>(QtWidget(this));
    TFont font = Font();
    label->setText(font.Charset == SYMBOL_CHARSET ? FontText(font, caption_) : ToQString(caption_));
    label->adjustSize();
}
