// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "vcl/classes.h"
#include "vcl/controls.h"
#include "vcl/graphics.h"

class QApplication;

namespace Vcl {

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter,
};

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;

class FormWindow;
class DestroyedWindowWatch;

// A top-level window with a sizeable frame. Left, Top, Width and Height are the outer frame's,
// ClientWidth and ClientHeight the area inside it that the controls are placed in. The
// window's font is every control's font.
class TForm : public TWinControl
{
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    // The buttons of the title bar, as the window manager is asked for them: the close button
    // comes with the system menu, minimise and maximise only with it.
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFont* Font() const { return FFont.get(); }
    // Qt scales every window by its screen's device pixel ratio, so the program never scales a
    // form itself; the setting is kept for what the program reads back.
    bool Scaled() const { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }

    void SetVisible(bool Value) override;
    // Asks the window to close, as its close box does; closing the main form ends Run.
    void Close();
    bool Active() const;

    // Runs OnCreate; the application's CreateForm calls it once the constructor is done.
    void DoCreate();

    TNotifyEvent OnCreate;

protected:
    void ColorChanged() override;
    void CaptionChanged() override;

private:
    friend class FormWindow;

    // The window's background in the form's colour: what the constructor and ColorChanged
    // apply.
    void ApplyColor();
    void FirstShow();
    void MatchSizeIncrement();
    void Centre();
    void FocusFirstTabStop();
    bool MoveFocus(bool Forward);

    TPosition FPosition = poDesigned;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    std::unique_ptr<TFont> FFont;
    bool FScaled = true;
    bool FShown = false;
    bool FCreated = false;
};

// The application object: it owns the forms and runs the message loop. Exactly one exists; it
// makes Qt's application object and must be made before any control.
class TApplication : public TComponent
{
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();
    bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
    void SetMainFormOnTaskBar(bool Value);
    TForm* MainForm() const { return FMainForm; }
    String Title() const;

    // Creates a form owned by the application, stores it in Reference and runs its OnCreate.
    // The first form created becomes the main form.
    template <typename T>
    void CreateForm(T*& Reference)
    {
        BeginCreateForm();
        Reference = new T(this);
        EndCreateForm(Reference);
    }

    // Shows the main form and runs the message loop until the application terminates, which
    // closing the main form does. Without a main form there is nothing to run.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Ends the application as its main form's close box does, so that the usual shutdown
    // follows; without a main form, Terminate. What a request from outside to end the program
    // (a signal) comes to.
    void CloseMainForm();

    // Processes the events waiting in the queue and returns.
    void ProcessMessages();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void BeginCreateForm();
    void EndCreateForm(TForm* Form);

    std::unique_ptr<QApplication> FApplication;
    std::unique_ptr<DestroyedWindowWatch> FDestroyedWindows;
    TForm* FMainForm = nullptr;
    bool FMainFormOnTaskBar = false;
    bool FTerminated = false;
};

extern TApplication* Application;

}  // namespace Vcl
