// Forms and the application object. Stands in for the component library's TForm and
// TApplication: top-level windows with caption, position, outer size, font, colour, a
// creation event, an initially focused control and the platform's close handling; the
// application that creates forms, picks the main form, runs the message loop and shows the
// default error box. Leaves out form styles, border styles, window states, modal forms,
// close queries, hints, idle handling and the application's own events.
#pragma once

#include "platform/api/Controls.h"

#include <exception>
#include <string>
#include <vector>

// Width and Height are the designed outer size, from which the client area is derived with
// a fixed frame (4-pixel borders, a 23-pixel caption in place of the top border), so that
// the client size is the same whatever the window manager adds around it. Left and Top are
// the window's outer top-left corner.
//
// A form that the application creates (TApplication::CreateForm) is being designed until its
// creation completes: making it visible then only marks it to be shown once its creation
// handler has run, so that forms appear in the order their creation completes.
class TForm : public TWinControl {
  public:
    static constexpr int FrameBorder = 4;
    static constexpr int CaptionHeight = 23;

    TForm();
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& value);

    int Width() const override;
    int Height() const override;
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    int ClientWidth() const;
    int ClientHeight() const;

    bool Visible() const override;
    void SetVisible(bool value) override;

    // Whether the form would be rescaled for another screen resolution. It never is here:
    // sizes are pixels on every screen, and the flag is kept only so that a design reads
    // as it was made.
    bool Scaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }

    // The control that has the focus when the form is first shown.
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);

    TNotifyEvent OnCreate;

    // For the backends only: the form has appeared, the first time or again.
    void Shown();

  private:
    friend class TApplication;

    bool scaled_ = true;
    bool designing_ = false;
    bool showWhenCreated_ = false;
    bool shownBefore_ = false;
    TWinControl* activeControl_ = nullptr;
};

class TApplication : public TObject {
  public:
    TApplication();
    ~TApplication() override;

    // Prepares the windowing system. When it cannot start (no display, a platform that does
    // not load) it says why in one line on the standard error and ends the process with a
    // non-zero exit code. Without a window system there is nothing to prepare.
    void Initialize();

    // Creates a form of class T and stores it in `reference` before its creation handler
    // runs. The first form whose creation completes while there is no main form becomes the
    // main form. The application owns the form.
    template <class T> void CreateForm(T*& reference) {
        BeginDesign();
        T* form = nullptr;
        try {
            form = new T();
        } catch (...) {
            EndDesign();
            throw;
        }
        EndDesign();
        reference = form;
        CompleteCreation(form);
    }

    // Runs the message loop until Terminate; without a window system there are no messages
    // and it returns at once.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return mainForm_; }

    // The program's own file, with its folder.
    static std::string ExeName();

    // Gives the application's windows the icon of that name, as the desktop's icon themes
    // name it (looked up in the themes, then beside the program); without a window system
    // there is nothing to show it on.
    void SetIconName(const std::string& name);

    // Titles the default error box; by default the executable's file name without folder
    // and extension, its first letter in upper case and the others in lower case.
    std::string Title() const { return title_; }

    // The default error box: the message with a full stop added, the application's title,
    // the error icon and one OK button.
    void ShowException(const std::exception& error);
    // Called inside a catch block: shows the exception being handled and resets the
    // floating-point state, so that the program can go on.
    void HandleException();

    // Frees every form the application created and forgets the main form, as at the end of
    // the program; forms can then be created afresh, a new main form among them.
    void DestroyForms();

  private:
    friend class TForm;
    void BeginDesign();
    void EndDesign();
    void CompleteCreation(TForm* form);
    // Shows the default error box with this message, as the backend can.
    void ShowErrorBox(const std::string& message);

    std::vector<TForm*> forms_;
    TForm* mainForm_ = nullptr;
    std::string title_;
    bool terminated_ = false;
    bool running_ = false;
    int designDepth_ = 0;
};

extern TApplication* const Application;

// The default error box's text for an exception: its message with a full stop added.
std::string ErrorBoxText(const std::exception& error);
