// SPDX-License-Identifier: MIT
#pragma once

#include "vcl/classes.h"
#include "vcl/controls.h"

namespace Vcl {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A two-state check box. OnClick is raised on every toggle, by mouse, by Space or by assistive
// technology, after Checked holds the new state; setting Checked to another value raises it too, as
// the platform's check box does.
class TCheckBox : public TWinControl
{
public:
    explicit TCheckBox(TComponent* AOwner);
    ~TCheckBox() override;

    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    TCheckBoxState State() const { return FChecked ? cbChecked : cbUnchecked; }

    TNotifyEvent OnClick;

protected:
    void CaptionChanged() override;

private:
    void Clicked();

    bool FChecked = false;
};

}  // namespace Vcl
