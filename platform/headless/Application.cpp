// The application object without a window system: no loop to run, and boxes that go to the
// program's hook or, without one, to the standard error.
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"

#include <cstdio>

namespace {

void PrintBox(const TBoxShown& box) {
    std::fprintf(stderr, "%s: %s\n", box.Title.c_str(), box.Text.c_str());
}

} // namespace

void TApplication::Initialize() {}

void TApplication::Run() {}

void TApplication::SetIconName(const std::string&) {}

void TApplication::Terminate() {
    terminated_ = true;
}

void TApplication::ShowErrorBox(const std::string& message) {
    PrintBox({mtError, title_, message});
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons, long) {
    TBoxShown box{type, DialogTitle(type), text};
    if (!GiveBoxToHook(box)) PrintBox(box);
    return mrOk;
}
