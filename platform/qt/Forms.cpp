#include "Forms.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QString>
#include <QWidget>

// The window of a form: hands the system close box and the first showing to the form.
class FormWidget : public QWidget {
  public:
    explicit FormWidget(TForm* form) : form_(form) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (Application->MainForm() == form_) Application->Terminate();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous()) form_->Shown();
    }

  private:
    TForm* form_;
};

TForm::TForm()
    : TWinControl(nullptr, new FormWidget(this)), designing_(Application->designDepth_ > 0) {}

TForm::~TForm() = default;

std::string TForm::Caption() const {
    return Widget()->windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& value) {
    Widget()->setWindowTitle(QString::fromStdString(value));
}

int TForm::Width() const {
    return ClientWidth() + 2 * FrameBorder;
}
int TForm::Height() const {
    return ClientHeight() + CaptionHeight + FrameBorder;
}
void TForm::SetWidth(int value) {
    TWinControl::SetWidth(value - 2 * FrameBorder);
}
void TForm::SetHeight(int value) {
    TWinControl::SetHeight(value - CaptionHeight - FrameBorder);
}
int TForm::ClientWidth() const {
    return TWinControl::Width();
}
int TForm::ClientHeight() const {
    return TWinControl::Height();
}

bool TForm::Visible() const {
    return designing_ ? showWhenCreated_ : TWinControl::Visible();
}

void TForm::SetVisible(bool value) {
    if (designing_)
        showWhenCreated_ = value;
    else
        TWinControl::SetVisible(value);
}

void TForm::SetActiveControl(TWinControl* control) {
    activeControl_ = control;
    if (control && shownBefore_) control->SetFocus();
}

void TForm::Close() {
    Widget()->close();
}

// A form that appears takes the keyboard, as a new window does on the platform, and its
// active control gets the focus.
void TForm::Shown() {
    if (shownBefore_) return;
    shownBefore_ = true;
    if (activeControl_) activeControl_->SetFocus();
    Widget()->activateWindow();
}
