// SPDX-License-Identifier: MIT
#include "vcl/extctrls.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

#include "vcl/controls_p.h"
#include "vcl/dispatch_p.h"
#include "vcl/images_p.h"
#include "vcl/private.h"
#include "vcl/widget_p.h"

namespace Vcl {

// Implements a bevelled panel, which paints itself, and a radio group, which drives real Qt
// buttons inside a group box. The panel's setters store a value and ask for a repaint when it
// changed. In the radio group, a change of the items rebuilds the buttons, restores the selection
// and lays them out, in that order. FItemIndex holds the selection, and the buttons' checked
// states follow it. A selection by the program arrives through SetItemIndex and one by the user
// through ButtonToggled; both store the index before raising OnClick.
TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() + csAcceptsControls + csParentBackground - csOpaque);
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut Value)
{
    if (StoreChanged(FBevelOuter, Value))
        Invalidate();
}

void TPanel::SetBevelInner(TBevelCut Value)
{
    if (StoreChanged(FBevelInner, Value))
        Invalidate();
}

void TPanel::SetBevelWidth(TBevelWidth Value)
{
    // Clamped before the comparison, so setting 0 on a panel of width 1 changes nothing and
    // repaints nothing.
    Value = std::max(Value, 1);
    if (StoreChanged(FBevelWidth, Value))
        Invalidate();
}

// Without a full repaint Qt keeps the pixels that a resize leaves in place and paints only
// the strip it uncovers.
void TPanel::SetFullRepaint(bool Value)
{
    // Qt leaves this attribute off by default, which matches FFullRepaint starting as true.
    if (StoreChanged(FFullRepaint, Value))
        Widget()->setAttribute(Qt::WA_StaticContents, !Value);
}

void TPanel::SetShowCaption(bool Value)
{
    if (StoreChanged(FShowCaption, Value))
        Invalidate();
}

// Qt moves an opaque child's pixels on the screen instead of repainting it; a full repaint
// asks for the whole panel again.
void TPanel::BoundsChanged(bool Moved, bool Resized)
{
    TCustomControl::BoundsChanged(Moved, Resized);
    if (FFullRepaint && (Moved || Resized))
        Invalidate();
}

void TPanel::Paint()
{
    QPainter& painter = *Canvas()->Handle()->painter;
    QRect rect(0, 0, Width(), Height());
    const QPalette& palette = Widget()->palette();
    // Each bevel shrinks the shared rect, so the inner one lies within the outer one and the
    // caption is centred in what remains. With both drawn at width 2, a 185 by 41 panel leaves 177
    // by 33.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        if (cut != bvSpace) {
            const QColor topLeft =
                palette.color(cut == bvRaised ? QPalette::Light : QPalette::Dark);
            const QColor bottomRight =
                palette.color(cut == bvRaised ? QPalette::Dark : QPalette::Light);
            // Stops early on a tiny panel, before the rectangle shrinks to nothing.
            for (int i = 0; i < FBevelWidth && rect.width() > 1 && rect.height() > 1; ++i) {
                painter.setPen(topLeft);
                painter.drawLine(rect.topLeft(), rect.topRight());
                painter.drawLine(rect.topLeft(), rect.bottomLeft());
                // Drawn second, so this colour takes the top right and bottom left corners, which
                // both pairs of lines share.
                painter.setPen(bottomRight);
                painter.drawLine(rect.bottomLeft(), rect.bottomRight());
                painter.drawLine(rect.topRight(), rect.bottomRight());
                rect.adjust(1, 1, -1, -1);
            }
        } else {
            rect.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
        }
    };
    bevel(FBevelOuter);
    bevel(FBevelInner);
    if (FShowCaption && !Caption().isEmpty()) {
        painter.setFont(Widget()->font());
        painter.setPen(palette.color(QPalette::WindowText));
        painter.drawText(rect, Qt::AlignCenter, Caption());
    }
}

void TRadioGroupItems::Changed()
{
    FGroup.UpdateButtons();
}

// The frame with the group's caption; it lays the buttons out again whenever its size or font
// changes.
class RadioGroupBox final : public TControlWidget<QGroupBox>
{
public:
    using TControlWidget<QGroupBox>::TControlWidget;

    QRect ButtonArea()
    {
        // The style works out the area from the current title and font, so the buttons stay clear
        // of the caption and frame.
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents,
                                       this);
    }

protected:
    void changeEvent(QEvent* Event) override
    {
        TControlWidget<QGroupBox>::changeEvent(Event);
        if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) {
            if (auto* group = static_cast<TRadioGroup*>(Control))
                group->ArrangeButtons();
        }
    }
};

// One of the group's buttons. The platform moves through a group of radio buttons with all four
// arrow keys, Left and Up to the previous button and Right and Down to the next, selecting the
// button it reaches. Qt moves by geometry, and a single column has nothing left or right of a
// button: Left and Right take the way of Up and Down.
class GroupRadioButton final : public WholeAreaButton<QRadioButton>
{
public:
    using WholeAreaButton::WholeAreaButton;

protected:
    void keyPressEvent(QKeyEvent* Event) override
    {
        const int key = Event->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right) {
            WholeAreaButton::keyPressEvent(Event);
            return;
        }
        QKeyEvent vertical(Event->type(), key == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                           Event->modifiers(), Event->text(), Event->isAutoRepeat(),
                           static_cast<quint16>(Event->count()));
        WholeAreaButton::keyPressEvent(&vertical);
        Event->setAccepted(vertical.isAccepted());
    }
};

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TRadioGroupItems>(*this))
{
    CacheStyleImages();
    auto* box = new RadioGroupBox(this);
    // The buttons take the focus, never the frame around them.
    box->setFocusPolicy(Qt::NoFocus);
    SetWidget(box);
    FButtonGroup = new QButtonGroup(box);
    FButtonGroup->setExclusive(true);
    SetTabStop(true);
    SetBounds(0, 0, 185, 105);
}

TRadioGroup::~TRadioGroup()
{
    // Drops only the pointers: the buttons are Qt children of the box and go with it. An
    // ArrangeButtons call from here on finds no buttons and returns.
    FButtons.clear();
    DestroyHandle();
}

QRadioButton* ControlAccess::Button(const TRadioGroup& Group, int Index)
{
    return Group.Buttons(Index);
}

QRadioButton* TRadioGroup::Buttons(int Index) const
{
    if (Index < 0 || Index >= static_cast<int>(FButtons.size()))
        return nullptr;
    return FButtons[static_cast<std::size_t>(Index)];
}

// Makes one button per item, with the item's text, and drops buttons whose item has gone.
void TRadioGroup::UpdateButtons()
{
    const int count = FItems->Count();
    while (static_cast<int>(FButtons.size()) > count) {
        delete FButtons.back();
        FButtons.pop_back();
    }
    while (static_cast<int>(FButtons.size()) < count) {
        const int index = static_cast<int>(FButtons.size());
        auto* button = new GroupRadioButton(Widget());
        button->setFocusPolicy(Qt::StrongFocus);
        FButtonGroup->addButton(button, index);
        QObject::connect(button, &QAbstractButton::toggled, button,
                         [this, index](bool checked) { ButtonToggled(index, checked); });
        FButtons.push_back(button);
        button->show();
    }
    for (int i = 0; i < count; ++i)
        FButtons[static_cast<std::size_t>(i)]->setText(FItems->Strings(i));
    if (FItemIndex >= count)
        FItemIndex = -1;
    ShowItemIndex();
    ArrangeButtons();
}

// One column, the rows evenly shared out of the frame's inside, what does not divide evenly
// split above and below.
void TRadioGroup::ArrangeButtons()
{
    // Also keeps the division by count below from dividing by zero.
    if (FButtons.empty())
        return;
    const QRect area = static_cast<RadioGroupBox*>(Widget())->ButtonArea().adjusted(4, 0, -4, -2);
    const int count = static_cast<int>(FButtons.size());
    const int available = std::max(area.height(), 0);
    // A height of 80 with three buttons gives rows of 26; of the 2 pixels left over, 1 goes above.
    const int row = available / count;
    const int top = area.top() + (available % count) / 2;
    for (int i = 0; i < count; ++i) {
        FButtons[static_cast<std::size_t>(i)]->setGeometry(area.left(), top + i * row,
                                                           std::max(area.width(), 0), row);
    }
}

void TRadioGroup::ShowItemIndex()
{
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    blockers.reserve(FButtons.size());
    for (QRadioButton* button : FButtons)
        blockers.push_back(std::make_unique<QSignalBlocker>(button));
    if (FItemIndex < 0) {
        FButtonGroup->setExclusive(false);
        for (QRadioButton* button : FButtons)
            button->setChecked(false);
        FButtonGroup->setExclusive(true);
    } else {
        FButtons[static_cast<std::size_t>(FItemIndex)]->setChecked(true);
    }
}

void TRadioGroup::SetItemIndex(int Value)
{
    // With three items, 7 becomes 2 and -5 becomes -1; with no items both bounds are -1.
    Value = std::clamp(Value, -1, FItems->Count() - 1);
    const bool hadFocus = Focused();
    if (!StoreChanged(FItemIndex, Value))
        return;
    ShowItemIndex();
    if (hadFocus && FItemIndex >= 0)
        Buttons(FItemIndex)->setFocus(Qt::OtherFocusReason);
    // Called directly rather than through Dispatch, so an exception from the handler reaches
    // whoever set the index.
    if (OnClick)
        OnClick(this);
}

void TRadioGroup::ButtonToggled(int Index, bool Checked)
{
    // A click toggles two buttons, the old one off and the new one on; only the latter counts.
    if (!Checked || Index == FItemIndex)
        return;
    FItemIndex = Index;
    Dispatch([this] {
        if (OnClick)
            OnClick(this);
    });
}

QWidget* TRadioGroup::FocusTarget() const
{
    // With no selection the first button takes the focus; without items there is nothing to focus.
    if (FButtons.empty())
        return nullptr;
    return FItemIndex >= 0 ? Buttons(FItemIndex) : FButtons.front();
}

void TRadioGroup::CaptionChanged()
{
    static_cast<QGroupBox*>(Widget())->setTitle(Caption());
    // Gaining or losing a title can change the area that the style leaves for the buttons.
    ArrangeButtons();
}

void TRadioGroup::BoundsChanged(bool Moved, bool Resized)
{
    TWinControl::BoundsChanged(Moved, Resized);
    // Button positions are relative to the box, so a plain move leaves them valid.
    if (Resized)
        ArrangeButtons();
}

}  // namespace Vcl
