// The application object on Qt: the QApplication, its event loop and the default error box.
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"
#include "platform/qt/ModalBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : "";
}

[[noreturn]] void CannotOpenWindows(const std::string& why) {
    std::string name = std::filesystem::path(TApplication::ExeName()).filename().string();
    std::fprintf(stderr, "%s: cannot open its windows: %s\n", name.c_str(), why.c_str());
    std::exit(1);
}

// What Qt said while it looked for its platform plugin.
std::vector<std::string>& StartupWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

std::string FirstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
}

// Qt reports a platform it cannot start with a page of plugin advice and an abort; the person
// starting the program needs one line and a plain failure code. A display that does not
// answer is "no display"; anything else (a plugin that does not load, an unknown platform,
// no compositor) is told in Qt's own words.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            StartupWarnings().push_back(FirstLine(message));
        return;
    }
    for (const std::string& warning : StartupWarnings()) {
        if (warning.find("could not connect to display") != std::string::npos) {
            std::string display = DisplayName();
            CannotOpenWindows(display.empty() ? "no display" : "no display at " + display);
        }
    }
    for (const std::string& warning : StartupWarnings())
        if (!warning.empty()) CannotOpenWindows(warning);
    CannotOpenWindows(FirstLine(message));
}

// The windows are designed in pixels, one line one pixel wide: Qt's scaling by the screen's
// resolution would double some pixels of the plane and not others. A scale factor the user
// asks for explicitly is kept, rounded to a whole one so that every pixel grows alike.
void KeepDesignedPixels() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        bool valid = false;
        double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&valid);
        long whole = valid && std::isfinite(factor) ? std::lround(std::min(factor, 16.0)) : 1;
        qputenv("QT_SCALE_FACTOR", QByteArray::number(static_cast<int>(std::max(whole, 1L))));
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

} // namespace

void TApplication::Initialize() {
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && DisplayName().empty() &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            CannotOpenWindows("no display (DISPLAY is not set); run it on a desktop");
        KeepDesignedPixels();
        static std::string program = ExeName();
        static char* arguments[] = {program.data(), nullptr};
        static int count = 1;
        QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
        new QApplication(count, arguments);
        qInstallMessageHandler(previous);
        StartupWarnings().clear();
    }
    // Only closing the main form ends the program, not closing the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Installed, the icon is in the themes' folders under the prefix (wherever that is); in the
// build tree, beside the program's folder in packaging/.
void TApplication::SetIconName(const std::string& name) {
    QString id = QString::fromStdString(name);
    QIcon icon = QIcon::fromTheme(id);
    if (icon.isNull()) {
        QDir programFolder = QFileInfo(QString::fromStdString(ExeName())).absoluteDir();
        for (const char* size : {"48x48", "128x128"}) {
            for (const QString& file :
                 {programFolder.filePath(QStringLiteral("../share/icons/hicolor/%1/apps/%2.png")
                                             .arg(QLatin1String(size), id)),
                  programFolder.filePath(
                      QStringLiteral("../packaging/icons/%1/%2.png").arg(QLatin1String(size), id))})
                if (QFileInfo::exists(file)) icon.addFile(file);
        }
    }
    QGuiApplication::setDesktopFileName(id);
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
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

void TApplication::ShowErrorBox(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                    QString::fromStdString(message), QMessageBox::Ok);
    ExecMessageBox(box);
}
