// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/controls.h"

class QButtonGroup;
class QRadioButton;

namespace Vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TBevelWidth = int;

// A panel: a custom control with bevels and a centred caption. With FullRepaint on, every
// change of its place or size repaints it whole, a move without a resize included.
class TPanel : public TCustomControl
{
public:
    explicit TPanel(TComponent* AOwner);

    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelWidth BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(TBevelWidth Value);
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool Value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);

protected:
    // Draws the bevels and the caption over the colour fill.
    void Paint() override;
    void BoundsChanged(bool Moved, bool Resized) override;
    void CaptionChanged() override { Invalidate(); }

private:
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    TBevelWidth FBevelWidth = 1;
    bool FFullRepaint = true;
    bool FShowCaption = true;
};

class TRadioGroup;

// The radio group's items: adding one makes its button at once.
class TRadioGroupItems final : public TStrings
{
public:
    explicit TRadioGroupItems(TRadioGroup& Group) : FGroup(Group) {}

protected:
    void Changed() override;

private:
    TRadioGroup& FGroup;
};

// A framed group of radio buttons, one per item, laid out evenly in one column inside the
// frame under its caption. OnClick is raised whenever the selection moves to another button,
// by the user or by the program, after ItemIndex holds the new index.
class TRadioGroup : public TWinControl
{
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;

    TStrings* Items() const { return FItems.get(); }
    // -1 selects nothing; other values are clamped to the items.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);

    TNotifyEvent OnClick;

    QWidget* FocusTarget() const override;

protected:
    void CaptionChanged() override;
    void BoundsChanged(bool Moved, bool Resized) override;

private:
    friend class TRadioGroupItems;
    friend class RadioGroupBox;
    friend struct ControlAccess;

    // The button that shows item Index; null outside the items.
    QRadioButton* Buttons(int Index) const;
    void UpdateButtons();
    void ArrangeButtons();
    void ButtonToggled(int Index, bool Checked);
    void ShowItemIndex();

    std::unique_ptr<TRadioGroupItems> FItems;
    std::vector<QRadioButton*> FButtons;
    QButtonGroup* FButtonGroup = nullptr;
    int FItemIndex = -1;
};

}  // namespace Vcl
