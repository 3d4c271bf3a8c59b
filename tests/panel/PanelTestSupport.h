// What the control panel's tests share: a fresh pair of windows for every test, a catcher
// for the modal dialogs a command opens, and ways to read the plane's bitmap.
#pragma once

#include "panel/ControlPanel.h"
#include "plane/Draw2D.h"
#include "platform/api/Forms.h"
#include "platform/qt/QtNative.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

inline constexpr uint8_t Background = 255;
inline constexpr uint8_t Blue = 180;
inline constexpr uint8_t Red = 5;
// The white of the label boxes: the canvas maps white to the first white entry, the cube's.
inline constexpr uint8_t LabelWhite = 215;

// A modal dialog as the person saw it.
struct SeenDialog {
    std::string Title;
    std::string Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    std::vector<std::string> Buttons; // without their '&' markers
};

// Closes every modal dialog that opens while it lives, and records it. Its timer can fire
// only while an event loop runs, which during a command means inside the dialog's own loop;
// there it finds the dialog as the active modal widget and presses its first button.
class DialogCatcher {
  public:
    DialogCatcher() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { CloseModalDialog(); });
        timer_.start();
    }
    const std::vector<SeenDialog>& Seen() const { return seen_; }

  private:
    void CloseModalDialog() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        SeenDialog dialog;
        dialog.Title = modal->windowTitle().toStdString();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            seen_.push_back(dialog);
            modal->close();
            return;
        }
        dialog.Text = box->text().toStdString();
        dialog.Icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            dialog.Buttons.push_back(button->text().remove('&').toStdString());
        seen_.push_back(dialog);
        box->buttons().front()->click();
    }

    QTimer timer_;
    std::vector<SeenDialog> seen_;
};

// Starts the system as main does, up to the message loop, and frees it afterwards.
class PanelTest : public testing::Test {
  protected:
    void SetUp() override {
        Application->CreateForm(Control_Panel);
        ASSERT_NE(Draw2D, nullptr);
    }
    void TearDown() override {
        Application->DestroyForms();
        Control_Panel = nullptr;
        Draw2D = nullptr;
    }

    // Presses Draw as the person does, closing and recording any dialog it opens.
    std::vector<SeenDialog> Draw() {
        DialogCatcher catcher;
        QTest::mouseClick(QtWidget(Control_Panel->Button1), Qt::LeftButton);
        return catcher.Seen();
    }

    // Replaces an edit's text by typing, as the person does.
    static void Type(TEdit* edit, const std::string& text) {
        auto* line = static_cast<QLineEdit*>(QtWidget(edit));
        line->selectAll();
        line->del();
        QTest::keyClicks(line, QString::fromStdString(text));
    }

    static const TBitmap& Bitmap() { return *Draw2D->Image1->Bitmap(); }

    static int CountPixels(uint8_t index) {
        int count = 0;
        for (int row = 0; row < Bitmap().Height(); ++row) {
            const uint8_t* bytes = Bitmap().ScanLine(row);
            for (int column = 0; column < Bitmap().Width(); ++column)
                count += bytes[column] == index;
        }
        return count;
    }

    static std::vector<uint8_t> Pixels() {
        std::vector<uint8_t> pixels;
        for (int row = 0; row < Bitmap().Height(); ++row)
            pixels.insert(pixels.end(), Bitmap().ScanLine(row),
                          Bitmap().ScanLine(row) + Bitmap().Width());
        return pixels;
    }

    static uint8_t Pixel(int column, int row) { return Bitmap().ScanLine(row)[column]; }

    // Marks every entry of the point list, so that the number a command wrote can be read
    // back: the command leaves the entries past its last point alone.
    static void MarkPoints() {
        for (auto& point : Draw2D->Points)
            point.X = std::numeric_limits<double>::quiet_NaN();
    }
    static int WrittenPoints() {
        int count = 0;
        while (count < static_cast<int>(std::size(Draw2D->Points)) &&
               !std::isnan(Draw2D->Points[count].X))
            ++count;
        return count;
    }
};
