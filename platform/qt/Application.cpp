#include "Dialogs.h"
#include "Forms.h"
#include "RunTime.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// Qt reports a display it cannot reach with a page of plugin advice and an abort; the
// person starting the program needs one line and a plain failure code.
std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : "";
}

[[noreturn]] void NoDisplay(const std::string& why) {
    std::string name = std::filesystem::path(ExecutablePath()).filename().string();
    std::fprintf(stderr, "%s: cannot open its windows: %s\n", name.c_str(), why.c_str());
    std::exit(1);
}

void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) return;
    std::string display = DisplayName();
    NoDisplay(display.empty() ? "no display" : "no display at " + display);
}

} // namespace

TApplication* const Application = &TheApplication;

TApplication::TApplication() : title_(DefaultTitle()) {}

// The forms live until the process ends; their windows go with the process.
TApplication::~TApplication() = default;

void TApplication::Initialize() {
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && DisplayName().empty() &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            NoDisplay("no display (DISPLAY is not set); run it on a desktop");
        static std::string program = ExecutablePath();
        static char* arguments[] = {program.data(), nullptr};
        static int count = 1;
        QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
        new QApplication(count, arguments);
        qInstallMessageHandler(previous);
    }
    // Only closing the main form ends the program, not closing the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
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
    if (form->showWhenCreated_) form->Widget()->show();
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
    if (terminated_) return;
    running_ = true;
    QApplication::exec();
    running_ = false;
}

// Qt's exit also ends every event loop started after it until the main loop runs again, so
// it is called only while the main loop runs.
void TApplication::Terminate() {
    terminated_ = true;
    if (running_) QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty() && message.back() != '.') message += '.';
    if (GiveBoxToHook({mtError, title_, message})) return;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                    QString::fromStdString(message), QMessageBox::Ok);
    box.exec();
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
// exception ever unwinds through Qt's event loop.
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
