// Forms as top-level Qt widgets: the caption, the system close box and the first showing.
#include "platform/api/Forms.h"

#include "platform/qt/QtNative.h"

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
    : TWinControl(nullptr, AsNative(new FormWidget(this))),
      designing_(Application->designDepth_ > 0) {}

std::string TForm::Caption() const {
    return QtWidget(this)->windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& value) {
    QtWidget(this)->setWindowTitle(QString::fromStdString(value));
}

// A form that appears takes the keyboard, as a new window does on the platform, and its
// active control gets the focus.
void TForm::Shown() {
    if (shownBefore_) return;
    shownBefore_ = true;
    if (activeControl_) activeControl_->SetFocus();
    QtWidget(this)->activateWindow();
}
