// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QAccessibleWidget>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "vcl/comctrls.h"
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

// Qt's own slider interface sets a value through an int conversion that wraps: 2^31 would land
// on the minimum. A value set through the interface is taken as the keyboard moves the thumb:
// kept within the range and to whole steps, and one that is no number at all is ignored.
class TrackBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TrackBarAccessible(QWidget* Widget) : QAccessibleWidget(Widget, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType Type) override
    {
        if (Type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }

    QString text(QAccessible::Text Type) const override
    {
        if (Type == QAccessible::Value)
            return QString::number(Slider()->value());
        return QAccessibleWidget::text(Type);
    }

    QVariant currentValue() const override { return Slider()->value(); }
    QVariant maximumValue() const override { return Slider()->maximum(); }
    QVariant minimumValue() const override { return Slider()->minimum(); }
    QVariant minimumStepSize() const override { return Slider()->singleStep(); }

    void setCurrentValue(const QVariant& Value) override
    {
        bool number = false;
        const double asked = Value.toDouble(&number);
        if (!number || !std::isfinite(asked))
            return;
        const double kept = std::clamp(std::round(asked), static_cast<double>(Slider()->minimum()),
                                       static_cast<double>(Slider()->maximum()));
        Slider()->setValue(static_cast<int>(kept));
    }

private:
    QSlider* Slider() const { return static_cast<QSlider*>(widget()); }
};

// What a control asks the screen reader to speak goes out as a notification inside a status
// line of the window: Orca speaks a notification as it appears whatever has the focus, and
// leaves out the word "notification" for one in a status line. Neither has a widget or a place
// on the screen, so the window's look, its Tab order and its controls stay as they are.
class Announcer final : public QObject
{
public:
    explicit Announcer(QWidget* Window) : QObject(Window), Message(new QObject(this)) {}

    QWidget* Window() const { return static_cast<QWidget*>(parent()); }

    QObject* const Message;  // the notification's object
    String Text;
};

class StatusLineAccessible final : public QAccessibleObject
{
public:
    explicit StatusLineAccessible(Announcer* Object) : QAccessibleObject(Object) {}

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(Owner()->Window());
    }
    QAccessibleInterface* child(int Index) const override
    {
        return Index == 0 ? QAccessible::queryAccessibleInterface(Owner()->Message) : nullptr;
    }
    int childCount() const override { return 1; }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        return Child != nullptr && Child->object() == Owner()->Message ? 0 : -1;
    }
    QString text(QAccessible::Text /*Type*/) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override { return {}; }

private:
    Announcer* Owner() const { return static_cast<Announcer*>(object()); }
};

class MessageAccessible final : public QAccessibleObject
{
public:
    explicit MessageAccessible(QObject* Object) : QAccessibleObject(Object) {}

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int /*Index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*Child*/) const override { return -1; }
    QString text(QAccessible::Text Type) const override
    {
        return Type == QAccessible::Name ? Owner()->Text : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    Announcer* Owner() const { return static_cast<Announcer*>(object()->parent()); }
};

// The class has no meta-object of its own, which findChild would need.
Announcer* WindowAnnouncer(const QWidget* Window)
{
    for (QObject* child : Window->children()) {
        if (auto* announcer = dynamic_cast<Announcer*>(child))
            return announcer;
    }
    return nullptr;
}

// A form's window, with the status line after its controls once one of them has spoken.
class FormAccessible final : public QAccessibleWidget
{
public:
    explicit FormAccessible(QWidget* Widget) : QAccessibleWidget(Widget, QAccessible::Window) {}

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + (WindowAnnouncer(widget()) != nullptr ? 1 : 0);
    }
    QAccessibleInterface* child(int Index) const override
    {
        Announcer* announcer = WindowAnnouncer(widget());
        if (announcer != nullptr && Index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(announcer);
        return QAccessibleWidget::child(Index);
    }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        Announcer* announcer = WindowAnnouncer(widget());
        if (announcer != nullptr && Child != nullptr && Child->object() == announcer)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(Child);
    }
};

// Qt presents a plain top-level widget as a client area, which screen readers do not take for
// a window; a form's window is presented as one, named by its caption. Every other widget is
// left to Qt's own interfaces. Qt keeps the interface it is given for the widget's life, so the
// choice goes by the kind of control, never by the widget's place: every control's widget is a
// window of its own until the control gets a parent.
QAccessibleInterface* ControlInterface(const QString& /*ClassName*/, QObject* Object)
{
    if (Object == nullptr)
        return nullptr;
    if (auto* announcer = dynamic_cast<Announcer*>(Object))
        return new StatusLineAccessible(announcer);
    if (dynamic_cast<Announcer*>(Object->parent()) != nullptr)
        return new MessageAccessible(Object);
    if (!Object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(Object);
    const auto* link = dynamic_cast<const ControlLink*>(widget);
    if (link == nullptr || link->Control == nullptr)
        return nullptr;
    if (dynamic_cast<const TForm*>(link->Control) != nullptr)
        return new FormAccessible(widget);
    if (dynamic_cast<const TTrackBar*>(link->Control) != nullptr)
        return new TrackBarAccessible(widget);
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

// The notification's name is its text, so a name change goes out first: it tells the bus's
// caches that the name they hold is stale. Then the notification appears, which Orca speaks,
// cutting short what it was saying.
void Announce(QWidget* Widget, const String& Text)
{
    QWidget* window = Widget->window();
    Announcer* announcer = WindowAnnouncer(window);
    if (announcer == nullptr) {
        announcer = new Announcer(window);
        QAccessibleEvent created(announcer, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    }
    announcer->Text = Text;
    QAccessibleEvent renamed(announcer->Message, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(announcer->Message, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace Vcl
