#include "platform/api/StdCtrls.h"

#include "platform/qt/QtFonts.h"
#include "platform/qt/QtNative.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QValidator>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// How many of the first `limit` code units of `text` an edit keeps: never half of a
// character beyond U+FFFF.
qsizetype Fitting(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text.size();
    return limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}

constexpr auto MaxLength = static_cast<qsizetype>(TEdit::MaxLength);

// Keeps an edit's text to its first TEdit::MaxLength characters, however the text comes in:
// typed, pasted, dropped or set. Qt's own maxLength would cut a paste to the room left, but
// Qt 6.4 then copies the whole rest of the pasted text again for every character it keeps:
// ten megabytes pasted into an edit limited to one had not gone in after two minutes. So Qt's limit
// is left out of the way, and this validator, which Qt asks after every change, cuts the text.
class TLengthLimit final : public QValidator {
  public:
    using QValidator::QValidator;

    State validate(QString& text, int& position) const override {
        qsizetype kept = Fitting(text, MaxLength);
        if (kept < text.size()) {
            text.truncate(kept);
            position = static_cast<int>(std::min<qsizetype>(position, kept));
        }
        return Acceptable;
    }
};

// Qt also keeps one undo step for every character it inserts: ten megabytes pasted whole
// cost seconds and 250 MB before the validator could cut them. A paste from the keyboard
// that would overflow the edit is cut first to the room after its start (the validator then
// cuts whatever follows it), so the edit ends as it would with the whole paste.
class TPasteLimit final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events also reach the filter while the edit is being destroyed, when it is no
        // longer a QLineEdit: only a key press of a live edit is looked at.
        if (event->type() != QEvent::KeyPress) return false;
        auto* line = qobject_cast<QLineEdit*>(watched);
        if (!line || line->isReadOnly() ||
            !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        QString pasted = QGuiApplication::clipboard()->text();
        if (line->text().size() - line->selectedText().size() + pasted.size() <= MaxLength)
            return false;
        qsizetype start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        line->insert(pasted.left(Fitting(pasted, MaxLength - start)));
        return true;
    }
};

// Qt lays out an edit's whole text again at every paint, and a blinking cursor repaints its
// edit twice a second: with a megabyte in the focused edit that kept more than a quarter of
// a core busy while nobody did anything. Past this length the cursor stays on instead. Qt offers no
// blinking per edit, so the application's flash time is set to 0 while such an edit has the
// focus, and given back afterwards.
constexpr qsizetype SteadyCursorLength = 4096;

void UpdateCursorBlink() {
    static std::optional<int> savedFlashTime;
    QStyleHints* hints = QGuiApplication::styleHints();
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    bool steady = focused && focused->text().size() > SteadyCursorLength;
    if (steady && !savedFlashTime) {
        savedFlashTime = hints->cursorFlashTime();
        hints->setCursorFlashTime(0);
    } else if (!steady && savedFlashTime) {
        hints->setCursorFlashTime(*savedFlashTime);
        savedFlashTime.reset();
    }
}

// Once for the application, whose focus moves between the edits.
void FollowFocusForCursorBlink() {
    static QPointer<QApplication> followed;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || followed == application) return;
    followed = application;
    QObject::connect(application, &QApplication::focusChanged, application,
                     [] { UpdateCursorBlink(); });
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
    auto* line = static_cast<QLineEdit*>(QtWidget(this));
    // Qt's own limit, 32,767 characters unless told otherwise, is left out of the way.
    line->setMaxLength(INT_MAX);
    line->setValidator(new TLengthLimit(line));
    line->installEventFilter(new TPasteLimit(line));
    QObject::connect(line, &QLineEdit::textChanged, line, [] { UpdateCursorBlink(); });
    FollowFocusForCursorBlink();
}

std::string TEdit::Text() const {
    return static_cast<QLineEdit*>(QtWidget(this))->text().toStdString();
}

void TEdit::ShowText(const std::string& value) {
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
