// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "gdiplus/diagnostics.h"
#include "region/region_panel.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/app_test_main.h"
#include "vcl/controls_p.h"
#include "vcl/diagnostics.h"
#include "vcl/forms.h"

namespace {

// One snapshot of the panel's three settings, compared member by member. The handler log and the
// paint record both hold it, so the two can be checked against the same expected values.
struct PanelState {
    int RotateAngle;
    int RegionCombine;
    bool IsAllObject;
    friend bool operator==(const PanelState&, const PanelState&) = default;
};

// QCOMPARE finds this by argument-dependent lookup and prints its result when a comparison fails.
// Qt Test frees the text with delete[], which is why it must come from qstrdup.
char* toString(const PanelState& s)
{
    return qstrdup(qPrintable(QStringLiteral("{%1, %2, %3}")
                                  .arg(s.RotateAngle)
                                  .arg(s.RegionCombine)
                                  .arg(s.IsAllObject ? "true" : "false")));
}

// The program's window with its handlers wrapped: each wrapper runs the program's handler, then
// notes which handler ran and what the panel held when it returned. The layout has bound the
// handlers by the time this constructor runs, and OnCreate comes after it.
class TObservedForm : public TForm1
{
public:
    // Panel is the state after the handler returned, not the one it started from.
    struct Entry {
        std::string Handler;
        PanelState Panel;
    };
    std::vector<Entry> Log;

    explicit TObservedForm(Vcl::TComponent* Owner) : TForm1(Owner)
    {
        Wrap(TrackBar1->OnChange, "TrackBar1Change");
        Wrap(RadioGroup1->OnClick, "RadioGroup1Click");
        Wrap(CheckBox1->OnClick, "CheckBox1Click");
    }

    // Looked up anew at each call, so the result is null as long as the form has no panel. The
    // cast is there because FindPanel takes a form that is not const.
    TMyPanel* Panel() const { return FindPanel(const_cast<TObservedForm*>(this)); }
    // The -9999 values stand for "no panel". With zeros instead, an entry logged without a panel
    // would look just like the starting state {0, 0, false}.
    PanelState State() const
    {
        TMyPanel* p = Panel();
        return p == nullptr ? PanelState{-9999, -9999, false}
                            : PanelState{p->RotateAngle(), p->RegionCombine(), p->IsAllObject()};
    }
    // Counts from the last Settle, which empties the log; without one, the calls made during
    // set-up are included.
    int Count(const std::string& handler) const
    {
        int n = 0;
        for (const Entry& e : Log)
            n += e.Handler == handler ? 1 : 0;
        return n;
    }

private:
    // The capture copies the present handler before the assignment replaces it; without that copy
    // the program's handler would be lost. An entry is added only after the inner handler returns,
    // so when one handler sets off another, the inner one is logged first: TrackBar1Change stands
    // before the RadioGroup1Click that caused it.
    void Wrap(Vcl::TNotifyEvent& event, const std::string& name)
    {
        event = [this, inner = event, name](Vcl::TObject* sender) {
            inner(sender);
            Log.push_back({name, State()});
        };
    }
};

// The window as the program creates and shows it, with every paint of its panel recorded
// together with the settings the paint drew.
struct Fixture {
    TObservedForm* Form = nullptr;
    std::vector<PanelState> Paints;

    Fixture()
    {
        // The form must exist before the observer is set, because the observer reads Form at every
        // paint.
        Vcl::Application->CreateForm(Form);
        Vcl::SetPaintObserver([this](Vcl::TCustomControl* control, const QRegion&) {
            if (control == Form->Panel()) {
                // A failure here leaves only the observer, not the test function: the test is
                // marked as failed and this paint is not recorded.
                QVERIFY(GdiplusIsRunning());
                Paints.push_back(Form->State());
            }
        });
    }
    ~Fixture()
    {
        // Taken off before the form is freed, since the observer holds this fixture and reads the
        // form.
        Vcl::SetPaintObserver(nullptr);
        Vcl::FreeComponent(Form);
    }
    // True once the window is active, which the focus and key tests need, and its panel has
    // painted at least once. The first paint stays in Paints until Settle, so a test can look at
    // it.
    bool Show()
    {
        Form->Show();
        return QTest::qWaitForWindowActive(Vcl::ControlWidget(*Form))
            && QTest::qWaitFor([this] { return !Paints.empty(); });
    }
    // Lets every pending repaint happen and clears the record.
    void Settle()
    {
        // The second round takes up what the handlers of the first one posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Paints.clear();
        Form->Log.clear();
    }
    // Waits for the first paint after an action, then for any second one.
    void AwaitPaint()
    {
        // Returns at once if an old paint is still recorded, so Paints must be emptied before the
        // action. On a timeout only this method returns; the caller's comparison of Paints then
        // fails as well. The rounds after it give an unwanted second paint time to be recorded.
        QTRY_VERIFY(!Paints.empty());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QSlider* Slider() const { return static_cast<QSlider*>(Vcl::ControlWidget(*Form->TrackBar1)); }
    void Choose(int index) const
    {
        QRadioButton* button = Vcl::RadioGroupButton(*Form->RadioGroup1, index);
        // Clicks near the left edge, on the button's mark, because a Qt radio button takes clicks
        // only on its mark and text and the middle of a wide button may miss both.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
};

}  // namespace

class TestAppMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void stateRightAfterStart();
    void choosingWithSliderAwayResetsAngleFirst();
    void choosingWithSliderAtZeroRaisesNoSliderEvent();
    void arrowKeysChooseAndResetAngle_data();
    void arrowKeysChooseAndResetAngle();
    void clickingSelectedChoiceDoesNothing();
    void sliderKeyTurnsPanel();
    void checkBoxAlternates();
    void guardedWrite_data();
    void guardedWrite();
    void writeBeforeWindowShownByFirstPaint();
    void resizeKeepsMarginsAndRepaintsWhole();
    void moveAloneRepaintsWhole();
    void windowIconIsQtsIconOfItsImages();
};

// Settle is not called here, as the log and the paints from set-up are what is checked.
void TestAppMainWindow::stateRightAfterStart()
{
    Fixture f;
    // During set-up RadioGroup1Click ran once and changed nothing; TrackBar1Change never ran.
    QCOMPARE(f.Form->Count("RadioGroup1Click"), 1);
    QCOMPARE(f.Form->Count("TrackBar1Change"), 0);
    // The values are zeros and not -9999, so the panel was already there when the group's handler
    // ran during set-up.
    QCOMPARE(f.Form->Log.front().Panel, (PanelState{0, 0, false}));
    QVERIFY(!Vcl::ControlWidget(*f.Form)->isVisible());

    QVERIFY(f.Show());
    QCOMPARE(Vcl::ControlWidget(*f.Form)->windowTitle(),
             QStringLiteral("GDI+  リージョンの結合とリージョンの回転"));
    QCOMPARE(f.Form->ClientWidth(), 334);
    QCOMPARE(f.Form->ClientHeight(), 421);
    QCOMPARE(f.Form->TrackBar1->Position(), 0);
    QCOMPARE(f.Form->TrackBar1->Min(), -360);
    QCOMPARE(f.Form->TrackBar1->Max(), 360);
    QCOMPARE(f.Form->TrackBar1->Height(), 26);
    // Focus comes with the window's activation through the event loop, so it is waited for.
    QTRY_VERIFY(f.Form->TrackBar1->Focused());
    QCOMPARE(f.Form->RadioGroup1->ItemIndex(), 0);
    QVERIFY(Vcl::RadioGroupButton(*f.Form->RadioGroup1, 0)->isChecked());
    const QStringList items{"楕円", "矩形", "Union", "Intersect", "Exclude", "Xor_", "Complement"};
    QCOMPARE(f.Form->RadioGroup1->Items()->Count(), 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(Vcl::RadioGroupButton(*f.Form->RadioGroup1, i)->text(), items[i]);
    QVERIFY(!f.Form->CheckBox1->Checked());
    TMyPanel* panel = f.Form->Panel();
    QVERIFY(panel != nullptr);
    // The panel keeps 5 pixels to the left, right and bottom: 5 + 324 + 5 = 334 and 180 + 236 + 5
    // = 421, the client size above.
    QCOMPARE(QRect(panel->Left(), panel->Top(), panel->Width(), panel->Height()),
             QRect(5, 180, 324, 236));
    QCOMPARE(panel->Parent(), static_cast<Vcl::TWinControl*>(f.Form));
    QCOMPARE(f.Form->State(), (PanelState{0, 0, false}));
    QCOMPARE(f.Paints.front(), (PanelState{0, 0, false}));
}

void TestAppMainWindow::choosingWithSliderAwayResetsAngleFirst()
{
    Fixture f;
    QVERIFY(f.Show());
    // A position set from code raises OnChange just as a drag does, so the panel holds 30 by the
    // next line.
    f.Form->TrackBar1->SetPosition(30);
    QCOMPARE(f.Form->State(), (PanelState{30, 0, false}));
    f.Settle();

    f.Choose(2);  // "Union"
    QCOMPARE(f.Form->TrackBar1->Position(), 0);
    QCOMPARE(f.Form->Log.size(), std::size_t{2});
    // The slider's handler ran inside the group's: the angle was 0 while the choice was still 0.
    QCOMPARE(f.Form->Log[0].Handler, std::string("TrackBar1Change"));
    QCOMPARE(f.Form->Log[0].Panel, (PanelState{0, 0, false}));
    QCOMPARE(f.Form->Log[1].Handler, std::string("RadioGroup1Click"));
    QCOMPARE(f.Form->Log[1].Panel, (PanelState{0, 2, false}));
    f.AwaitPaint();
    // Both handlers write to the panel, yet there is a single paint with the final values. The
    // state between them, angle 0 with the old choice, must never be drawn.
    QCOMPARE(f.Paints, std::vector<PanelState>{(PanelState{0, 2, false})});
}

// The slider already stands at 0, so putting it back changes nothing and raises no OnChange; the
// choice is the only write to the panel.
void TestAppMainWindow::choosingWithSliderAtZeroRaisesNoSliderEvent()
{
    Fixture f;
    QVERIFY(f.Show());
    f.Settle();
    f.Choose(4);  // "Exclude"
    QCOMPARE(f.Form->Count("TrackBar1Change"), 0);
    QCOMPARE(f.Form->Count("RadioGroup1Click"), 1);
    QCOMPARE(f.Form->State(), (PanelState{0, 4, false}));
    f.AwaitPaint();
    QCOMPARE(f.Paints, std::vector<PanelState>{(PanelState{0, 4, false})});
}

// The choice moves with any of the four arrow keys, through the window's own key handling, and
// each move resets the slider first, as a click does.
void TestAppMainWindow::arrowKeysChooseAndResetAngle_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("choice");
    // The moves start from choice 3, so Right and Down lead to 4, Left and Up to 2.
    QTest::newRow("Right") << int(Qt::Key_Right) << 4;
    QTest::newRow("Down") << int(Qt::Key_Down) << 4;
    QTest::newRow("Left") << int(Qt::Key_Left) << 2;
    QTest::newRow("Up") << int(Qt::Key_Up) << 2;
}

void TestAppMainWindow::arrowKeysChooseAndResetAngle()
{
    QFETCH(int, key);
    QFETCH(int, choice);
    Fixture f;
    QVERIFY(f.Show());
    // Starts in the middle of the list, so both directions have a neighbour. The choice must come
    // before SetPosition(30), because choosing puts the slider back to 0 and the reset by the key
    // could then not be seen.
    f.Choose(3);  // "Intersect"
    f.Form->TrackBar1->SetPosition(30);
    // Keys go to the widget with the focus, so the test waits until the clicked button has it.
    QTRY_COMPARE(QApplication::focusWidget(), Vcl::RadioGroupButton(*f.Form->RadioGroup1, 3));
    f.Settle();

    // Sent to the window and not to the button, so that Qt's own delivery finds the focused
    // button.
    QTest::keyClick(Vcl::ControlWidget(*f.Form)->windowHandle(), static_cast<Qt::Key>(key));
    QTRY_COMPARE(f.Form->RadioGroup1->ItemIndex(), choice);
    QCOMPARE(f.Form->TrackBar1->Position(), 0);
    QCOMPARE(f.Form->Log.size(), std::size_t{2});
    QCOMPARE(f.Form->Log[0].Handler, std::string("TrackBar1Change"));
    QCOMPARE(f.Form->Log[1].Handler, std::string("RadioGroup1Click"));
    QCOMPARE(f.Form->Log[1].Panel, (PanelState{0, choice, false}));
    // The focus moves along with the choice, so that a further arrow key goes on from the new
    // button.
    QCOMPARE(QApplication::focusWidget(), Vcl::RadioGroupButton(*f.Form->RadioGroup1, choice));
}

void TestAppMainWindow::clickingSelectedChoiceDoesNothing()
{
    Fixture f;
    QVERIFY(f.Show());
    f.Form->TrackBar1->SetPosition(45);
    f.Choose(0);
    QCOMPARE(f.Form->TrackBar1->Position(), 45);  // not through the handler: nothing ran
    f.Settle();
    f.Choose(0);
    f.Choose(0);
    // AwaitPaint cannot serve here, as it waits for a paint that must not come. Two rounds give a
    // stray repaint its chance before the record is found empty.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(f.Form->Log.empty());
    QVERIFY(f.Paints.empty());
    QCOMPARE(f.Form->TrackBar1->Position(), 45);
}

// Which key moves the slider how far is the toolkit's to test; here a key runs the handler,
// which turns the panel. The press and the release each raise OnChange; the second writes the
// same angle, which repaints nothing more.
void TestAppMainWindow::sliderKeyTurnsPanel()
{
    Fixture f;
    QVERIFY(f.Show());
    QTRY_VERIFY(f.Form->TrackBar1->Focused());
    f.Settle();
    QTest::keyClick(f.Slider(), Qt::Key_Right);
    QCOMPARE(f.Form->Count("TrackBar1Change"), 2);
    QCOMPARE(f.Form->State(), (PanelState{1, 0, false}));
    f.AwaitPaint();
    // OnChange came twice but there is one paint, since writing angle 1 again changes nothing.
    QCOMPARE(f.Paints, std::vector<PanelState>{(PanelState{1, 0, false})});
}

void TestAppMainWindow::checkBoxAlternates()
{
    Fixture f;
    QVERIFY(f.Show());
    f.Settle();
    QWidget* box = Vcl::ControlWidget(*f.Form->CheckBox1);
    std::vector<bool> written;
    for (int i = 0; i < 4; ++i) {
        // Rounds 0 and 2 use the mouse, rounds 1 and 3 the space bar, so each way both sets and
        // clears the box.
        if (i % 2 == 0) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        } else {
            f.Form->CheckBox1->SetFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        // Read before any paint: the handler writes to the panel during the click or key itself.
        written.push_back(f.Form->State().IsAllObject);
        QCOMPARE(f.Form->CheckBox1->Checked(), written.back());
        f.AwaitPaint();
        QCOMPARE(f.Paints.size(), std::size_t{1});
        // Without this the next AwaitPaint would return on the old paint and the count would be 2.
        f.Paints.clear();
    }
    QCOMPARE(written, (std::vector<bool>{true, false, true, false}));
}

// The last column tells whether the panel takes the writes. It drops them without a parent, but it
// does not check ranges: 1000, 9 and -1 are kept as they are, not pulled back into 0..6 or to the
// slider's limits.
void TestAppMainWindow::guardedWrite_data()
{
    QTest::addColumn<bool>("parented");
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("combine");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("stored");
    QTest::newRow("no parent: dropped") << false << 30 << 2 << true << false;
    QTest::newRow("same values: nothing") << true << 0 << 0 << false << false;
    QTest::newRow("new values: stored") << true << 30 << 2 << true << true;
    QTest::newRow("angle outside the slider's range: stored") << true << 1000 << 0 << false << true;
    QTest::newRow("choice 9: stored") << true << 0 << 9 << false << true;
    QTest::newRow("choice -1: stored") << true << 0 << -1 << false << true;
}

// On a panel of its own in a shown window: a stored write repaints once, for all three values.
void TestAppMainWindow::guardedWrite()
{
    QFETCH(bool, parented);
    QFETCH(int, angle);
    QFETCH(int, combine);
    QFETCH(bool, whole);
    QFETCH(bool, stored);
    Vcl::TForm form(nullptr);
    form.SetClientWidth(334);
    form.SetClientHeight(421);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(form)));
    // The form is passed as the owner, which is not yet a parent. Only SetParent below makes it
    // one, and the row without it must see its writes dropped.
    auto* panel = new TMyPanel(&form);
    QCOMPARE(PanelState({panel->RotateAngle(), panel->RegionCombine(), panel->IsAllObject()}),
             (PanelState{0, 0, false}));
    if (parented) {
        panel->SetParent(&form);
        panel->SetBounds(5, 180, 324, 236);
        // The first paint must be over before the count is taken, or it would be mistaken for the
        // repaint caused by a write.
        QTRY_VERIFY(Vcl::PaintCount(*panel) > 0);
        QCoreApplication::processEvents();
    }
    const int before = Vcl::PaintCount(*panel);
    panel->SetRotateAngle(angle);
    panel->SetRegionCombine(combine);
    panel->SetIsAllObject(whole);
    const PanelState expected =
        stored ? PanelState{angle, combine, whole} : PanelState{0, 0, false};
    QCOMPARE(PanelState({panel->RotateAngle(), panel->RegionCombine(), panel->IsAllObject()}),
             expected);
    // Waits for the one repaint; the comparison at the end then shows that no second one followed.
    // For dropped or equal values only that last comparison applies, with the count unchanged.
    if (stored)
        QTRY_COMPARE(Vcl::PaintCount(*panel), before + 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(Vcl::PaintCount(*panel), before + (stored ? 1 : 0));
}

void TestAppMainWindow::writeBeforeWindowShownByFirstPaint()
{
    Fixture f;  // created, not shown: the panel has a parent but no window yet
    TMyPanel* panel = f.Form->Panel();
    // The writes below are kept all the same, as a parent is enough for the panel to store them; a
    // window of its own is needed only for painting.
    QVERIFY(!panel->HandleAllocated());
    panel->SetRotateAngle(90);
    panel->SetIsAllObject(true);
    QCOMPARE(Vcl::PaintCount(*panel), 0);
    QVERIFY(f.Show());
    QCOMPARE(f.Paints.front(), (PanelState{90, 0, true}));
}

void TestAppMainWindow::resizeKeepsMarginsAndRepaintsWhole()
{
    Fixture f;
    QVERIFY(f.Show());
    QRegion area;
    // Takes the place of the fixture's observer, so Paints no longer grows. Show waits on Paints
    // and must therefore come first. Each paint overwrites the area, which leaves the latest one.
    Vcl::SetPaintObserver([&](Vcl::TCustomControl* control, const QRegion& painted) {
        if (control == f.Form->Panel())
            area = painted;
    });
    auto bounds = [](Vcl::TControl* c) {
        return QRect(c->Left(), c->Top(), c->Width(), c->Height());
    };
    const QRect bar = bounds(f.Form->TrackBar1);
    const QRect group = bounds(f.Form->RadioGroup1);
    const QRect box = bounds(f.Form->CheckBox1);
    Vcl::ControlWidget(*f.Form)->resize(500, 600);
    // The margins stay as they were: 500 - 5 - 5 = 490 wide and 600 - 180 - 5 = 415 high. The
    // other three controls neither move nor grow.
    QTRY_COMPARE(bounds(f.Form->Panel()), QRect(5, 180, 490, 415));
    QTRY_COMPARE(area, QRegion(0, 0, 490, 415));
    QCOMPARE(bounds(f.Form->TrackBar1), bar);
    QCOMPARE(bounds(f.Form->RadioGroup1), group);
    QCOMPARE(bounds(f.Form->CheckBox1), box);
    // Making the window smaller uncovers nothing new, yet the whole panel must be painted again,
    // because its size moves the centre that the scene is drawn about.
    Vcl::ControlWidget(*f.Form)->resize(300, 380);
    QTRY_COMPARE(bounds(f.Form->Panel()), QRect(5, 180, 290, 195));
    QTRY_COMPARE(area, QRegion(0, 0, 290, 195));
}

void TestAppMainWindow::moveAloneRepaintsWhole()
{
    Fixture f;
    QVERIFY(f.Show());
    f.Settle();
    QRegion area;
    Vcl::SetPaintObserver([&](Vcl::TCustomControl* control, const QRegion& painted) {
        if (control == f.Form->Panel())
            area = painted;
    });
    // The size stays 324 by 236 and only the corner moves, from (5, 180) to (0, 175), so the
    // repaint comes from the move alone.
    f.Form->Panel()->SetBounds(0, 175, 324, 236);
    QTRY_COMPARE(area, QRegion(0, 0, 324, 236));
}

// The application's icon decodes its images only when asked and lets them go at the next turn
// of the loop; every size, at every density, is still what Qt's own icon of the same images
// gives, before the images are let go and after.
void TestAppMainWindow::windowIconIsQtsIconOfItsImages()
{
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    QIcon expected;
    const QDir dir(QStringLiteral(":/MAINICON"));
    // A plain Qt icon built from the same image files serves as the measure, so no expected pixels
    // have to be kept with the test.
    for (const QString& name : dir.entryList(QDir::Files))
        expected.addPixmap(QPixmap::fromImage(QImage(dir.filePath(name))));
    QCOMPARE(icon.availableSizes(), expected.availableSizes());
    QCOMPARE(icon.availableSizes().size(), 5);
    // The first turn asks before the images are let go; the second, after the event round at the
    // end of the first, makes the icon decode them again.
    for (int turn = 0; turn < 2; ++turn) {
        // The ratio multiplies the pixels asked for: a side of 24 at 1.5 needs 36, and 48 at 2.0
        // needs 96. So scaling and the choice of the source image are compared too.
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            for (const int side : {16, 20, 24, 32, 48, 64, 256, 300}) {
                const QSize size(side, side);
                const QPixmap got = icon.pixmap(size, ratio);
                const QPixmap want = expected.pixmap(size, ratio);
                QCOMPARE(got.size(), want.size());
                QCOMPARE(got.devicePixelRatio(), want.devicePixelRatio());
                QCOMPARE(got.toImage(), want.toImage());
                QCOMPARE(icon.actualSize(size), expected.actualSize(size));
            }
        }
        // No disabled image was added, so Qt derives one from the normal image, and the result
        // must be the same for both icons.
        QCOMPARE(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage(),
                 expected.pixmap(QSize(32, 32), QIcon::Disabled).toImage());
        QCoreApplication::processEvents();
    }
}

APP_TEST_MAIN(TestAppMainWindow)

#include "tst_app_main_window.moc"
