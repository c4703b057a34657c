// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"

class QPaintEvent;

namespace Vcl {

enum TControlStyleFlag {
    csAcceptsControls,
    csCaptureMouse,
    csClickEvents,
    csFramed,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csNoStdEvents,
    csParentBackground,
};
using TControlStyle = TSet<TControlStyleFlag>;

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

using TTabOrder = int;

// Asks the handler for a text about the control, which it returns.
using TAccessibleTextEvent = std::function<String(TObject* Sender)>;

class TWinControl;
template <typename QtWidget>
class TControlWidget;

// A control shows inside its Parent, a windowed control whose client area its place is counted
// in; its owner (a different role) destroys it. Every control here is backed by one Qt widget
// that it owns: the widget is a child of the parent's widget and dies with the control.
class TControl : public TComponent
{
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return BoundsRect().x(); }
    int Top() const { return BoundsRect().y(); }
    int Width() const { return BoundsRect().width(); }
    int Height() const { return BoundsRect().height(); }
    void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
    void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
    void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
    void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
    // A negative width or height is taken as zero: the control is then empty.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);

    // The control keeps its distance to each anchored edge of the parent's client area; with
    // both edges of a direction anchored it stretches.
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    TControlStyle ControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle Value);

    String Caption() const { return FCaption; }
    void SetCaption(const String& Value);

    // Marks the whole control for repainting. Requests are merged until the next paint, which
    // comes from the message loop; before the control's window exists this does nothing.
    void Invalidate();

    // True once the window the control shows in has been made by the window system.
    bool HandleAllocated() const;

    // Naming the control also gives it the accessible name that the program has told for that
    // name (vcl/platform.h).
    void SetName(const String& Value) override;

    // What assistive technology reads out for the control besides its role and state. A name is
    // for a control whose text, or the lack of one, does not say what it is for; without a name
    // the control is read by its text.
    String AccessibleName() const { return FAccessibleName; }
    void SetAccessibleName(const String& Value);
    // A description of what the control shows. OnGetAccessibleDescription is asked again
    // whenever the control is marked for repainting, so it follows every change of what the
    // control shows, and a changed answer is announced to assistive technology at once.
    String AccessibleDescription() const { return FAccessibleDescription; }
    TAccessibleTextEvent OnGetAccessibleDescription;
    // With a delay above 0, a changed description is also spoken by the screen reader wherever
    // the keyboard focus is, once it has stayed unchanged for that many milliseconds: a quick
    // run of changes is spoken once, as its last description. Changes made while the control
    // is not on screen are not spoken. 0, the default, speaks none.
    int AccessibleAnnounceDelay() const { return FAccessibleAnnounceDelay; }
    void SetAccessibleAnnounceDelay(int Value);

protected:
    // The Qt widget that shows the control; the toolkit's other units and its tests reach it
    // through vcl/controls_p.h.
    QWidget* Widget() const { return FWidget; }

    // Takes ownership of the control's widget; called once by the concrete control.
    void SetWidget(QWidget* Widget);
    void DestroyWidget();

    // Hooks that follow a change once the control is made. A constructor applies its class's
    // own first state without them: in C++ a constructor or a destructor reaches no override of
    // a class derived from its own, so a hook called there would skip the next control's. The
    // lint test's clang-analyzer-optin.cplusplus.VirtualCall check keeps every constructor and
    // destructor of the tree to that.
    virtual void ColorChanged() {}
    virtual void ControlStyleChanged() {}
    virtual void CaptionChanged() {}
    // The widget was moved or resized, by the program or by the window system.
    virtual void BoundsChanged(bool Moved, bool Resized);

private:
    friend class TWinControl;
    friend struct ControlAccess;
    template <typename QtWidget>
    friend class TControlWidget;

    QRect BoundsRect() const;

protected:
    void ApplyVisible();

private:
    void UpdateAnchorRules();
    void FollowParent(QSize ParentClient);
    void UpdateAccessibleDescription();
    void DescribeAfterRepaint();

    QPointer<QWidget> FWidget;
    TWinControl* FParent = nullptr;
    TAnchors FAnchors{akLeft, akTop};
    QRect FAnchorBounds;
    QSize FAnchorParentClient;
    bool FHasAnchorRules = false;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clBtnFace;
    TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    String FCaption;
    String FAccessibleName;
    String FAccessibleDescription;
    int FAccessibleAnnounceDelay = 0;
    QPointer<QTimer> FAnnounceTimer;   // a child of the widget, made on the first announcement
    QPointer<QObject> FDescribeLater;  // a child of the widget, made on the first repaint request
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl
{
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const;

    // The place among the parent's windowed controls that Tab visits; clamped to the list.
    TTabOrder TabOrder() const;
    void SetTabOrder(TTabOrder Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);

    bool Focused() const;
    bool CanFocus() const;
    void SetFocus();
    // The widget that Tab gives the focus to.
    virtual QWidget* FocusTarget() const { return Widget(); }

    // Qt's backing store paints every window double-buffered, so only complete pictures reach
    // the screen whatever this says; the setting is kept for what the program reads back.
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value);
    bool ParentDoubleBuffered() const { return FParentDoubleBuffered; }
    void SetParentDoubleBuffered(bool Value);

    // Off: the control shows its own colour, so it is opaque; on: the parent's background
    // shows through.
    bool ParentBackground() const { return ControlStyle().Contains(csParentBackground); }
    void SetParentBackground(bool Value);

protected:
    // Destroys the child controls, then the widget; the concrete control's destructor calls it
    // so that no widget event reaches a half-destroyed control.
    void DestroyHandle();

    void BoundsChanged(bool Moved, bool Resized) override;

    // The windowed controls inside this one in the order Tab visits them, nested ones included.
    void CollectTabStops(std::vector<TWinControl*>& Stops) const;

private:
    friend class TControl;

    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    void AlignControls();

    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    TTabOrder FPendingTabOrder = -1;
    bool FTabStop = false;
    bool FDoubleBuffered = false;
    bool FParentDoubleBuffered = true;
    QSize FAlignedClient;
};

class CustomControlSurface;

// A windowed control that draws itself: the paint cycle fills the area to be painted with the
// control's colour, then runs Paint with Canvas()->Handle() bound to a device context that the
// graphics layer draws into.
class TCustomControl : public TWinControl
{
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    TCanvas* Canvas() const { return FCanvas.get(); }

protected:
    virtual void Paint() {}

    void ColorChanged() override;
    void ControlStyleChanged() override;

private:
    friend class CustomControlSurface;
    friend struct ControlAccess;

    void PaintCycle(QPaintEvent* Event);
    // The widget's opacity, from the control style: what the constructor and
    // ControlStyleChanged apply.
    void ApplyOpacity();

    std::unique_ptr<TCanvas> FCanvas;
    int FPaintCount = 0;
};

}  // namespace Vcl
