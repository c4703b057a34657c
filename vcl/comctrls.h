// SPDX-License-Identifier: MIT
#pragma once

#include "vcl/classes.h"
#include "vcl/controls.h"

namespace Vcl {

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickStyle { tsNone, tsAuto, tsManual };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };

class TrackBarSlider;

// A slider. OnChange is raised when the program sets Position to another value (after
// clamping into Min..Max), and on every movement notification of the user's input after the
// position has been read back: each key press and each step of a drag or a click in the
// channel, and once more when a key is released or the mouse lets go (twice for a drag, which
// ends with the thumb's final position and the end of tracking), so the event can repeat with
// an unchanged position. Up, Left, Page Up and the wheel turned away decrease the position.
class TTrackBar : public TWinControl
{
public:
    explicit TTrackBar(TComponent* AOwner);
    ~TTrackBar() override;

    int Min() const { return FMin; }
    // A Min above Max, or a Max below Min, is ignored; the position is clamped into the range.
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int LineSize() const { return FLineSize; }
    void SetLineSize(int Value);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int Value);
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);
    TTickStyle TickStyle() const { return FTickStyle; }
    void SetTickStyle(TTickStyle Value);
    TTickMark TickMarks() const { return FTickMarks; }
    void SetTickMarks(TTickMark Value);
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation Value);
    // The channel draws no selection range under Qt's styles; the setting is kept.
    bool ShowSelRange() const { return FShowSelRange; }
    void SetShowSelRange(bool Value);

    TNotifyEvent OnChange;

private:
    friend class TrackBarSlider;

    void SetRange(int AMin, int AMax);
    void UpdateTicks();
    void UserMoved();  // a movement notification of the user's input
    void Changed();

    TrackBarSlider* Slider() const;

    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    int FLineSize = 1;
    int FPageSize = 2;
    int FFrequency = 1;
    TTickStyle FTickStyle = tsAuto;
    TTickMark FTickMarks = tmBottomRight;
    TTrackBarOrientation FOrientation = trHorizontal;
    bool FShowSelRange = true;
};

}  // namespace Vcl
