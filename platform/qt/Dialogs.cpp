// Message dialogs as modal QMessageBox windows.
#include "platform/api/Dialogs.h"

#include "platform/qt/ModalBox.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Qt does not notice when another X client destroys one of its windows: the widget still
// counts as shown, and a box's modal loop would wait for an answer that can no longer come,
// with every other window blocked. The X server tells every client that selected structure
// events on a window (Qt does, on its own windows) when the window is destroyed.
class TVanishingBoxes final : public QAbstractNativeEventFilter {
  public:
    // One filter for the process, installed on the running application's event dispatcher.
    static TVanishingBoxes& Instance() {
        static TVanishingBoxes boxes;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher && boxes.dispatcher_ != dispatcher) {
            boxes.dispatcher_ = dispatcher;
            dispatcher->installNativeEventFilter(&boxes);
        }
        return boxes;
    }

    void Watch(QMessageBox* box) { shown_.push_back(box); }
    void Forget(QMessageBox* box) { std::erase(shown_, box); }

    // Qt goes on to hide and destroy the vanished window; the X errors that this gives are
    // harmless, and Qt shows them only when its xcb logging is switched on.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY)
            Vanished(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return false;
    }

  private:
    void Vanished(xcb_window_t window) {
        for (QMessageBox* box : shown_) {
            if (box->internalWinId() != window) continue;
            // Later, outside Qt's handling of the X event.
            QMetaObject::invokeMethod(
                box, [box] { CloseVanished(box); }, Qt::QueuedConnection);
        }
    }

    // As its close box would: a box with an escape button (its only button, say) ends as if
    // that was pressed; one that refuses to close is ended unanswered.
    static void CloseVanished(QMessageBox* box) {
        box->close();
        if (box->isVisible()) box->reject();
    }

    QPointer<QAbstractEventDispatcher> dispatcher_;
    std::vector<QMessageBox*> shown_;
};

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
    {mbOK, QMessageBox::Ok, mrOk},
    {mbRetry, QMessageBox::Retry, mrRetry},
};

} // namespace

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, long) {
    std::string title = DialogTitle(type);
    if (GiveBoxToHook({type, title, text})) return mrOk;
    QMessageBox box(IconOf(type), QString::fromStdString(title), QString::fromStdString(text));
    for (const ButtonResult& entry : ButtonResults)
        if (buttons.Contains(entry.Button)) box.addButton(entry.Standard);
    ExecMessageBox(box);
    auto* clicked = box.clickedButton();
    for (const ButtonResult& entry : ButtonResults)
        if (clicked && box.standardButton(clicked) == entry.Standard) return entry.Result;
    return mrCancel;
}

void ExecMessageBox(QMessageBox& box) {
    TVanishingBoxes& boxes = TVanishingBoxes::Instance();
    boxes.Watch(&box);
    box.exec();
    boxes.Forget(&box);
}
