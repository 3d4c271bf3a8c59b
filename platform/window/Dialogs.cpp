// What every backend's boxes share: the title of each kind, and the hook that takes boxes
// nobody can answer.
#include "platform/api/Dialogs.h"

#include <utility>

namespace {

TBoxHook& BoxHook() {
    static TBoxHook hook;
    return hook;
}

} // namespace

std::string DialogTitle(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    case mtCustom:
        break;
    }
    return "";
}

void SetBoxHook(TBoxHook hook) {
    BoxHook() = std::move(hook);
}

bool GiveBoxToHook(const TBoxShown& box) {
    if (!BoxHook()) return false;
    BoxHook()(box);
    return true;
}
