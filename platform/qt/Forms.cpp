#include "Forms.h"

#include <QString>
#include <QWidget>

TForm::TForm() : TWinControl(nullptr, new QWidget) {}

TForm::~TForm() = default;

std::string TForm::Caption() const { return Widget()->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& value) {
    Widget()->setWindowTitle(QString::fromStdString(value));
}

int TForm::Width() const { return ClientWidth() + 2 * FrameBorder; }
int TForm::Height() const { return ClientHeight() + FrameBorder + CaptionHeight; }
void TForm::SetWidth(int value) { TWinControl::SetWidth(value - 2 * FrameBorder); }
void TForm::SetHeight(int value) { TWinControl::SetHeight(value - FrameBorder - CaptionHeight); }
int TForm::ClientWidth() const { return TWinControl::Width(); }
int TForm::ClientHeight() const { return TWinControl::Height(); }
