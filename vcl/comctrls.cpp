// SPDX-License-Identifier: MIT
#include "vcl/comctrls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "vcl/dispatch_p.h"
#include "vcl/private.h"
#include "vcl/widget_p.h"

namespace Vcl {

namespace {

// The keys of the platform's slider: Left, Up and Page Up towards Min, whatever the
// orientation.
QAbstractSlider::SliderAction KeyAction(int key)
{
    // Keys without a case give SliderNoAction, by which both key handlers know that a key is not
    // theirs. triggerAction takes the action as it stands, untouched by setInvertedControls, so
    // the directions given here are final.
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up: return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right:
    case Qt::Key_Down: return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageUp: return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown: return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home: return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End: return QAbstractSlider::SliderToMaximum;
    default: return QAbstractSlider::SliderNoAction;
    }
}

}  // namespace

// Turns Qt's input handling into the slider's movement notifications: value changes inside a
// key press are folded into the one notification of that press.
class TrackBarSlider final : public TControlWidget<QSlider>
{
public:
    explicit TrackBarSlider(TTrackBar* Owner) : TControlWidget<QSlider>(Owner)
    {
        setOrientation(Qt::Horizontal);
        setFocusPolicy(Qt::StrongFocus);
        // The wheel turned away moves towards Min, as on the platform.
        setInvertedControls(true);
        setTracking(true);
        // With tracking on, each step of a drag arrives here as it happens. Values the program
        // sets do not: TTrackBar blocks the slider's signals around them.
        connect(this, &QAbstractSlider::valueChanged, this, [this] {
            if (!inKeyPress_)
                Notify();
        });
    }

    void Notify()
    {
        // DestroyWidget clears Control before it deletes the widget, so an event during the
        // deletion finds null here.
        if (auto* bar = static_cast<TTrackBar*>(Control))
            bar->UserMoved();
    }

protected:
    void keyPressEvent(QKeyEvent* Event) override
    {
        const SliderAction action = KeyAction(Event->key());
        // Any modifier, Qt::KeypadModifier included, leaves the key to Qt; the bar then hears of
        // it only if the value changes.
        if (action == SliderNoAction || Event->modifiers() != Qt::NoModifier) {
            QSlider::keyPressEvent(Event);
            return;
        }
        Event->accept();
        // triggerAction emits valueChanged before it returns, and the flag mutes that signal.
        // Notify then runs once whether or not the value moved: Right at 3 reports 4 once, and
        // Right at a Max of 10 still reports 10.
        inKeyPress_ = true;
        triggerAction(action);
        inKeyPress_ = false;
        Notify();
    }

    void keyReleaseEvent(QKeyEvent* Event) override
    {
        QSlider::keyReleaseEvent(Event);
        // Auto-repeat sends a release before each repeated press; skipping those leaves one
        // closing notification for a held key. The event is accepted after the base handler, since
        // QWidget's default handling ignores it.
        if (KeyAction(Event->key()) != SliderNoAction && Event->modifiers() == Qt::NoModifier
            && !Event->isAutoRepeat()) {
            Event->accept();
            Notify();
        }
    }

    void mousePressEvent(QMouseEvent* Event) override
    {
        QSlider::mousePressEvent(Event);
        // QSlider ignores a press when its range is a single value; such a press sets nothing for
        // the release to report.
        pressed_ = Event->isAccepted() && Event->button() != Qt::NoButton;
    }

    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // Read before the base handler runs, because that handler lets go of the thumb and clears
        // the state.
        const bool dragged = isSliderDown();
        QSlider::mouseReleaseEvent(Event);
        // buttons() lists what is still held, so tracking ends only when the last button is up.
        if (!pressed_ || Event->buttons() != Qt::NoButton)
            return;
        pressed_ = false;
        if (dragged)
            Notify();  // the thumb's final position
        Notify();      // the end of tracking
    }

private:
    bool inKeyPress_ = false;
    bool pressed_ = false;
};

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner)
{
    // SetWidget has to come first: Slider(), UpdateTicks and SetBounds all work through the stored
    // widget.
    auto* slider = new TrackBarSlider(this);
    SetWidget(slider);
    {
        // Unblocked, a value change here would reach UserMoved while the bar is still being built.
        // The range goes before the value because the slider limits a value to its current range.
        const QSignalBlocker blocker(slider);
        slider->setRange(FMin, FMax);
        slider->setValue(FPosition);
        slider->setSingleStep(FLineSize);
        slider->setPageStep(FPageSize);
    }
    UpdateTicks();
    SetTabStop(true);
    SetBounds(0, 0, 150, 45);
}

TTrackBar::~TTrackBar()
{
    DestroyHandle();
}

TrackBarSlider* TTrackBar::Slider() const
{
    // The cast holds because the constructor stores a TrackBarSlider and nothing else here
    // replaces it. After DestroyHandle the result is null.
    return static_cast<TrackBarSlider*>(Widget());
}

void TTrackBar::Changed()
{
    if (OnChange)
        OnChange(this);
}

// The slider's own value is set with its signals blocked: a position the program sets raises
// OnChange here, directly, and never through Qt's signal machinery.
void TTrackBar::SetRange(int AMin, int AMax)
{
    // std::clamp requires AMin <= AMax, which SetMin and SetMax ensure by refusing a crossing
    // value. With 0..10 and position 8, SetMax(5) gives position 5 and one OnChange.
    const int position = std::clamp(FPosition, AMin, AMax);
    if (AMin == FMin && AMax == FMax && position == FPosition)
        return;
    FMin = AMin;
    FMax = AMax;
    const bool moved = position != FPosition;
    FPosition = position;
    {
        const QSignalBlocker blocker(Slider());
        Slider()->setRange(FMin, FMax);
        Slider()->setValue(FPosition);
    }
    if (moved)
        Changed();
}

void TTrackBar::SetMin(int Value)
{
    if (Value > FMax)
        return;
    SetRange(Value, FMax);
}

void TTrackBar::SetMax(int Value)
{
    if (Value < FMin)
        return;
    SetRange(FMin, Value);
}

void TTrackBar::SetPosition(int Value)
{
    // Clamping before the comparison keeps a request past the end silent when the bar is already
    // there: 15 in 0..10 at position 10 changes nothing.
    Value = std::clamp(Value, FMin, FMax);
    if (!StoreChanged(FPosition, Value))
        return;
    {
        const QSignalBlocker blocker(Slider());
        Slider()->setValue(FPosition);
    }
    Changed();
}

void TTrackBar::UserMoved()
{
    // The slider holds the truth for user input, so the position is read back before the event is
    // raised. There is no comparison with the old value, which lets key and mouse releases
    // through.
    Dispatch([this] {
        FPosition = Slider()->value();
        Changed();
    });
}

void TTrackBar::SetLineSize(int Value)
{
    if (Value >= 1 && StoreChanged(FLineSize, Value))
        Slider()->setSingleStep(Value);
}

void TTrackBar::SetPageSize(int Value)
{
    if (Value >= 1 && StoreChanged(FPageSize, Value))
        Slider()->setPageStep(Value);
}

void TTrackBar::SetFrequency(int Value)
{
    if (Value >= 1 && StoreChanged(FFrequency, Value))
        UpdateTicks();
}

void TTrackBar::SetTickStyle(TTickStyle Value)
{
    if (StoreChanged(FTickStyle, Value))
        UpdateTicks();
}

void TTrackBar::SetTickMarks(TTickMark Value)
{
    if (StoreChanged(FTickMarks, Value))
        UpdateTicks();
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value)
{
    // Only the slider's direction changes; the control's width and height are not swapped.
    if (StoreChanged(FOrientation, Value))
        Slider()->setOrientation(Value == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TTrackBar::SetShowSelRange(bool Value)
{
    FShowSelRange = Value;
}

void TTrackBar::UpdateTicks()
{
    // tsAuto and tsManual show the same ticks. Qt's TicksBelow and TicksAbove have the same values
    // as TicksRight and TicksLeft, so the mapping also serves a vertical bar.
    QSlider::TickPosition ticks = QSlider::NoTicks;
    if (FTickStyle != tsNone) {
        switch (FTickMarks) {
        case tmBottomRight: ticks = QSlider::TicksBelow; break;
        case tmTopLeft: ticks = QSlider::TicksAbove; break;
        case tmBoth: ticks = QSlider::TicksBothSides; break;
        }
    }
    Slider()->setTickPosition(ticks);
    // Set even when no ticks show, so the spacing is right once they return. SetFrequency keeps it
    // at 1 or more; 0 would let Qt choose the interval.
    Slider()->setTickInterval(FFrequency);
}

}  // namespace Vcl
