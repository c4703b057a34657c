// SPDX-License-Identifier: MIT
#include "vcl/stdctrls.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include "vcl/dispatch_p.h"
#include "vcl/private.h"
#include "vcl/widget_p.h"

namespace Vcl {

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* box = new TControlWidget<WholeAreaButton<QCheckBox>>(this);
    box->setTristate(false);
    box->setFocusPolicy(Qt::StrongFocus);
    SetWidget(box);
    // Every toggle that is not the program's own (SetChecked blocks the box's signals): a click,
    // Space, and the toggle action of assistive technology, which Qt carries out without a
    // click.
    QObject::connect(box, &QAbstractButton::toggled, box, [this] { Clicked(); });
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

TCheckBox::~TCheckBox()
{
    DestroyHandle();
}

void TCheckBox::Clicked()
{
    Dispatch([this] {
        FChecked = static_cast<QCheckBox*>(Widget())->isChecked();
        if (OnClick)
            OnClick(this);
    });
}

void TCheckBox::SetChecked(bool Value)
{
    if (!StoreChanged(FChecked, Value))
        return;
    {
        const QSignalBlocker blocker(Widget());
        static_cast<QCheckBox*>(Widget())->setChecked(Value);
    }
    if (OnClick)
        OnClick(this);
}

void TCheckBox::CaptionChanged()
{
    static_cast<QCheckBox*>(Widget())->setText(Caption());
}

}  // namespace Vcl
