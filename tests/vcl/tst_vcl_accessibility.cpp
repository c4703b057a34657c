// SPDX-License-Identifier: MIT
// What the toolkit tells Qt's accessibility about its controls, read through QAccessible as the
// platform's bridge to a screen reader reads it.

#include <QAccessible>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/vcl_test_main.h"
#include "vcl/comctrls.h"
#include "vcl/controls_p.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/platform.h"
#include "vcl/stdctrls.h"

namespace {

QAccessibleInterface* Interface(const Vcl::TControl& control)
{
    return QAccessible::queryAccessibleInterface(Vcl::ControlWidget(control));
}

// A form with one control of each kind, each made before it has a parent, as a layout makes them.
// Counts the paint events a widget receives.
class PaintCounter final : public QObject
{
public:
    PaintCounter(QWidget* Widget, int& Count) : FCount(Count) { Widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++FCount;
        return false;
    }

private:
    int& FCount;
};

struct Layout {
    std::unique_ptr<Vcl::TForm> Form = std::make_unique<Vcl::TForm>(nullptr);
    Vcl::TTrackBar* TrackBar = new Vcl::TTrackBar(Form.get());
    Vcl::TRadioGroup* RadioGroup = new Vcl::TRadioGroup(Form.get());
    Vcl::TCheckBox* CheckBox = new Vcl::TCheckBox(Form.get());
    Vcl::TPanel* Panel = new Vcl::TPanel(Form.get());

    Layout()
    {
        Form->SetCaption("Window");
        for (Vcl::TControl* control :
             std::initializer_list<Vcl::TControl*>{TrackBar, RadioGroup, CheckBox, Panel})
            control->SetParent(Form.get());
        TrackBar->SetMin(-5);
        TrackBar->SetMax(5);
        TrackBar->SetPosition(2);
        RadioGroup->SetCaption("Choice");
        RadioGroup->Items()->Add("One");
        RadioGroup->Items()->Add("Two");
        CheckBox->SetCaption("Box");
    }
};

}  // namespace

class TestVclAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void formIsFrameNamedByCaption();
    void controlsKeepQtsInterfaces();
    void paintedControlIsPictureOrPane();
    void accessibleNameByComponentName_data();
    void accessibleNameByComponentName();
    void descriptionFollowsRepaintRequests();
    void shownControlIsDescribedAfterItsRepaint();
    void checkBoxToggleActionRaisesOnClick();
    void sliderValueSetLikeTheKeyboard_data();
    void sliderValueSetLikeTheKeyboard();
    void descriptionSpokenOnceItRests();
    void componentNames_data();
    void componentNames();
};

void TestVclAccessibility::formIsFrameNamedByCaption()
{
    Layout l;
    QAccessibleInterface* form = Interface(*l.Form);
    QVERIFY(form != nullptr);
    QCOMPARE(form->role(), QAccessible::Window);
    QCOMPARE(form->text(QAccessible::Name), QStringLiteral("Window"));
    l.Form->SetCaption("Renamed");
    QCOMPARE(form->text(QAccessible::Name), QStringLiteral("Renamed"));
    QCOMPARE(form->childCount(), 4);
}

// Each control's widget is a window of its own until the control gets its parent; what Qt is
// told then must not stick.
void TestVclAccessibility::controlsKeepQtsInterfaces()
{
    Layout l;
    QAccessibleInterface* slider = Interface(*l.TrackBar);
    QCOMPARE(slider->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = slider->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->minimumValue().toInt(), -5);
    QCOMPARE(value->maximumValue().toInt(), 5);
    QCOMPARE(value->currentValue().toInt(), 2);

    QAccessibleInterface* group = Interface(*l.RadioGroup);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Choice"));
    QAccessibleInterface* two =
        QAccessible::queryAccessibleInterface(Vcl::RadioGroupButton(*l.RadioGroup, 1));
    QCOMPARE(two->role(), QAccessible::RadioButton);
    QCOMPARE(two->text(QAccessible::Name), QStringLiteral("Two"));

    QAccessibleInterface* box = Interface(*l.CheckBox);
    QCOMPARE(box->role(), QAccessible::CheckBox);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Box"));
}

void TestVclAccessibility::paintedControlIsPictureOrPane()
{
    Layout l;
    QCOMPARE(Interface(*l.Panel)->role(), QAccessible::Graphic);
    auto* inner = new Vcl::TCheckBox(l.Form.get());
    inner->SetParent(l.Panel);
    QCOMPARE(Interface(*l.Panel)->role(), QAccessible::Pane);
    inner->SetParent(l.Form.get());
    QCOMPARE(Interface(*l.Panel)->role(), QAccessible::Graphic);
}

// The program may tell a name before the control has it or after; the last word counts.
void TestVclAccessibility::accessibleNameByComponentName_data()
{
    QTest::addColumn<bool>("toldFirst");
    QTest::newRow("told before the control is named") << true;
    QTest::newRow("told after the control is named") << false;
}

void TestVclAccessibility::accessibleNameByComponentName()
{
    QFETCH(bool, toldFirst);
    const QString component = toldFirst ? QStringLiteral("Before1") : QStringLiteral("After1");
    Vcl::TApplication& application = *Vcl::Application;
    Vcl::TForm* form = nullptr;
    application.CreateForm(form);
    auto* bar = new Vcl::TTrackBar(form);
    bar->SetParent(form);
    if (toldFirst)
        Vcl::AddAccessibleName(component, "Angle");
    bar->SetName(component);
    if (!toldFirst)
        Vcl::AddAccessibleName(component.toLower(), "Angle");
    QCOMPARE(bar->AccessibleName(), QStringLiteral("Angle"));
    QCOMPARE(Interface(*bar)->text(QAccessible::Name), QStringLiteral("Angle"));
    Vcl::AddAccessibleName(component, "Turn");
    QCOMPARE(Interface(*bar)->text(QAccessible::Name), QStringLiteral("Turn"));
    Vcl::FreeComponent(form);
}

// Qt announces a changed description itself, but only to a screen reader listening on the
// platform's bus, which the offscreen platform has none of; the end-to-end test hears it there.
void TestVclAccessibility::descriptionFollowsRepaintRequests()
{
    Layout l;
    int shown = 0;
    std::vector<Vcl::TObject*> asked;
    l.Panel->OnGetAccessibleDescription = [&](Vcl::TObject* Sender) {
        asked.push_back(Sender);
        return QStringLiteral("shows %1").arg(shown);
    };
    QAccessibleInterface* panel = Interface(*l.Panel);
    QCOMPARE(panel->text(QAccessible::Description), QString());
    l.Panel->Invalidate();
    QCOMPARE(panel->text(QAccessible::Description), QStringLiteral("shows 0"));
    shown = 1;
    l.Panel->SetColor(Vcl::clWhite);  // a repaint request of the toolkit's own
    QCOMPARE(panel->text(QAccessible::Description), QStringLiteral("shows 1"));
    QCOMPARE(l.Panel->AccessibleDescription(), QStringLiteral("shows 1"));
    QVERIFY(std::all_of(asked.begin(), asked.end(), [&](auto* s) { return s == l.Panel; }));

    l.Panel->SetAccessibleName("Picture");
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Picture"));
}

// On the screen the picture comes first: a repaint request is painted before its description is
// asked for, and a run of requests before then asks for one description.
void TestVclAccessibility::shownControlIsDescribedAfterItsRepaint()
{
    Layout l;
    int paints = 0;
    std::vector<int> paintsWhenAsked;
    l.Panel->OnGetAccessibleDescription = [&](Vcl::TObject*) {
        paintsWhenAsked.push_back(paints);
        return QStringLiteral("after %1 paints").arg(paints);
    };
    QWidget* panel = Vcl::ControlWidget(*l.Panel);
    PaintCounter counter(panel, paints);
    l.Form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(*l.Form)));
    QTRY_VERIFY(paints > 0);
    paintsWhenAsked.clear();
    const int before = paints;
    l.Panel->Invalidate();
    l.Panel->Invalidate();
    l.Panel->Invalidate();
    QVERIFY(paintsWhenAsked.empty());
    QTRY_COMPARE(paintsWhenAsked.size(), std::size_t{1});
    QVERIFY2(paintsWhenAsked.front() > before, "the description was asked for before the paint");
    QCOMPARE(Interface(*l.Panel)->text(QAccessible::Description),
             QStringLiteral("after %1 paints").arg(paintsWhenAsked.front()));
    QTest::qWait(50);
    QCOMPARE(paintsWhenAsked.size(), std::size_t{1});
}

// A screen reader toggles a check box through its action, which Qt carries out without a click.
void TestVclAccessibility::checkBoxToggleActionRaisesOnClick()
{
    Layout l;
    std::vector<bool> seen;
    l.CheckBox->OnClick = [&](Vcl::TObject*) { seen.push_back(l.CheckBox->Checked()); };
    QAccessibleActionInterface* action = Interface(*l.CheckBox)->actionInterface();
    QVERIFY(action != nullptr);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    action->doAction(QAccessibleActionInterface::toggleAction());
    action->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(seen, (std::vector<bool>{true, false}));
    l.CheckBox->SetChecked(true);  // the program's own change raises OnClick once, as before
    QCOMPARE(seen, (std::vector<bool>{true, false, true}));
}

// As the keyboard moves the thumb: into Min..Max, to a whole step, with OnChange raised; what is
// no number leaves the slider alone. Qt's own slider converts through an int, where 2^31 wraps to
// Min and -2^31 - 1 to Max.
void TestVclAccessibility::sliderValueSetLikeTheKeyboard_data()
{
    QTest::addColumn<double>("asked");
    QTest::addColumn<int>("position");  // 2, where the layout put it: unchanged
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("within the range") << -3.0 << -3;
    QTest::newRow("between two steps") << 3.6 << 4;
    QTest::newRow("past Max") << 6.0 << 5;
    QTest::newRow("2^31") << 2147483648.0 << 5;
    QTest::newRow("-2^31 - 1") << -2147483649.0 << -5;
    QTest::newRow("far below Min") << -1e300 << -5;
    QTest::newRow("not a number") << std::nan("") << 2;
    QTest::newRow("infinity") << infinity << 2;
    QTest::newRow("minus infinity") << -infinity << 2;
}

void TestVclAccessibility::sliderValueSetLikeTheKeyboard()
{
    QFETCH(double, asked);
    QFETCH(int, position);
    Layout l;
    std::vector<int> seen;
    l.TrackBar->OnChange = [&](Vcl::TObject*) { seen.push_back(l.TrackBar->Position()); };
    QAccessibleValueInterface* value = Interface(*l.TrackBar)->valueInterface();
    value->setCurrentValue(asked);
    QCOMPARE(l.TrackBar->Position(), position);
    QCOMPARE(value->currentValue().toInt(), position);
    QCOMPARE(seen, position == 2 ? std::vector<int>{} : std::vector<int>{position});
}

// A run of changes is spoken as its last description, once that has rested; nothing is spoken
// before the window shows. Before Qt 6.8 a label in a notification in a status line that appears
// after the window's controls speaks it, and the next run reuses that status line. From Qt 6.8
// the panel announces it and the window keeps its four controls. (Qt hands the notification's
// appearance and the announcement only to a platform bridge, which the offscreen platform has none
// of; the end-to-end tests over AT-SPI and with Orca hear them.)
void TestVclAccessibility::descriptionSpokenOnceItRests()
{
    Layout l;
    int shown = 0;
    l.Panel->OnGetAccessibleDescription = [&](Vcl::TObject*) {
        return QStringLiteral("shows %1").arg(shown);
    };
    l.Panel->SetAccessibleAnnounceDelay(200);
    l.Panel->Invalidate();
    l.Form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(*l.Form)));
    QTest::qWait(300);
    QAccessibleInterface* form = Interface(*l.Form);
    QCOMPARE(form->childCount(), 4);

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    for (shown = 1; shown <= 2; ++shown) {
        l.Panel->Invalidate();
        QTest::qWait(300);
        QCOMPARE(l.Panel->AccessibleDescription(), QStringLiteral("shows %1").arg(shown));
        QCOMPARE(form->childCount(), 4);
        QCOMPARE(form->child(3), Interface(*l.Panel));
    }
#else
    for (shown = 1; shown <= 3; ++shown) {
        l.Panel->Invalidate();
        QTest::qWait(100);
        QCOMPARE(form->childCount(), 4);  // each change starts the wait again
    }
    QTRY_COMPARE(form->childCount(), 5);
    QCOMPARE(form->child(3), Interface(*l.Panel));
    QAccessibleInterface* status = form->child(4);
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QCOMPARE(status->parent(), form);
    QCOMPARE(form->indexOfChild(status), 4);
    QVERIFY(!status->state().focusable);
    QCOMPARE(status->childCount(), 1);
    QAccessibleInterface* message = status->child(0);
    QCOMPARE(message->role(), QAccessible::Notification);
    QCOMPARE(message->parent(), status);
    QCOMPARE(status->indexOfChild(message), 0);
    QCOMPARE(message->childCount(), 1);
    QAccessibleInterface* text = message->child(0);
    QCOMPARE(text->role(), QAccessible::StaticText);
    QCOMPARE(text->text(QAccessible::Name), QStringLiteral("shows 3"));
    QCOMPARE(text->parent(), message);
    QCOMPARE(message->indexOfChild(text), 0);
    QCOMPARE(text->childCount(), 0);

    shown = 4;
    l.Panel->Invalidate();
    QTRY_COMPARE(text->text(QAccessible::Name), QStringLiteral("shows 4"));
    QCOMPARE(form->childCount(), 5);
    QCOMPARE(form->child(4), status);
#endif
}

void TestVclAccessibility::componentNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("identifier") << "Slider_2" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("leading digit") << "2Slider" << false;
    QTest::newRow("space") << "Track Bar" << false;
    QTest::newRow("non-ASCII letter") << "回転" << false;
    QTest::newRow("a sibling's name") << "Taken" << false;
    QTest::newRow("a sibling's name in other case") << "TAKEN" << false;
}

void TestVclAccessibility::componentNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    Layout l;
    l.CheckBox->SetName("Taken");
    l.TrackBar->SetName("Old");
    if (valid) {
        l.TrackBar->SetName(name);
        QCOMPARE(l.TrackBar->Name(), name);
        QCOMPARE(l.Form->FindComponent(name), name.isEmpty() ? nullptr : l.TrackBar);
    } else {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, l.TrackBar->SetName(name));
        QCOMPARE(l.TrackBar->Name(), QStringLiteral("Old"));
    }
    QCOMPARE(l.Form->FindComponent("taken"), l.CheckBox);
}

VCL_TEST_MAIN(TestVclAccessibility)

#include "tst_vcl_accessibility.moc"
