// The application object's logic that does not depend on a window system: creating forms,
// picking the main form, handling the exceptions that leave event handlers.
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"
#include "platform/core/RunTime.h"

#include <filesystem>

namespace {

TApplication TheApplication;

std::string ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("application") : path.string();
}

// "polarcurve" gives "Polarcurve": the platform's way of titling an application that sets
// no title of its own.
std::string DefaultTitle() {
    std::string name = std::filesystem::path(ExecutablePath()).stem().string();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

} // namespace

TApplication* const Application = &TheApplication;

TApplication::TApplication() : title_(DefaultTitle()) {}

// The forms live until the process ends; their windows go with the process.
TApplication::~TApplication() = default;

std::string TApplication::ExeName() {
    return ExecutablePath();
}

void TApplication::BeginDesign() {
    ++designDepth_;
}
void TApplication::EndDesign() {
    --designDepth_;
}

void TApplication::CompleteCreation(TForm* form) {
    forms_.push_back(form);
    CallEvent(form->OnCreate, form);
    form->designing_ = false;
    if (form->showWhenCreated_) form->TWinControl::SetVisible(true);
    if (!mainForm_) mainForm_ = form;
}

std::string ErrorBoxText(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty() && message.back() != '.') message += '.';
    return message;
}

void TApplication::ShowException(const std::exception& error) {
    std::string message = ErrorBoxText(error);
    if (!GiveBoxToHook({mtError, title_, message})) ShowErrorBox(message);
}

void TApplication::HandleException() {
    ResetFloatingPointState();
    try {
        throw;
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception("Unknown exception"));
    }
    ResetFloatingPointState();
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        TForm* form = forms_.back();
        forms_.pop_back();
        delete form;
    }
    mainForm_ = nullptr;
    terminated_ = false;
}

// The one place where handlers are called: whatever a handler throws ends there, so no
// exception ever unwinds through a window system's event loop.
void CallEvent(const TNotifyEvent& handler, TObject* sender) {
    if (!handler) return;
    try {
        try {
            handler(sender);
        } catch (...) {
            Application->HandleException();
        }
    } catch (...) {
        // The error box itself failed; nothing is left to tell the person with.
        ResetFloatingPointState();
    }
}
