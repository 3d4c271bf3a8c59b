// Whatever a person types into the eight boxes, with axes on or off, the Draw command ends:
// with the picture, a message or a fault box, never a crash, a hang or a write outside the
// plane. Runs headless on Qt's offscreen platform; the boxes are taken by a hook.
#include "panel/ControlPanel.h"
#include "plane/Draw2D.h"
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"
#include "platform/api/StdCtrls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int boxes = 0;

void StartOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    // The window backend on Qt's offscreen platform; the headless backend ignores it.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetBoxHook([](const TBoxShown&) { ++boxes; });
    Application->Initialize();
    Application->CreateForm(Control_Panel);
}

} // namespace

// The first byte sets the check box; the rest holds the texts of the formula, x1, x2, y1,
// y2, t1, t2 and segment boxes, one after another, separated by new lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    if (size == 0) return 0;
    Control_Panel->CheckBox1->SetChecked(data[0] & 1);
    std::vector<std::string> texts = {"3*sin(6*t)", "-4", "4", "-4", "4", "0", "6.28", "500"};
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t field = 0;
    for (size_t start = 0; field < texts.size() && start <= rest.size(); ++field) {
        size_t end = rest.find('\n', start);
        if (end == std::string::npos) end = rest.size();
        texts[field] = rest.substr(start, end - start);
        start = end + 1;
    }
    TEdit* edits[] = {Control_Panel->EditEq,  Control_Panel->EditX1, Control_Panel->EditX2,
                      Control_Panel->EditY1,  Control_Panel->EditY2, Control_Panel->EditFi1,
                      Control_Panel->EditFi2, Control_Panel->EditSeg};
    for (size_t i = 0; i < texts.size(); ++i)
        edits[i]->SetText(texts[i]);

    const int boxesBefore = boxes;
    Control_Panel->Button1->Click();
    // A command that drew no curve must have said why.
    if (!Control_Panel->ErrorText.empty() && boxes == boxesBefore) std::abort();
    return 0;
}
