// SPDX-License-Identifier: MIT
#pragma once

// The Qt widgets behind the controls report their geometry changes to their control.

#include <QMoveEvent>
#include <QResizeEvent>

#include "vcl/controls.h"

namespace Vcl {

// The widget's way back to its control; cleared before the control goes, so no event reaches
// a half-destroyed control.
struct ControlLink {
    virtual ~ControlLink() = default;
    TControl* Control = nullptr;
};

template <typename QtWidget>
class TControlWidget : public QtWidget, public ControlLink
{
public:
    explicit TControlWidget(TControl* Owner) { Control = Owner; }

protected:
    void moveEvent(QMoveEvent* Event) override
    {
        QtWidget::moveEvent(Event);
        if (Control != nullptr)
            Control->BoundsChanged(true, false);
    }

    void resizeEvent(QResizeEvent* Event) override
    {
        QtWidget::resizeEvent(Event);
        if (Control != nullptr)
            Control->BoundsChanged(false, true);
    }
};

// A button that takes a click anywhere in its bounds, as the platform's button controls do; Qt's
// own buttons take it only over the indicator and the text.
template <typename QtButton>
class WholeAreaButton : public QtButton
{
public:
    using QtButton::QtButton;

protected:
    bool hitButton(const QPoint& Pos) const override { return this->rect().contains(Pos); }
};

}  // namespace Vcl
