// SPDX-License-Identifier: MIT
// The program's window as a screen reader reads it through Qt's accessibility: the window, the
// slider's name, value and range, the texts of the choices and the check box, and the panel's
// description through every change of the three settings.

#include <QAccessible>
#include <QRadioButton>
#include <QTest>

#include "app/main_window.h"
#include "region/region_description.h"
#include "region/region_panel.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/app_test_main.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

namespace {

// The interface belongs to Qt's own cache, so callers use it and never delete it.
QAccessibleInterface* Interface(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// Goes through the Qt widget behind the toolkit's control, so a test can name a control by its
// form field and still read what a screen reader gets.
QAccessibleInterface* Interface(const Vcl::TControl& control)
{
    return Interface(Vcl::ControlWidget(control));
}

// Makes the program's form but does not show it, since names, values and descriptions are read
// here without a paint. The panel is only looked up in the form, so the destructor frees the form
// alone.
struct Fixture {
    TForm1* Form = nullptr;
    TMyPanel* Panel = nullptr;

    Fixture()
    {
        Vcl::Application->CreateForm(Form);
        Panel = FindPanel(Form);
    }
    ~Fixture() { Vcl::FreeComponent(Form); }

    QString Description() const { return Interface(*Panel)->text(QAccessible::Description); }
    // Works the radio button itself and not the panel, so the group's click handler runs with all
    // its effects, the slider's reset included. The index counts from 0 in the order of the list.
    void Choose(int index) const
    {
        Interface(Vcl::RadioGroupButton(*Form->RadioGroup1, index))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
    }
};

}  // namespace

class TestAppAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void windowAndControls();
    void panelDescription_data();
    void panelDescription();
    void descriptionFollowsTheControls();
};

void TestAppAccessibility::windowAndControls()
{
    Fixture f;
    QAccessibleInterface* window = Interface(*f.Form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name),
             QStringLiteral("GDI+  リージョンの結合とリージョンの回転"));
    // The child(0) to child(3) calls below rest on this count and on the order slider, group,
    // check box, panel.
    QCOMPARE(window->childCount(), 4);

    QAccessibleInterface* slider = window->child(0);
    QCOMPARE(slider->role(), QAccessible::Slider);
    QCOMPARE(slider->text(QAccessible::Name), QStringLiteral("回転角度"));
    QCOMPARE(slider->valueInterface()->minimumValue().toInt(), -360);
    QCOMPARE(slider->valueInterface()->maximumValue().toInt(), 360);
    QCOMPARE(slider->valueInterface()->currentValue().toInt(), 0);

    QAccessibleInterface* group = window->child(1);
    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("リージョン"));
    // Gathered in child order, so the comparison after the loop fails on a missing, added or moved
    // choice as well as on a wrong text.
    QStringList choices;
    for (int i = 0; i < group->childCount(); ++i) {
        QCOMPARE(group->child(i)->role(), QAccessible::RadioButton);
        choices << group->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(choices,
             (QStringList{"楕円", "矩形", "Union", "Intersect", "Exclude", "Xor_", "Complement"}));
    QVERIFY(group->child(0)->state().checked);

    QAccessibleInterface* box = window->child(2);
    QCOMPARE(box->role(), QAccessible::CheckBox);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("オブジェクト全体を回転"));
    QVERIFY(!box->state().checked);

    QAccessibleInterface* panel = window->child(3);
    QCOMPARE(panel->role(), QAccessible::Graphic);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("リージョンの図"));
    QCOMPARE(
        panel->text(QAccessible::Description),
        QStringLiteral("円全体が塗られています。回転は 0 度で、輪郭は回らず元の向きのままです。"));
}

// Written straight into the panel, as the handlers do: the panel tells its own settings, which
// tests/region judges against the drawn scene.
void TestAppAccessibility::panelDescription_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("whole");
    // The last row goes past what the controls can give: 1000 lies beyond the slider's 360 and 9
    // beyond the last choice, 6. The panel must describe such values too.
    QTest::newRow("union turned back") << -45 << 2 << false;
    QTest::newRow("complement, whole drawing") << 360 << 6 << true;
    QTest::newRow("choice beyond the list") << 1000 << 9 << false;
}

void TestAppAccessibility::panelDescription()
{
    QFETCH(int, angle);
    QFETCH(int, choice);
    QFETCH(bool, whole);
    Fixture f;
    f.Panel->SetRotateAngle(angle);
    f.Panel->SetRegionCombine(choice);
    f.Panel->SetIsAllObject(whole);
    // Compared after all three writes, so a description that missed the last of them would fail.
    QCOMPARE(f.Description(), DescribeRegionScene(angle, choice, whole));
}

// Through the controls as a screen reader works them: the slider's value, the check box's and a
// choice's toggle action. Choosing puts the slider back to 0 first.
void TestAppAccessibility::descriptionFollowsTheControls()
{
    Fixture f;
    QAccessibleInterface* slider = Interface(*f.Form->TrackBar1);
    // Setting the value runs the slider's handler, which turns the panel to 30. The check box is
    // still clear, so the text has the fill turned and the outlines left where they were.
    slider->valueInterface()->setCurrentValue(30);
    QCOMPARE(
        f.Description(),
        QStringLiteral("円全体の塗りが、点線が交わる円の左端を中心に時計回りに 30 度回っていて、"
                       "一部が輪郭の左にはみ出しています。輪郭は回らず元の向きのままです。"));

    // The angle stays at 30 and only the check box changes, so the new text differs just in the
    // outlines turning along with the fill.
    Interface(*f.Form->CheckBox1)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(f.Description(),
             QStringLiteral("円全体が塗られています。点線が交わる円の左上の縁を中心に時計回りに "
                            "30 度回っていて、輪郭も塗りと一緒に回ります。"));

    // Choice 5 is "Xor_", which leaves out the part that both shapes share: the ellipse's upper
    // half and the rectangle's rest are filled. The check box stays set, so the outlines still go
    // with the fill, now at 0 degrees.
    f.Choose(5);
    QCOMPARE(f.Description(),
             QStringLiteral("円の上半分と、矩形のうち円からはみ出た部分が塗られています。"
                            "回転は 0 度で、輪郭も塗りと一緒に回ります。"));
    QCOMPARE(slider->valueInterface()->currentValue().toInt(), 0);
}

APP_TEST_MAIN(TestAppAccessibility)

#include "tst_app_accessibility.moc"
