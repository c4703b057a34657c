// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFontInfo>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <memory>
#include <vector>

#include "tests/support/vcl_test_main.h"
#include "vcl/comctrls.h"
#include "vcl/controls_p.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/platform.h"
#include "vcl/stdctrls.h"

namespace {

// One shown window holding a control made by Make, laid out as in the program's window, with
// the window's 12-pixel font; it records the control's events with the value they saw.
template <typename Control>
struct Fixture {
    // The form is passed to the control as its owner, so C stays a plain pointer that nothing here
    // deletes. It must not be used once Form is gone.
    std::unique_ptr<Vcl::TForm> Form = std::make_unique<Vcl::TForm>(nullptr);
    Control* C = nullptr;
    // One entry for each event, in order. Tests clear it after their set-up, so that what they
    // compare comes from the step under test alone.
    std::vector<int> Seen;

    explicit Fixture(QRect bounds)
    {
        Form->SetClientWidth(334);
        Form->SetClientHeight(421);
        // A negative height means the character height in pixels, so -12 asks for the 12-pixel
        // font that radioGroupCaptionsReadable later finds on a button.
        Form->Font()->SetHeight(-12);
        Form->Font()->SetName("ＭＳ Ｐゴシック");
        C = new Control(Form.get());
        C->SetParent(Form.get());
        C->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    }
    // Waits for the window to become active, not merely visible, because keyboard focus needs an
    // active window. It gives false when the wait times out, so callers wrap it in QVERIFY.
    bool Show()
    {
        Form->Show();
        return QTest::qWaitForWindowActive(Vcl::ControlWidget(*Form));
    }
};

// A horizontal bar from -360 to 360 whose change events are recorded as the position read back
// inside the handler. The handler is attached after the range is set, so nothing the set-up raises
// gets into Seen.
struct TrackBar : Fixture<Vcl::TTrackBar> {
    TrackBar() : Fixture(QRect(9, 8, 317, 26))
    {
        C->SetMin(-360);
        C->SetMax(360);
        // The handler holds the address of this fixture, so a fixture must stay where it was built
        // while its control lives.
        C->OnChange = [this](Vcl::TObject* sender) {
            // On a mismatch QCOMPARE returns from the handler alone: the test is marked failed but
            // runs on, and the position is not recorded.
            QCOMPARE(sender, static_cast<Vcl::TObject*>(C));
            Seen.push_back(C->Position());
        };
    }
    // The cast is unchecked and relies on the track bar's widget being a QSlider.
    QSlider* Slider() const { return static_cast<QSlider*>(Vcl::ControlWidget(*C)); }
    // Finds the thumb's centre, in the slider's own coordinates, by asking the style where it
    // would draw the handle. The style works this out from the range and position in the option:
    // position 0 in -360..360 is 360 of 720 steps along, so the thumb sits half way.
    QPoint Handle() const
    {
        QStyleOptionSlider option;
        // This fills in the general widget state such as the rectangle and palette, but none of
        // the slider's fields, which is why those are copied one by one below.
        option.initFrom(Slider());
        option.orientation = Qt::Horizontal;
        option.minimum = Slider()->minimum();
        option.maximum = Slider()->maximum();
        option.sliderPosition = Slider()->sliderPosition();
        option.sliderValue = Slider()->value();
        return Slider()
            ->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, Slider())
            .center();
    }
};

// A group of seven choices, so valid indexes run from 0 to 6. The handler is attached after the
// items are added and records ItemIndex as it stands during the event, which shows whether the
// index was updated before the event was raised.
struct RadioGroup : Fixture<Vcl::TRadioGroup> {
    RadioGroup() : Fixture(QRect(19, 42, 130, 135))
    {
        C->SetCaption("リージョン");
        for (const char* item :
             {"楕円", "矩形", "Union", "Intersect", "Exclude", "Xor_", "Complement"})
            C->Items()->Add(item);
        C->OnClick = [this](Vcl::TObject*) { Seen.push_back(C->ItemIndex()); };
    }
};

// Records the state seen inside the click event, 1 for checked and 0 for unchecked, so a handler
// called before the state changed would show up as the wrong number.
struct CheckBox : Fixture<Vcl::TCheckBox> {
    CheckBox() : Fixture(QRect(164, 45, 150, 17))
    {
        C->SetCaption("オブジェクト全体を回転");
        C->OnClick = [this](Vcl::TObject*) { Seen.push_back(C->Checked() ? 1 : 0); };
    }
};

}  // namespace

// Each test builds its own form, so the tests share no control state; the font substitution from
// initTestCase is set once for them all. A slot ending in _data supplies the rows for the slot of
// the same name without that ending.
class TestVclInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void trackBarDefaults();
    void trackBarSetPosition_data();
    void trackBarSetPosition();
    void trackBarRange_data();
    void trackBarRange();
    void trackBarKeys_data();
    void trackBarKeys();
    void trackBarDragFollowsEveryStepAndRepeatsOnRelease();

    void radioGroupAddMakesButtonAtOnce();
    void radioGroupSetItemIndex();
    void radioGroupMouseMovesSelection();
    void radioGroupArrowKeysMoveSelection_data();
    void radioGroupArrowKeysMoveSelection();
    void radioGroupCaptionsReadable();

    void checkBoxAlternates();
};

// The window's face is drawn with the stand-in the program gives it.
void TestVclInput::initTestCase()
{
    // Qt Test runs initTestCase before the other slots, so the substitution is in place before a
    // fixture sets this face on its form.
    Vcl::AddFontSubstitution("ＭＳ Ｐゴシック", {"IPAPGothic"}, Vcl::SHIFTJIS_CHARSET);
}

// The form is not shown here: the slider behind the control can already be read, and it must agree
// with the control's own properties.
void TestVclInput::trackBarDefaults()
{
    Vcl::TForm form(nullptr);
    auto* bar = new Vcl::TTrackBar(&form);
    QCOMPARE(bar->LineSize(), 1);
    QCOMPARE(bar->PageSize(), 2);
    QCOMPARE(bar->Orientation(), Vcl::trHorizontal);
    QCOMPARE(static_cast<QSlider*>(Vcl::ControlWidget(*bar))->orientation(), Qt::Horizontal);
    bar->SetTickStyle(Vcl::tsNone);
    QCOMPARE(static_cast<QSlider*>(Vcl::ControlWidget(*bar))->tickPosition(), QSlider::NoTicks);
}

void TestVclInput::trackBarSetPosition_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("raises");
    QTest::newRow("another value raises") << 0 << 30 << 30 << true;
    QTest::newRow("the same value raises nothing") << 30 << 30 << 30 << false;
    // 1000 is clamped to 360, which differs from the starting 0, so one event is raised and it
    // carries 360, not the value asked for.
    QTest::newRow("above Max is clamped") << 0 << 1000 << 360 << true;
    QTest::newRow("below Min is clamped") << 0 << -1000 << -360 << true;
    // 361 is clamped to 360, where the bar already stands. The comparison with the old position
    // therefore has to use the clamped value.
    QTest::newRow("clamped onto the current value raises nothing") << 360 << 361 << 360 << false;
}

void TestVclInput::trackBarSetPosition()
{
    QFETCH(int, start);
    QFETCH(int, value);
    QFETCH(int, expected);
    QFETCH(bool, raises);
    TrackBar f;
    f.C->SetPosition(start);
    // Moving to a start other than the initial position raises an event of its own, which must not
    // count.
    f.Seen.clear();
    f.C->SetPosition(value);
    QCOMPARE(f.C->Position(), expected);
    // The widget has to follow the control, or the thumb would be drawn somewhere other than
    // Position says.
    QCOMPARE(f.Slider()->value(), expected);
    QCOMPARE(f.Seen, raises ? std::vector<int>{expected} : std::vector<int>{});
}

void TestVclInput::trackBarRange_data()
{
    QTest::addColumn<bool>("setMin");  // else Max
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("events");
    // From -360..360 at position 100.
    QTest::newRow("Min above Max is ignored") << true << 400 << -360 << 360 << 100 << 0;
    QTest::newRow("Max below Min is ignored") << false << -400 << -360 << 360 << 100 << 0;
    // The position 100 lies outside the new range 200..360, so it moves to the nearest end, 200,
    // and that move raises one event.
    QTest::newRow("Min past the position drags it along") << true << 200 << 200 << 360 << 200 << 1;
    QTest::newRow("Max below the position drags it along") << false << 50 << -360 << 50 << 50 << 1;
    // The range shrinks to the single value 360, and the position has to go there from 100. Only a
    // Min greater than Max is refused.
    QTest::newRow("Min equal to Max is allowed") << true << 360 << 360 << 360 << 360 << 1;
    QTest::newRow("a range around the position raises nothing")
        << true << 0 << 0 << 360 << 100 << 0;
}

// Changes one bound and then checks both, in the control and in the slider. A refused value such
// as Min 400 against Max 360 must leave the whole range and the position as they were.
void TestVclInput::trackBarRange()
{
    QFETCH(bool, setMin);
    QFETCH(int, value);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, position);
    QFETCH(int, events);
    TrackBar f;
    f.C->SetPosition(100);
    f.Seen.clear();
    if (setMin)
        f.C->SetMin(value);
    else
        f.C->SetMax(value);
    QCOMPARE(f.C->Min(), min);
    QCOMPARE(f.C->Max(), max);
    QCOMPARE(f.C->Position(), position);
    QCOMPARE(f.Slider()->minimum(), min);
    QCOMPARE(f.Slider()->maximum(), max);
    QCOMPARE(static_cast<int>(f.Seen.size()), events);
}

void TestVclInput::trackBarKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("Right steps up by the line size") << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("Left steps down by the line size") << 0 << int(Qt::Key_Left) << -1;
    // Qt's own slider raises its value on Up and Page Up and lowers it on Down and Page Down. The
    // rows for these four keys expect the reverse.
    QTest::newRow("Down steps up, as on the platform") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("Up steps down, as on the platform") << 0 << int(Qt::Key_Up) << -1;
    QTest::newRow("Page Down steps up by the page size") << 0 << int(Qt::Key_PageDown) << 2;
    QTest::newRow("Page Up steps down by the page size") << 0 << int(Qt::Key_PageUp) << -2;
    QTest::newRow("Home goes to Min") << 0 << int(Qt::Key_Home) << -360;
    QTest::newRow("End goes to Max") << 0 << int(Qt::Key_End) << 360;
    QTest::newRow("Right at Max stays there") << 360 << int(Qt::Key_Right) << 360;
    // 359 plus the page size of 2 would be 361, so the step is cut short at 360.
    QTest::newRow("Page Down one short of Max stops at Max") << 359 << int(Qt::Key_PageDown) << 360;
    QTest::newRow("Page Up one short of Min stops at Min") << -359 << int(Qt::Key_PageUp) << -360;
}

// A key press is one movement notification and its release another, both after the position
// has been read back: the event repeats with the position unchanged.
void TestVclInput::trackBarKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    TrackBar f;
    f.C->SetPosition(start);
    QVERIFY(f.Show());
    f.C->SetFocus();
    // Focus may arrive only after events have been processed, so the test polls for it before it
    // sends the key.
    QTRY_VERIFY(f.C->Focused());
    f.Seen.clear();
    QTest::keyClick(f.Slider(), Qt::Key(key));
    QCOMPARE(f.C->Position(), expected);
    // Two events are expected even in the row where Right is pressed at Max, which gives 360
    // twice. Unlike SetPosition, a key raises the event without the position having changed.
    QCOMPARE(f.Seen, (std::vector<int>{expected, expected}));
}

// Drags the thumb with a press, three moves and a release. The press on the thumb must raise
// nothing, since the five events expected are all taken up by the moves and the release.
void TestVclInput::trackBarDragFollowsEveryStepAndRepeatsOnRelease()
{
    TrackBar f;
    QVERIFY(f.Show());
    f.Seen.clear();
    // Read after the window is shown, so that the press lands on the thumb where the slider now
    // has it.
    const QPoint start = f.Handle();
    QTest::mousePress(f.Slider(), Qt::LeftButton, {}, start);
    for (int dx : {20, 40, 60}) {
        // The event is built by hand so that it carries the held left button. NoButton comes first
        // because a move changes no button; the left button in the next argument is what makes it
        // a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         f.Slider()->mapToGlobal(QPointF(start + QPoint(dx, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Slider(), &move);
    }
    QTest::mouseRelease(f.Slider(), Qt::LeftButton, {}, start + QPoint(60, 0));
    const int end = f.C->Position();
    QVERIFY2(end > 0, "the drag moved the thumb to the right");
    QCOMPARE(static_cast<int>(f.Seen.size()), 5);  // three steps, then the release twice
    // Strictly rising values show that each move reported its own position, not that the final one
    // was reported three times.
    QVERIFY(f.Seen[0] < f.Seen[1] && f.Seen[1] < f.Seen[2]);
    QCOMPARE(f.Seen[2], end);
    QCOMPARE(f.Seen[3], end);
    QCOMPARE(f.Seen[4], end);
}

void TestVclInput::radioGroupAddMakesButtonAtOnce()
{
    Vcl::TForm form(nullptr);
    auto* group = new Vcl::TRadioGroup(&form);
    group->SetParent(&form);
    // Asking for a button that does not exist gives null, so the lookup can be used on an empty
    // group.
    QCOMPARE(Vcl::RadioGroupButton(*group, 0), nullptr);
    QCOMPARE(group->Items()->Add("楕円"), 0);
    QVERIFY(Vcl::RadioGroupButton(*group, 0) != nullptr);
    QCOMPARE(Vcl::RadioGroupButton(*group, 0)->text(), QStringLiteral("楕円"));
    // Adding an item selects nothing: the index stays at -1 until something is chosen.
    QCOMPARE(group->ItemIndex(), -1);
    QVERIFY(!Vcl::RadioGroupButton(*group, 0)->isChecked());
}

void TestVclInput::radioGroupSetItemIndex()
{
    RadioGroup f;
    f.C->SetItemIndex(0);
    QCOMPARE(f.Seen, std::vector<int>{0});
    QVERIFY(Vcl::RadioGroupButton(*f.C, 0)->isChecked());
    f.C->SetItemIndex(0);  // the current index raises nothing
    QCOMPARE(f.Seen, std::vector<int>{0});
    f.C->SetItemIndex(99);  // clamped to the last item
    QCOMPARE(f.C->ItemIndex(), 6);
    QVERIFY(Vcl::RadioGroupButton(*f.C, 6)->isChecked());
    // -1 means no selection. Going there from 6 is a change like the others, so it raises an event
    // that carries -1.
    f.C->SetItemIndex(-1);
    QCOMPARE(f.C->ItemIndex(), -1);
    // Qt does not let the checked button of an exclusive group be switched off directly, so the
    // cleared state is checked on each button and not only through ItemIndex.
    for (int i = 0; i < 7; ++i)
        QVERIFY(!Vcl::RadioGroupButton(*f.C, i)->isChecked());
    QCOMPARE(f.Seen, (std::vector<int>{0, 6, -1}));
}

void TestVclInput::radioGroupMouseMovesSelection()
{
    RadioGroup f;
    f.C->SetItemIndex(0);
    QVERIFY(f.Show());
    f.Seen.clear();
    // Six pixels from the left edge at half height, which falls on the round indicator.
    const QPoint onIndicator(6, Vcl::RadioGroupButton(*f.C, 2)->height() / 2);
    QTest::mouseClick(Vcl::RadioGroupButton(*f.C, 2), Qt::LeftButton, {}, onIndicator);
    QCOMPARE(f.Seen, std::vector<int>{2});  // ItemIndex already held the new index
    QTest::mouseClick(Vcl::RadioGroupButton(*f.C, 2), Qt::LeftButton, {}, onIndicator);
    QCOMPARE(f.Seen, std::vector<int>{2});  // the selected choice raises nothing
    QVERIFY(Vcl::RadioGroupButton(*f.C, 2)->isChecked());
    // The whole row takes the click, the blank right of a short caption too.
    QRadioButton* row = Vcl::RadioGroupButton(*f.C, 4);
    // Three pixels inside the right edge. A plain QRadioButton reacts to its indicator and
    // caption, so a click out here tests that the row has been made to accept it.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 3, row->height() / 2));
    QCOMPARE(f.Seen, (std::vector<int>{2, 4}));
}

// All four arrow keys move through the group, as on the platform: Left and Up to the previous
// button, Right and Down to the next, each selecting the button it reaches; past either end
// nothing happens.
void TestVclInput::radioGroupArrowKeysMoveSelection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<std::vector<int>>("keys");
    QTest::addColumn<std::vector<int>>("seen");
    // From index 0 the keys lead to 1, then 2, then back to 1.
    QTest::newRow("Down, Down, Up") << 0 << std::vector<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}
                                    << std::vector<int>{1, 2, 1};
    QTest::newRow("Right, Right, Left")
        << 0 << std::vector<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}
        << std::vector<int>{1, 2, 1};
    QTest::newRow("Right and Down mixed")
        << 3 << std::vector<int>{Qt::Key_Right, Qt::Key_Down} << std::vector<int>{4, 5};
    QTest::newRow("Left and Up mixed")
        << 3 << std::vector<int>{Qt::Key_Left, Qt::Key_Up} << std::vector<int>{2, 1};
    // The first button is the end of the way: the selection does not wrap round to the last, and
    // no event is raised.
    QTest::newRow("Left and Up at the first")
        << 0 << std::vector<int>{Qt::Key_Left, Qt::Key_Up} << std::vector<int>{};
    QTest::newRow("Right and Down at the last")
        << 6 << std::vector<int>{Qt::Key_Right, Qt::Key_Down} << std::vector<int>{};
}

void TestVclInput::radioGroupArrowKeysMoveSelection()
{
    QFETCH(int, start);
    QFETCH(std::vector<int>, keys);
    QFETCH(std::vector<int>, seen);
    RadioGroup f;
    f.C->SetItemIndex(start);
    QVERIFY(f.Show());
    f.C->SetFocus();
    // The keys are sent to whatever has the focus, so the test first waits until that is the
    // selected button.
    QTRY_COMPARE(QApplication::focusWidget(), Vcl::RadioGroupButton(*f.C, start));
    f.Seen.clear();
    // The focus widget is looked up again for each key, because every successful step moves the
    // focus to the newly selected button.
    for (const int key : keys)
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    QCoreApplication::processEvents();
    QCOMPARE(f.Seen, seen);
    // With no events expected, the selection must still be where it started.
    const int end = seen.empty() ? start : seen.back();
    QCOMPARE(f.C->ItemIndex(), end);
    QVERIFY(Vcl::RadioGroupButton(*f.C, end)->isChecked());
    QCOMPARE(QApplication::focusWidget(), Vcl::RadioGroupButton(*f.C, end));
}

// Seven rows in the 130 x 135 frame at the 12-pixel font: each button shows its whole caption
// and indicator, inside the frame, below the group's caption, without overlapping the next.
void TestVclInput::radioGroupCaptionsReadable()
{
    RadioGroup f;
    QVERIFY(f.Show());
    const QRect frame = Vcl::ControlWidget(*f.C)->rect();
    // QFontInfo describes the font really in use, not the one requested, so this also covers the
    // substituted face.
    QCOMPARE(QFontInfo(Vcl::RadioGroupButton(*f.C, 0)->font()).pixelSize(), 12);
    // The first button must start below the group's caption, taken as one line of text in the
    // group's font.
    int previousBottom = QFontMetrics(Vcl::ControlWidget(*f.C)->font()).height();
    for (int i = 0; i < 7; ++i) {
        QRadioButton* button = Vcl::RadioGroupButton(*f.C, i);
        const QRect r = button->geometry();
        QVERIFY2(frame.contains(r), qPrintable(button->text()));
        QVERIFY2(r.top() >= previousBottom, qPrintable(button->text()));
        QVERIFY2(r.width() >= button->sizeHint().width(), qPrintable(button->text()));
        QVERIFY2(r.height() >= QFontMetrics(button->font()).height(), qPrintable(button->text()));
        // QRect::bottom() is the last row inside the rectangle, so the next free row is one
        // further: a button with top 20 and height 16 has bottom 35, and the next may start at 36.
        previousBottom = r.bottom() + 1;
    }
    const int first = Vcl::RadioGroupButton(*f.C, 0)->geometry().height();
    for (int i = 1; i < 7; ++i)
        QCOMPARE(Vcl::RadioGroupButton(*f.C, i)->geometry().height(), first);
}

// Mouse and space bar take turns, so the two ways of toggling must share one state: on by mouse,
// off by key, on by mouse, off by key, with one event for each.
void TestVclInput::checkBoxAlternates()
{
    CheckBox f;
    QVERIFY(f.Show());
    auto* box = Vcl::ControlWidget(*f.C);
    QVERIFY(!f.C->Checked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // The space bar acts on the control with the focus, so the focus is requested and awaited
    // before the first key.
    f.C->SetFocus();
    QTRY_VERIFY(f.C->Focused());
    QTest::keyClick(box, Qt::Key_Space);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(f.Seen, (std::vector<int>{1, 0, 1, 0}));
    QVERIFY(!f.C->Checked());
    // The whole box takes the click, the blank right of its caption too.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
    QCOMPARE(f.Seen, (std::vector<int>{1, 0, 1, 0, 1}));
    f.C->SetChecked(true);  // unchanged: nothing
    QCOMPARE(f.Seen.size(), std::size_t{5});
}

VCL_TEST_MAIN(TestVclInput)
#include "tst_vcl_input.moc"
