// SPDX-License-Identifier: MIT
#pragma once

// The Qt widgets behind the controls, for the toolkit's own units and its tests; the program
// works with the controls alone.

#include "vcl/controls.h"

class QRadioButton;
class QWidget;

namespace Vcl {

class TRadioGroup;

// The one friend of the controls that hands out their widgets.
struct ControlAccess {
    static QWidget* Widget(const TControl& Control) { return Control.Widget(); }
    static QRadioButton* Button(const TRadioGroup& Group, int Index);
    static int PaintCount(const TCustomControl& Control) { return Control.FPaintCount; }
};

// The Qt widget that shows the control.
inline QWidget* ControlWidget(const TControl& Control)
{
    return ControlAccess::Widget(Control);
}

// The button that shows item Index of the group; null outside the items.
inline QRadioButton* RadioGroupButton(const TRadioGroup& Group, int Index)
{
    return ControlAccess::Button(Group, Index);
}

}  // namespace Vcl
