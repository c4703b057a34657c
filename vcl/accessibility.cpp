// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/private.h"
#include "vcl/widget_p.h"

namespace Vcl {

namespace {

// A control that paints itself shows a picture, unless it holds other controls: then it is a
// pane around them. Its name and description are the widget's, which the control keeps.
class PaintedControlAccessible final : public QAccessibleWidget
{
public:
    explicit PaintedControlAccessible(QWidget* Widget)
        : QAccessibleWidget(Widget, QAccessible::Graphic)
    {}

    QAccessible::Role role() const override
    {
        const auto* link = dynamic_cast<const ControlLink*>(widget());
        const auto* control =
            link != nullptr ? dynamic_cast<const TWinControl*>(link->Control) : nullptr;
        if (control != nullptr && control->ControlCount() > 0)
            return QAccessible::Pane;
        return QAccessible::Graphic;
    }
};

// Qt presents a plain top-level widget as a client area, which screen readers do not take for
// a window; a form's window is presented as one, named by its caption. Every other widget is
// left to Qt's own interfaces. Qt keeps the interface it is given for the widget's life, so the
// choice goes by the kind of control, never by the widget's place: every control's widget is a
// window of its own until the control gets a parent.
QAccessibleInterface* ControlInterface(const QString& /*ClassName*/, QObject* Object)
{
    if (Object == nullptr || !Object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(Object);
    const auto* link = dynamic_cast<const ControlLink*>(widget);
    if (link == nullptr || link->Control == nullptr)
        return nullptr;
    if (dynamic_cast<const TForm*>(link->Control) != nullptr)
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (dynamic_cast<const TCustomControl*>(link->Control) != nullptr)
        return new PaintedControlAccessible(widget);
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(ControlInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace Vcl
