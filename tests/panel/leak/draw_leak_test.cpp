// Ten thousand Draw commands in one process: the resident memory must settle after a
// warm-up. A leak of even a few hundred bytes a command, or a cache that grows with every
// command, shows as growth here. Boxes go to a hook, so a failing command cannot hang it.
#include "panel/ControlPanel.h"
#include "plane/Draw2D.h"
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"
#include "platform/qt/QtNative.h"

#include <QApplication>
#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// Resident set size in bytes, from the second field of /proc/self/statm.
long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

class DrawLeakTest : public testing::Test {
  protected:
    void SetUp() override {
        SetBoxHook([this](const TBoxShown& box) { boxes_.push_back(box.Text); });
        Application->CreateForm(Control_Panel);
        // Until the windows are exposed a repaint paints nothing, and the paint's memory is
        // part of what is measured.
        for (QWidget* window : {QtWidget(Control_Panel), QtWidget(Draw2D)})
            while (!window->windowHandle() || !window->windowHandle()->isExposed())
                QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void TearDown() override {
        Application->DestroyForms();
        Control_Panel = nullptr;
        Draw2D = nullptr;
        SetBoxHook(nullptr);
    }

    // A click as Qt delivers it, then the event loop's turn, as between a person's clicks.
    void Draws(int count) {
        auto* button = static_cast<QPushButton*>(QtWidget(Control_Panel->Button1));
        for (int draw = 0; draw < count; ++draw) {
            button->click();
            QApplication::processEvents();
        }
    }

    std::vector<std::string> boxes_;
};

TEST_F(DrawLeakTest, TenThousandDrawsKeepTheResidentMemory) {
    // AddressSanitizer keeps freed memory in quarantine, so the resident size grows there
    // without a leak; its own leak check at exit covers that build.
    if (AddressSanitizer) GTEST_SKIP() << "resident size is meaningless under AddressSanitizer";
    Draws(200);
    long before = ResidentBytes();
    Draws(10000);
    long after = ResidentBytes();
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    constexpr long Bound = 2 << 20;
    EXPECT_LE(after - before, Bound) << "from " << before << " to " << after << " bytes";
    std::printf("resident after the warm-up %ld kB, after 10,000 more draws %ld kB\n",
                before / 1024, after / 1024);
}

} // namespace
