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

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Before Qt 6.8, which has announcements of its own, what a control asks the screen reader to
// speak goes out as a notification inside a status line of the window: Orca speaks a notification
// as it appears whatever has the focus, and leaves out the word "notification" for one in a status
// line. The text is a label inside the notification, which Orca speaks, shows on a braille display
// and keeps in its list of notifications. None of the three has a widget or a place on the screen,
// so the window's look, its Tab order and its controls stay as they are; the object tree gives
// their parents.
class AnnouncementPart final : public QObject
{
public:
    AnnouncementPart(QObject* Parent, QAccessible::Role Role) : QObject(Parent), Role(Role) {}

    const QAccessible::Role Role;
    String Text;
};

// The parts' own children, in order; the window's other children are not parts.
QList<AnnouncementPart*> Parts(const QObject* Parent)
{
    QList<AnnouncementPart*> parts;
    for (QObject* child : Parent->children()) {
        if (auto* part = dynamic_cast<AnnouncementPart*>(child))
            parts.append(part);
    }
    return parts;
}

class AnnouncementPartAccessible final : public QAccessibleObject
{
public:
    explicit AnnouncementPartAccessible(AnnouncementPart* Part) : QAccessibleObject(Part) {}

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int Index) const override
    {
        const QList<AnnouncementPart*> parts = Parts(object());
        return Index >= 0 && Index < parts.size()
            ? QAccessible::queryAccessibleInterface(parts[Index])
            : nullptr;
    }
    int childCount() const override { return static_cast<int>(Parts(object()).size()); }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        const QList<AnnouncementPart*> parts = Parts(object());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (Child != nullptr && Child->object() == parts[i])
                return static_cast<int>(i);
        }
        return -1;
    }
    QString text(QAccessible::Text Type) const override
    {
        return Type == QAccessible::Name ? Part()->Text : QString();
    }
    QAccessible::Role role() const override { return Part()->Role; }
    QAccessible::State state() const override { return {}; }
    // The parts lie over the window they speak for, so that a screen reader that reads a status
    // line by what it shows on the screen (Orca's status-bar command) finds its text. Wherever a
    // point is looked up, the window's controls, its children before the status line, come first.
    QRect rect() const override
    {
        for (QObject* owner = object()->parent(); owner != nullptr; owner = owner->parent()) {
            if (owner->isWidgetType()) {
                const auto* window = static_cast<QWidget*>(owner);
                return {window->mapToGlobal(QPoint(0, 0)), window->size()};
            }
        }
        return {};
    }

private:
    AnnouncementPart* Part() const { return static_cast<AnnouncementPart*>(object()); }
};

// The window's status line, or null before anything of the window has been spoken.
AnnouncementPart* StatusLine(const QWidget* Window)
{
    const QList<AnnouncementPart*> parts = Parts(Window);
    return parts.isEmpty() ? nullptr : parts.front();
}
#endif

// A form's window, presented as one. Before Qt 6.8 it has the status line after its controls
// once one of them has spoken.
class FormAccessible final : public QAccessibleWidget
{
public:
    explicit FormAccessible(QWidget* Widget) : QAccessibleWidget(Widget, QAccessible::Window) {}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    int childCount() const override
    {
        return QAccessibleWidget::childCount() + (StatusLine(widget()) != nullptr ? 1 : 0);
    }
    QAccessibleInterface* child(int Index) const override
    {
        AnnouncementPart* statusLine = StatusLine(widget());
        if (statusLine != nullptr && Index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(statusLine);
        return QAccessibleWidget::child(Index);
    }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        AnnouncementPart* statusLine = StatusLine(widget());
        if (statusLine != nullptr && Child != nullptr && Child->object() == statusLine)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(Child);
    }
#endif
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
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (auto* part = dynamic_cast<AnnouncementPart*>(Object))
        return new AnnouncementPartAccessible(part);
#endif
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

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Qt 6.8 hands the text to the screen reader as an announcement of the control's own, which
// AT-SPI carries as object:announcement; assertive, as it cuts short what was being said.
void Announce(QWidget* Widget, const String& Text)
{
    QAccessibleAnnouncementEvent announcement(Widget, Text);
    announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Assertive);
    QAccessible::updateAccessibility(&announcement);
}
#else
// The label's name is the text, so a name change goes out first: it tells the bus's caches that
// the name they hold is stale. Then the notification appears, which Orca speaks, cutting short
// what it was saying.
void Announce(QWidget* Widget, const String& Text)
{
    QWidget* window = Widget->window();
    AnnouncementPart* statusLine = StatusLine(window);
    if (statusLine == nullptr) {
        statusLine = new AnnouncementPart(window, QAccessible::StatusBar);
        new AnnouncementPart(new AnnouncementPart(statusLine, QAccessible::Notification),
                             QAccessible::StaticText);
        QAccessibleEvent created(statusLine, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    }
    AnnouncementPart* notification = Parts(statusLine).front();
    AnnouncementPart* label = Parts(notification).front();
    label->Text = Text;
    QAccessibleEvent renamed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
#endif

}  // namespace Vcl
