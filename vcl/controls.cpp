// SPDX-License-Identifier: MIT
#include "vcl/controls.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

#include "vcl/dispatch_p.h"
#include "vcl/private.h"
#include "vcl/widget_p.h"

namespace Vcl {

TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    InstallAccessibleInterfaces();
}

// The control leaves its parent's list itself, not through SetParent, an override of which
// would not run here and which may throw; the widget goes with DestroyWidget.
TControl::~TControl()
{
    // RemoveControl only compares addresses, so it can run on a control whose derived parts are
    // already gone. Without it the parent would keep a dangling pointer in its lists.
    if (FParent != nullptr)
        FParent->RemoveControl(this);
    FParent = nullptr;
    DestroyWidget();
}

void TControl::SetWidget(QWidget* Widget)
{
    // FWidget is a QPointer and turns null if Qt deletes the widget first, for instance along with
    // a parent widget. That is why the methods test it before use.
    FWidget = Widget;
}

void TControl::DestroyWidget()
{
    if (FWidget == nullptr)
        return;
    // The link is cut before the delete, so events that Qt sends while the widget is being
    // destroyed find no control to call. The announce timer is the widget's child and goes with
    // it.
    if (auto* link = dynamic_cast<ControlLink*>(FWidget.data()))
        link->Control = nullptr;
    delete FWidget.data();
    FWidget = nullptr;
}

QRect TControl::BoundsRect() const
{
    if (FWidget == nullptr)
        return {};
    // For a window the bounds include the frame and title bar, while ClientWidth and ClientHeight
    // measure only the inside. For a child widget the two sizes are equal.
    return FWidget->isWindow() ? FWidget->frameGeometry() : FWidget->geometry();
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent)
        return;
    // The walk starts at the new parent itself and goes up to the root, so it catches both the
    // control and its descendants. It throws before anything has changed.
    for (const TWinControl* p = AParent; p != nullptr; p = p->Parent()) {
        if (p == this)
            throw std::invalid_argument("A control cannot be its own parent");
    }
    if (FParent != nullptr)
        FParent->RemoveControl(this);
    FParent = AParent;
    if (FWidget != nullptr) {
        // QWidget::setParent hides the widget and moves it to the new parent's origin, so the
        // geometry is saved and put back here, and ApplyVisible shows the widget again at the end.
        // Clearing the window type bits lets a former window become an ordinary child.
        const QRect bounds = FWidget->geometry();
        FWidget->setParent(AParent != nullptr ? AParent->Widget() : nullptr,
                           FWidget->windowFlags() & ~Qt::WindowType_Mask);
        FWidget->setGeometry(bounds);
    }
    // FParent must already be set: InsertControl may apply a pending tab order through
    // SetTabOrder, which looks the list up through Parent().
    if (FParent != nullptr)
        FParent->InsertControl(this);
    UpdateAnchorRules();
    ApplyVisible();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (FWidget == nullptr)
        return;
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    const QRect old = BoundsRect();
    const QRect bounds(ALeft, ATop, AWidth, AHeight);
    if (old == bounds)
        return;
    if (FWidget->isWindow()) {
        // move() takes the frame's corner but resize() takes the inner size, so the frame's
        // thickness is subtracted. With a frame of 816 by 639 around a client area of 800 by 600,
        // a request for 400 by 300 resizes the inside to 384 by 261.
        const QRect frame = FWidget->frameGeometry();
        const QRect client = FWidget->geometry();
        FWidget->move(ALeft, ATop);
        FWidget->resize(std::max(AWidth - (frame.width() - client.width()), 0),
                        std::max(AHeight - (frame.height() - client.height()), 0));
    } else {
        FWidget->setGeometry(bounds);
    }
    UpdateAnchorRules();
    // A hidden widget hears of its new geometry only when it is shown; what depends on it
    // (the children's anchors, a full repaint) follows now.
    if (!FWidget->isVisible())
        BoundsChanged(old.topLeft() != bounds.topLeft(), old.size() != bounds.size());
}

int TControl::ClientWidth() const
{
    return FWidget != nullptr ? FWidget->width() : 0;
}

int TControl::ClientHeight() const
{
    return FWidget != nullptr ? FWidget->height() : 0;
}

void TControl::SetClientWidth(int Value)
{
    // Width() - ClientWidth() is the frame's share, 0 for a child. A window 816 wide with 800
    // inside becomes 516 wide for a Value of 500.
    SetWidth(Width() - ClientWidth() + Value);
}

void TControl::SetClientHeight(int Value)
{
    SetHeight(Height() - ClientHeight() + Value);
}

void TControl::SetAnchors(TAnchors Value)
{
    if (StoreChanged(FAnchors, Value))
        UpdateAnchorRules();
}

// The distances to the parent's edges are taken from the place the program last gave the
// control, so a parent shrunk below the control's size and grown again restores them.
void TControl::UpdateAnchorRules()
{
    // Without a parent or a widget there is nothing to measure from, and the cleared flag makes
    // FollowParent return at once.
    FHasAnchorRules = FParent != nullptr && FWidget != nullptr;
    if (!FHasAnchorRules)
        return;
    FAnchorBounds = FWidget->geometry();
    FAnchorParentClient = QSize(FParent->ClientWidth(), FParent->ClientHeight());
}

void TControl::FollowParent(QSize ParentClient)
{
    if (FWidget == nullptr || !FHasAnchorRules)
        return;
    // The differences are taken from the stored reference, not from the parent's previous size, so
    // rounding and clamping do not add up over many resizes. FollowParent itself must not update
    // that reference.
    const int dx = ParentClient.width() - FAnchorParentClient.width();
    const int dy = ParentClient.height() - FAnchorParentClient.height();
    // Works on one direction at a time. For start 10, size 80 and delta 50: both edges anchored
    // give 10 and 130, the far edge alone 60 and 80, neither 35 and 80, the near edge alone 10 and
    // 80. With both anchored and delta -100 the size stops at 0, and comes back to 80 when delta
    // returns to 0.
    auto follow = [](int start, int size, int delta, bool nearEdge, bool farEdge) {
        if (nearEdge && farEdge)
            return std::pair{start, std::max(size + delta, 0)};
        if (farEdge)
            return std::pair{start + delta, size};
        if (!nearEdge)
            return std::pair{start + delta / 2, size};
        return std::pair{start, size};
    };
    const auto [x, w] = follow(FAnchorBounds.x(), FAnchorBounds.width(), dx,
                               FAnchors.Contains(akLeft), FAnchors.Contains(akRight));
    const auto [y, h] = follow(FAnchorBounds.y(), FAnchorBounds.height(), dy,
                               FAnchors.Contains(akTop), FAnchors.Contains(akBottom));
    const QRect bounds(x, y, w, h);
    if (FWidget->geometry() == bounds)
        return;
    const QRect old = FWidget->geometry();
    FWidget->setGeometry(bounds);
    // A hidden widget gets its resize event only when shown, so a hidden windowed control passes
    // the new size on to its own children here.
    if (!FWidget->isVisible())
        BoundsChanged(old.topLeft() != bounds.topLeft(), old.size() != bounds.size());
}

void TControl::BoundsChanged(bool /*Moved*/, bool /*Resized*/)
{}

// A control without a parent is not shown; a form, a window of its own, shows itself.
void TControl::ApplyVisible()
{
    if (FWidget != nullptr && FParent != nullptr)
        FWidget->setVisible(FVisible);
}

void TControl::SetVisible(bool Value)
{
    // Before the control has a parent the value is only stored; SetParent applies it later.
    if (StoreChanged(FVisible, Value))
        ApplyVisible();
}

void TControl::SetEnabled(bool Value)
{
    // Qt disables the child widgets along with this one, but the children's own FEnabled stays as
    // it was.
    if (StoreChanged(FEnabled, Value) && FWidget != nullptr)
        FWidget->setEnabled(Value);
}

void TControl::SetColor(TColor Value)
{
    if (!StoreChanged(FColor, Value))
        return;
    // The hook comes first so that a derived class has adapted before the repaint is requested.
    // The base hook is empty, hence the separate Invalidate.
    ColorChanged();
    Invalidate();
}

void TControl::SetControlStyle(TControlStyle Value)
{
    if (StoreChanged(FControlStyle, Value))
        ControlStyleChanged();
}

void TControl::SetCaption(const String& Value)
{
    if (StoreChanged(FCaption, Value))
        CaptionChanged();
}

bool TControl::HandleAllocated() const
{
    // A child widget normally has no window handle of its own, so the top-level window is asked.
    // Its handle stays null until the native window is created.
    return FWidget != nullptr && FWidget->window()->windowHandle() != nullptr;
}

// The description is asked for even before the control's window exists, so that it is up to
// date when the window first shows. On the screen it is asked for once the repaint is done, so
// that a description that measures the picture (the region panel's takes most of a
// millisecond) does not hold the picture back.
void TControl::Invalidate()
{
    if (!HandleAllocated() || !FWidget->isVisible() || !OnGetAccessibleDescription) {
        UpdateAccessibleDescription();
        if (HandleAllocated())
            FWidget->update();
        return;
    }
    FWidget->update();
    DescribeAfterRepaint();
}

namespace {

// Qt posts a window's repaint at the low priority, behind every other event; an event posted at
// that priority after it is delivered once the repaint is done. A run of requests before it is
// delivered asks for one description.
class DescribeLater final : public QObject
{
public:
    DescribeLater(QWidget* Widget, std::function<void()> Describe)
        : QObject(Widget), FDescribe(std::move(Describe))
    {}

    void Post()
    {
        if (FPending)
            return;
        FPending = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() != QEvent::User)
            return QObject::event(Event);
        FPending = false;
        Dispatch(FDescribe);
        return true;
    }

private:
    std::function<void()> FDescribe;
    bool FPending = false;
};

}  // namespace

void TControl::DescribeAfterRepaint()
{
    if (FDescribeLater == nullptr)
        FDescribeLater = new DescribeLater(FWidget, [this] { UpdateAccessibleDescription(); });
    static_cast<DescribeLater*>(FDescribeLater.data())->Post();
}

void TControl::SetName(const String& Value)
{
    TComponent::SetName(Value);
    // An empty answer leaves an accessible name that was set earlier in place.
    const String fact = AccessibleNameFact(Name());
    if (!fact.isEmpty())
        SetAccessibleName(fact);
}

// Qt announces a changed name or description to assistive technology itself.
void TControl::SetAccessibleName(const String& Value)
{
    if (StoreChanged(FAccessibleName, Value) && FWidget != nullptr)
        FWidget->setAccessibleName(Value);
}

void TControl::SetAccessibleAnnounceDelay(int Value)
{
    // A negative delay counts as 0, which also cancels an announcement still waiting. Changing to
    // another delay above 0 leaves a running countdown alone.
    FAccessibleAnnounceDelay = std::max(Value, 0);
    if (FAccessibleAnnounceDelay == 0 && FAnnounceTimer != nullptr)
        FAnnounceTimer->stop();
}

void TControl::UpdateAccessibleDescription()
{
    if (!OnGetAccessibleDescription)
        return;
    // The new text is stored even when there is no widget to receive it. An unchanged answer ends
    // here, so repeated repaint requests do not restart the countdown.
    if (!StoreChanged(FAccessibleDescription, OnGetAccessibleDescription(this))
        || FWidget == nullptr)
        return;
    FWidget->setAccessibleDescription(FAccessibleDescription);
    if (FAccessibleAnnounceDelay == 0 || !FWidget->isVisible())
        return;
    if (FAnnounceTimer == nullptr) {
        FAnnounceTimer = new QTimer(FWidget);
        FAnnounceTimer->setSingleShot(true);
        // Visibility is tested again because the control may have been hidden during the delay.
        // The text is read at the timeout, not captured, so the latest description is spoken.
        QObject::connect(FAnnounceTimer, &QTimer::timeout, FWidget, [this] {
            if (FWidget != nullptr && FWidget->isVisible())
                Announce(FWidget, FAccessibleDescription);
        });
    }
    // Starting a running timer begins its wait anew. With a delay of 500, changes at 0, 200 and
    // 400 ms are spoken once, at 900 ms.
    FAnnounceTimer->start(FAccessibleAnnounceDelay);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner)
{}

TWinControl::~TWinControl()
{
    DestroyHandle();
}

void TWinControl::DestroyHandle()
{
    // The loop ends because each freed child takes itself off FControls through RemoveControl in
    // its destructor. Children go before the widget, as deleting that first would make Qt delete
    // their widgets too. A second call, from a base destructor, finds an empty list and a null
    // widget.
    while (!FControls.empty())
        FreeComponent(FControls.back());
    DestroyWidget();
}

TControl* TWinControl::Controls(int Index) const
{
    if (Index < 0 || Index >= ControlCount())
        throw std::out_of_range("Control index out of bounds");
    return FControls[static_cast<std::size_t>(Index)];
}

void TWinControl::InsertControl(TControl* AControl)
{
    FControls.push_back(AControl);
    if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
        // A new control joins at the end of the tab order, then moves if a place was asked for
        // before it had a parent. With A and B present, C with a pending order of 0 gives C, A, B.
        // The pending value is reset to -1 so that a later change of parent does not apply it
        // again.
        FTabList.push_back(win);
        if (win->FPendingTabOrder >= 0) {
            const int pending = win->FPendingTabOrder;
            win->FPendingTabOrder = -1;
            win->SetTabOrder(pending);
        }
    }
}

void TWinControl::RemoveControl(TControl* AControl)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
}

TTabOrder TWinControl::TabOrder() const
{
    // Without a parent this is the requested place, or -1 if none was requested.
    if (Parent() == nullptr)
        return FPendingTabOrder;
    const auto& list = Parent()->FTabList;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(TTabOrder Value)
{
    if (Parent() == nullptr) {
        FPendingTabOrder = std::max(Value, 0);
        return;
    }
    auto& list = Parent()->FTabList;
    // The search must succeed, since erasing end() is undefined. It does because InsertControl
    // adds the control to the list before it calls this method.
    auto it = std::find(list.begin(), list.end(), this);
    list.erase(it);
    // The size is taken after the removal, so it is the last valid place. In A, B, C, moving A to
    // 2 leaves B, C and inserts at 2, giving B, C, A; a Value of 9 ends the same way.
    const int place = std::clamp(Value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + place, this);
}

void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
}

void TWinControl::CollectTabStops(std::vector<TWinControl*>& Stops) const
{
    // A control comes before the controls inside it, and one that is not a tab stop is still
    // searched. Visibility and enabled state are not considered here.
    for (TWinControl* child : FTabList) {
        if (child->TabStop())
            Stops.push_back(child);
        child->CollectTabStops(Stops);
    }
}

bool TWinControl::Focused() const
{
    const QWidget* focus = QApplication::focusWidget();
    // A widget nested inside the control's own counts as well, so a container is focused while one
    // of its children is.
    return focus != nullptr && Widget() != nullptr
        && (focus == Widget() || Widget()->isAncestorOf(focus));
}

bool TWinControl::CanFocus() const
{
    const QWidget* target = FocusTarget();
    // isVisibleTo leaves out whether the window itself is shown, so a control on a form not yet
    // shown can qualify. isEnabled also takes disabled ancestors into account.
    return target != nullptr && target->isVisibleTo(target->window()) && target->isEnabled()
        && Width() > 0 && Height() > 0;
}

void TWinControl::SetFocus()
{
    if (QWidget* target = FocusTarget())
        target->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetDoubleBuffered(bool Value)
{
    // Setting the value directly ends the following of the parent.
    FParentDoubleBuffered = false;
    FDoubleBuffered = Value;
}

void TWinControl::SetParentDoubleBuffered(bool Value)
{
    FParentDoubleBuffered = Value;
    // The parent's value is copied once, at this call; later changes to the parent are not passed
    // down from here.
    if (Value && Parent() != nullptr)
        FDoubleBuffered = Parent()->DoubleBuffered();
}

void TWinControl::SetParentBackground(bool Value)
{
    // Both flags change in a single SetControlStyle call, so ControlStyleChanged sees the finished
    // pair and not a state in between.
    if (Value)
        SetControlStyle(ControlStyle() + csParentBackground - csOpaque);
    else
        SetControlStyle(ControlStyle() + csOpaque - csParentBackground);
}

void TWinControl::BoundsChanged(bool /*Moved*/, bool Resized)
{
    // A move alone leaves the client area as it was, so the anchored children have nothing to
    // follow.
    if (Resized)
        AlignControls();
}

void TWinControl::AlignControls()
{
    const QSize client(ClientWidth(), ClientHeight());
    for (TControl* child : FControls)
        child->FollowParent(client);
}

// The panel paints straight into Qt's backing store, which is the off-screen buffer of the
// window: the finished frame reaches the screen in one flush. It fills what it paints itself,
// so Qt needs to erase nothing first.
class CustomControlSurface final : public TControlWidget<QWidget>
{
public:
    explicit CustomControlSurface(TCustomControl* Owner) : TControlWidget<QWidget>(Owner)
    {
        setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        // Control is null once DestroyWidget has cut the link, and the paint is then skipped.
        if (auto* control = static_cast<TCustomControl*>(Control))
            control->PaintCycle(Event);
    }
};

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>())
{
    // ApplyOpacity uses Widget() without a null test, so the widget must be set before it.
    SetWidget(new CustomControlSurface(this));
    ApplyOpacity();
}

TCustomControl::~TCustomControl()
{
    // The widget has to go while FCanvas still exists: members are destroyed after this body but
    // before the base destructor runs, and a paint in between would use a dead canvas.
    DestroyHandle();
}

void TCustomControl::ColorChanged()
{
    // Goes through the virtual hook, so a derived class's ControlStyleChanged also runs on a
    // colour change.
    ControlStyleChanged();
}

void TCustomControl::ControlStyleChanged()
{
    ApplyOpacity();
}

// Opaque unless the parent's background is to show through: then Qt paints the parent
// first and the fill is left out.
void TCustomControl::ApplyOpacity()
{
    const bool transparent =
        ControlStyle().Contains(csParentBackground) && !ControlStyle().Contains(csOpaque);
    // With these attributes Qt clears nothing beneath the widget, so PaintCycle must fill the
    // whole area. It tests the same condition; if the two differed, old pixels could remain. When
    // both style flags are set, csOpaque wins.
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    Widget()->setAttribute(Qt::WA_NoSystemBackground, !transparent);
    Invalidate();
}

void TCustomControl::PaintCycle(QPaintEvent* Event)
{
    ++FPaintCount;
    const QRegion& area = Event->region();
    {
        QPainter painter(Widget());
        painter.setClipRegion(area);
        const bool transparent =
            ControlStyle().Contains(csParentBackground) && !ControlStyle().Contains(csOpaque);
        if (!transparent) {
            const QColor fill = ColorToQColor(Color());
            for (const QRect& r : area)
                painter.fillRect(r, fill);
        }
        painter.save();
        // At a fractional scale the control's place may fall between device pixels (5 logical
        // pixels are 7.5 at 150 %). Its drawing starts on the device pixel where its fill does,
        // as a control laid out in device pixels starts, so that it shows what a picture drawn
        // at the same scale from the control's corner shows, pixel for pixel.
        const QTransform toDevice = painter.deviceTransform();
        const QPointF corner = toDevice.map(QPointF(0, 0));
        const QPointF shift(std::floor(corner.x() + 0.5) - corner.x(),
                            std::floor(corner.y() + 0.5) - corner.y());
        if (!shift.isNull() && toDevice.type() <= QTransform::TxScale)
            painter.translate(shift.x() / toDevice.m11(), shift.y() / toDevice.m22());
        HDC__ dc(painter);
        FCanvas->SetHandle(&dc);
        Dispatch([this] {
            struct Unbind {
                TCanvas* canvas;
                ~Unbind() { canvas->SetHandle(nullptr); }
            } unbind{FCanvas.get()};
            Paint();
        });
        painter.restore();
    }
    NotifyPaint(this, area);
}

}  // namespace Vcl
