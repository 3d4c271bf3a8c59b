#include "Dialogs.h"

#include <QMessageBox>
#include <utility>

namespace {

std::pair<QMessageBox::Icon, QString> KindOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return {QMessageBox::Warning, QStringLiteral("Warning")};
    case mtError:
        return {QMessageBox::Critical, QStringLiteral("Error")};
    case mtInformation:
        return {QMessageBox::Information, QStringLiteral("Information")};
    case mtConfirmation:
        return {QMessageBox::Question, QStringLiteral("Confirm")};
    case mtCustom:
        break;
    }
    return {QMessageBox::NoIcon, QString()};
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

TBoxHook& BoxHook() {
    static TBoxHook hook;
    return hook;
}

} // namespace

void SetBoxHook(TBoxHook hook) {
    BoxHook() = std::move(hook);
}

bool GiveBoxToHook(const TBoxShown& box) {
    if (!BoxHook()) return false;
    BoxHook()(box);
    return true;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, long) {
    auto [icon, title] = KindOf(type);
    if (GiveBoxToHook({type, title.toStdString(), text})) return mrOk;
    QMessageBox box(icon, title, QString::fromStdString(text));
    for (const ButtonResult& entry : ButtonResults)
        if (buttons.Contains(entry.Button)) box.addButton(entry.Standard);
    box.exec();
    auto* clicked = box.clickedButton();
    for (const ButtonResult& entry : ButtonResults)
        if (clicked && box.standardButton(clicked) == entry.Standard) return entry.Result;
    return mrCancel;
}
