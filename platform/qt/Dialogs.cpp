// Message dialogs as modal QMessageBox windows.
#include "Dialogs.h"

#include <QMessageBox>

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonResult {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
    TModalResult Result;
};

constexpr ButtonResult ButtonResults[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

} // namespace

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, long) {
    std::string title = DialogTitle(type);
    if (GiveBoxToHook({type, title, text})) return mrOk;
    QMessageBox box(IconOf(type), QString::fromStdString(title), QString::fromStdString(text));
    for (const ButtonResult& entry : ButtonResults)
        if (buttons.Contains(entry.Button)) box.addButton(entry.Standard);
    box.exec();
    auto* clicked = box.clickedButton();
    for (const ButtonResult& entry : ButtonResults)
        if (clicked && box.standardButton(clicked) == entry.Standard) return entry.Result;
    return mrCancel;
}
