// SPDX-License-Identifier: MIT
// The program's window as a screen reader reads it through Qt's accessibility: the window, the
// slider's name, value and range, the texts of the choices and the check box, and the panel's
// description through every change of the three settings.

#include <QAccessible>
#include <QRadioButton>
#include <QTest>

#include "app/main_window.h"
#include "app/platform_facts.h"
#include "gdiplus/gdiplus.h"
#include "region/region_panel.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

namespace {

QAccessibleInterface* Interface(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

QAccessibleInterface* Interface(const Vcl::TControl& control)
{
    return Interface(Vcl::ControlWidget(control));
}

TMyPanel* FindPanel(Vcl::TComponent* owner)
{
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        if (auto* panel = dynamic_cast<TMyPanel*>(owner->Components(i)))
            return panel;
    }
    return nullptr;
}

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
    QCOMPARE(window->childCount(), 4);

    QAccessibleInterface* slider = window->child(0);
    QCOMPARE(slider->role(), QAccessible::Slider);
    QCOMPARE(slider->text(QAccessible::Name), QStringLiteral("回転角度"));
    QCOMPARE(slider->valueInterface()->minimumValue().toInt(), -360);
    QCOMPARE(slider->valueInterface()->maximumValue().toInt(), 360);
    QCOMPARE(slider->valueInterface()->currentValue().toInt(), 0);

    QAccessibleInterface* group = window->child(1);
    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("リージョン"));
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
    QCOMPARE(panel->text(QAccessible::Description),
             QStringLiteral("楕円のリージョン、回転角度 0 度、リージョンだけを回転"));
}

// Written straight into the panel, as the handlers do; a choice outside 0..6 is drawn, and so
// told, as the ellipse.
void TestAppAccessibility::panelDescription_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("description");
    QTest::newRow("rectangle") << 0 << 1 << false
                               << "矩形のリージョン、回転角度 0 度、リージョンだけを回転";
    QTest::newRow("union turned back")
        << -45 << 2 << false << "楕円と矩形の和 (Union)、回転角度 -45 度、リージョンだけを回転";
    QTest::newRow("intersect, whole drawing")
        << 90 << 3 << true << "楕円と矩形の積 (Intersect)、回転角度 90 度、オブジェクト全体を回転";
    QTest::newRow("exclude")
        << 360 << 4 << false
        << "楕円から矩形を除いた差 (Exclude)、回転角度 360 度、リージョンだけを回転";
    QTest::newRow("xor") << 1 << 5 << true
                         << "楕円と矩形の排他的論理和 (Xor)、回転角度 1 度、オブジェクト全体を回転";
    QTest::newRow("complement")
        << -360 << 6 << false
        << "矩形から楕円を除いた補集合 (Complement)、回転角度 -360 度、リージョンだけを回転";
    QTest::newRow("choice beyond the list")
        << 1000 << 9 << false << "楕円のリージョン、回転角度 1000 度、リージョンだけを回転";
    QTest::newRow("choice below the list")
        << 0 << -1 << true << "楕円のリージョン、回転角度 0 度、オブジェクト全体を回転";
}

void TestAppAccessibility::panelDescription()
{
    QFETCH(int, angle);
    QFETCH(int, choice);
    QFETCH(bool, whole);
    QFETCH(QString, description);
    Fixture f;
    f.Panel->SetRotateAngle(angle);
    f.Panel->SetRegionCombine(choice);
    f.Panel->SetIsAllObject(whole);
    QCOMPARE(f.Description(), description);
}

// Through the controls as a screen reader works them: the slider's value, the check box's and a
// choice's toggle action. Choosing puts the slider back to 0 first.
void TestAppAccessibility::descriptionFollowsTheControls()
{
    Fixture f;
    QAccessibleInterface* slider = Interface(*f.Form->TrackBar1);
    slider->valueInterface()->setCurrentValue(30);
    QCOMPARE(f.Description(),
             QStringLiteral("楕円のリージョン、回転角度 30 度、リージョンだけを回転"));

    Interface(*f.Form->CheckBox1)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(f.Description(),
             QStringLiteral("楕円のリージョン、回転角度 30 度、オブジェクト全体を回転"));

    f.Choose(5);
    QCOMPARE(
        f.Description(),
        QStringLiteral("楕円と矩形の排他的論理和 (Xor)、回転角度 0 度、オブジェクト全体を回転"));
    QCOMPARE(slider->valueInterface()->currentValue().toInt(), 0);
}

int main(int argc, char* argv[])
{
    PassPlatformFacts();
    Vcl::TApplication application(argc, argv);
    GdiplusStartupInput input{};
    input.GdiplusVersion = 1;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return 1;
    TestAppAccessibility test;
    const int result = QTest::qExec(&test, argc, argv);
    application.DestroyComponents();
    GdiplusShutdown(token);
    return result;
}

#include "tst_app_accessibility.moc"
