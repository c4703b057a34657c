// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFile>
#include <QPixmapCache>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/vcl_test_main.h"
#include "vcl/comctrls.h"
#include "vcl/controls_p.h"
#include "vcl/diagnostics.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/images_p.h"
#include "vcl/stdctrls.h"

namespace {

// Counts its own destruction, so a test sees a double or a missing delete.
class TCountedPanel : public Vcl::TPanel
{
public:
    // The panel keeps a reference to the caller's counter, so the counter must outlive the panel.
    // Tests declare the int before any form on the stack, because that form's destructor may
    // delete panels and write to it.
    TCountedPanel(Vcl::TComponent* AOwner, int& Destroyed)
        : Vcl::TPanel(AOwner), FDestroyed(Destroyed)
    {}
    ~TCountedPanel() override { ++FDestroyed; }

private:
    int& FDestroyed;
};

// Count the hooks that reach them, and pass each on as a control's override does.
class THookedPanel : public Vcl::TPanel
{
public:
    using Vcl::TPanel::TPanel;
    int ColorChanges = 0;
    int StyleChanges = 0;

protected:
    void ColorChanged() override
    {
        // Counted first, then passed on, so the base class still does its own work. The test
        // checks the widget's resulting state as well as the count.
        ++ColorChanges;
        Vcl::TPanel::ColorChanged();
    }
    void ControlStyleChanged() override
    {
        ++StyleChanges;
        Vcl::TPanel::ControlStyleChanged();
    }
};

class THookedForm : public Vcl::TForm
{
public:
    using Vcl::TForm::TForm;
    int ColorChanges = 0;

protected:
    void ColorChanged() override
    {
        ++ColorChanges;
        Vcl::TForm::ColorChanged();
    }
};

// The form has no owner, so the unique_ptr alone frees it. Controls made with the form as their
// owner go with it, which is why the tests hold them as plain pointers.
struct ShownForm {
    std::unique_ptr<Vcl::TForm> Form = std::make_unique<Vcl::TForm>(nullptr);

    // The client size is set before any control is added, so bounds given later are measured
    // against this area when the anchors come into play.
    ShownForm(int clientWidth, int clientHeight)
    {
        Form->SetClientWidth(clientWidth);
        Form->SetClientHeight(clientHeight);
    }
    // Waits for exposure only, which is enough for geometry and painting. Tests that depend on
    // keyboard focus must also wait for the window to become active. A timeout gives false, so
    // callers wrap the call in QVERIFY.
    bool Show()
    {
        Form->Show();
        return QTest::qWaitForWindowExposed(Vcl::ControlWidget(*Form));
    }
};

// Whether an image format plugin (GIF, ICO, JPEG and the like) is loaded into the process.
bool ImagePluginLoaded()
{
    // The kernel lists each mapped file with its path here, so a plugin loaded as a shared library
    // shows up by its directory name.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Returning false on a failed open would let the "no plugin" checks pass without having looked
    // at anything, so the run is ended instead.
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains("/imageformats/");
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, all in one process, so what one
// test loads stays loaded for the next. A slot ending in _data supplies the rows for the slot of
// the same name.
class TestVclControls : public QObject
{
    Q_OBJECT

private slots:
    // First: a message box's icon loads the image format plugins.
    void radioGroupFrameLoadsNoImagePlugin();
    void pngIsReadAsQtReadsIt();
    void sets();
    void ownerDestroysWhatItOwnsOnce();
    void componentDestroyedAloneLeavesItsOwner();
    void parentDestroysItsChildControls();
    void destroyingIsObservedWhileWhole();
    void anchors_data();
    void anchors();
    void anchoredPanelBelowZeroStaysEmptyAndRecovers();
    void tabOrderClamps();
    void tabCyclesTabStopsInOrder();
    void firstTabStopFocusedWhenWindowActivates();
    void controlWithoutParentIsNotShown();
    void hooksFollowEveryChangeAfterConstruction();
};

void TestVclControls::sets()
{
    using Vcl::TAnchors;
    // The set is const, and + and - give new sets, so each check below starts again from left and
    // top.
    const TAnchors a{Vcl::akLeft, Vcl::akTop};
    QVERIFY(a.Contains(Vcl::akLeft) && a.Contains(Vcl::akTop));
    QVERIFY(!a.Contains(Vcl::akRight));
    QVERIFY((a + Vcl::akRight).Contains(Vcl::akRight));
    QVERIFY(!(a - Vcl::akLeft).Contains(Vcl::akLeft));
    QVERIFY((a - Vcl::akLeft - Vcl::akTop).Empty());
    QVERIFY(a + Vcl::akLeft == a);  // adding a member changes nothing
    QVERIFY(Vcl::TFontStyles{}.Empty());
}

void TestVclControls::ownerDestroysWhatItOwnsOnce()
{
    int destroyed = 0;
    auto* form = new Vcl::TForm(nullptr);
    auto* owned = new TCountedPanel(form, destroyed);  // owned, never parented
    auto* shown = new TCountedPanel(form, destroyed);  // owned and parented
    shown->SetParent(form);
    // Ownership and parenthood are counted apart: both panels are components of the form, but only
    // the parented one is also a control of it.
    QCOMPARE(form->ComponentCount(), 2);
    QCOMPARE(form->ControlCount(), 1);
    (void)owned;
    // The second panel can be reached both as a component and as a child control. Deleting through
    // both routes would count 3, and missing the unparented panel would count 1.
    delete form;
    QCOMPARE(destroyed, 2);
}

void TestVclControls::componentDestroyedAloneLeavesItsOwner()
{
    int destroyed = 0;
    Vcl::TForm form(nullptr);
    auto* panel = new TCountedPanel(&form, destroyed);
    panel->SetParent(&form);
    // The panel has to take itself off both of the form's lists. An entry left behind would be
    // deleted a second time when the form goes out of scope.
    delete panel;
    QCOMPARE(destroyed, 1);
    QCOMPARE(form.ComponentCount(), 0);
    QCOMPARE(form.ControlCount(), 0);
}

// A control owned by one form and shown in another goes with the one it shows in.
void TestVclControls::parentDestroysItsChildControls()
{
    int destroyed = 0;
    Vcl::TForm owner(nullptr);
    auto* host = new Vcl::TForm(nullptr);
    auto* panel = new TCountedPanel(&owner, destroyed);
    panel->SetParent(host);
    // The panel goes with its parent although another form owns it. It must also leave that
    // owner's list, as the owner is destroyed later, at the end of the test.
    delete host;
    QCOMPARE(destroyed, 1);
    QCOMPARE(owner.ComponentCount(), 0);
}

void TestVclControls::destroyingIsObservedWhileWhole()
{
    int destroyed = 0;
    std::vector<std::string> log;
    // The observer captures the local log by reference, so it has to be removed before the test
    // returns, or objects destroyed by later tests would write to a dead vector.
    Vcl::SetLifecycleObserver([&log](const char* event, Vcl::TObject* subject) {
        if (std::string(event) != "Destroying")
            return;
        // A dynamic_cast sees the derived class only until that class's destructor has finished.
        // Were the event sent from a base destructor, the panel would no longer be a TCountedPanel
        // and nothing would be logged for it.
        if (dynamic_cast<TCountedPanel*>(subject) != nullptr)
            log.push_back("panel");
        else if (dynamic_cast<Vcl::TForm*>(subject) != nullptr)
            log.push_back("form");
    });
    auto* owner = new Vcl::TForm(nullptr);
    auto* form = new Vcl::TForm(owner);
    (new TCountedPanel(form, destroyed))->SetParent(form);
    delete owner;
    Vcl::SetLifecycleObserver(nullptr);
    // Three objects are destroyed but two entries are expected: the outer owner, deleted directly,
    // adds none. The inner form is announced before the panel it owns.
    QCOMPARE(log, (std::vector<std::string>{"form", "panel"}));
    QCOMPARE(destroyed, 1);
}

void TestVclControls::anchors_data()
{
    // The lowest bit is the left side, so 0b0111 reads as left, top and right.
    QTest::addColumn<int>("anchors");  // bits: left, top, right, bottom
    QTest::addColumn<QSize>("newClient");
    QTest::addColumn<QRect>("expected");
    // The control starts at 5, 180, 324 x 236 in a client area of 334 x 421.
    QTest::newRow("all four sides stretch with a larger window")
        << 0b1111 << QSize(500, 600) << QRect(5, 180, 490, 415);
    // The starting gaps to the far edges are 334 - 5 - 324 = 5 and 421 - 180 - 236 = 5. Keeping
    // them gives a width of 200 - 5 - 5 = 190 and a height of 300 - 180 - 5 = 115.
    QTest::newRow("all four sides shrink with a smaller window")
        << 0b1111 << QSize(200, 300) << QRect(5, 180, 190, 115);
    QTest::newRow("left and top only: stays in place")
        << 0b0011 << QSize(500, 600) << QRect(5, 180, 324, 236);
    // The client area grows by 166 and 179, and the whole control moves by that much: 5 + 166 =
    // 171 and 180 + 179 = 359.
    QTest::newRow("right and bottom only: moves with the far edges")
        << 0b1100 << QSize(500, 600) << QRect(171, 359, 324, 236);
    QTest::newRow("left, top and right: stretches across, keeps its top and height")
        << 0b0111 << QSize(500, 600) << QRect(5, 180, 490, 236);
    // With neither vertical anchor the control moves by half the growth, with the fraction
    // dropped: 179 / 2 gives 89, and 180 + 89 = 269.
    QTest::newRow("neither top nor bottom: keeps its place in the middle")
        << 0b0101 << QSize(500, 600) << QRect(5, 269, 490, 236);
}

void TestVclControls::anchors()
{
    QFETCH(int, anchors);
    QFETCH(QSize, newClient);
    QFETCH(QRect, expected);
    // Each row runs on a hidden form and again on a shown one, as both must end in the same
    // geometry. A new form for each pass keeps the first resize out of the second.
    for (bool shown : {false, true}) {
        ShownForm f(334, 421);
        auto* panel = new Vcl::TPanel(f.Form.get());
        panel->SetParent(f.Form.get());
        panel->SetBounds(5, 180, 324, 236);
        Vcl::TAnchors set;
        // The order must match the bits in the data table, as bit i selects kinds[i].
        const Vcl::TAnchorKind kinds[] = {Vcl::akLeft, Vcl::akTop, Vcl::akRight, Vcl::akBottom};
        for (int i = 0; i < 4; ++i) {
            if (anchors & (1 << i))
                set = set + kinds[i];
        }
        panel->SetAnchors(set);
        if (shown)
            QVERIFY(f.Show());
        // Width and height change in two steps, so the panel passes through an intermediate size,
        // such as 500 x 421, and must still keep both gaps.
        f.Form->SetClientWidth(newClient.width());
        f.Form->SetClientHeight(newClient.height());
        if (shown) {
            // A shown window may get its new size only once events are processed, so this polls. A
            // hidden form has to be right immediately.
            QTRY_COMPARE(QRect(panel->Left(), panel->Top(), panel->Width(), panel->Height()),
                         expected);
        } else {
            QCOMPARE(QRect(panel->Left(), panel->Top(), panel->Width(), panel->Height()), expected);
        }
    }
}

void TestVclControls::anchoredPanelBelowZeroStaysEmptyAndRecovers()
{
    ShownForm f(334, 421);
    auto* panel = new Vcl::TPanel(f.Form.get());
    panel->SetParent(f.Form.get());
    panel->SetBounds(5, 180, 324, 236);
    panel->SetAnchors(Vcl::TAnchors{Vcl::akLeft, Vcl::akTop, Vcl::akRight, Vcl::akBottom});
    QVERIFY(f.Show());
    // The anchors ask for a width of 8 - 5 - 5 = -2 and a height of 100 - 180 - 5 = -85, and both
    // are held at 0.
    f.Form->SetClientWidth(8);
    f.Form->SetClientHeight(100);
    QTRY_COMPARE(panel->Width(), 0);
    QCOMPARE(panel->Height(), 0);
    f.Form->SetClientWidth(400);
    f.Form->SetClientHeight(500);
    // The original gaps must survive the clamping: 400 - 5 - 5 = 390. A gap measured again from
    // the empty panel would be 8 - 5 - 0 = 3 and would give 392.
    QTRY_COMPARE(panel->Width(), 390);
    QCOMPARE(panel->Height(), 315);
    QCOMPARE(panel->Left(), 5);
    QCOMPARE(panel->Top(), 180);
}

void TestVclControls::tabOrderClamps()
{
    Vcl::TForm form(nullptr);
    auto* a = new Vcl::TCheckBox(&form);
    auto* b = new Vcl::TCheckBox(&form);
    a->SetParent(&form);
    b->SetParent(&form);
    QCOMPARE(a->TabOrder(), 0);
    QCOMPARE(b->TabOrder(), 1);
    // Moving one control to a taken place shifts the other, so the numbers stay 0 and 1 without a
    // duplicate or a hole. Values outside that range land on the nearest end.
    b->SetTabOrder(0);
    QCOMPARE(b->TabOrder(), 0);
    QCOMPARE(a->TabOrder(), 1);
    b->SetTabOrder(99);
    QCOMPARE(b->TabOrder(), 1);
    b->SetTabOrder(-5);
    QCOMPARE(b->TabOrder(), 0);
}

// The layout of the program's window in miniature: the tab order is set out of creation order,
// and the radio group is visited at its selected button.
// Fusion draws a group box's frame from a PNG image of its own, which a load that probes for
// the format would read through every image format plugin; the toolkit puts it where the style
// finds it first. The window looks as it does with the style's own load.
void TestVclControls::radioGroupFrameLoadsNoImagePlugin()
{
    QVERIFY2(!ImagePluginLoaded(), "an earlier test loaded an image format plugin");
    // The two pictures below are about Fusion's own frame image, so another style would make the
    // test meaningless.
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    ShownForm f(170, 150);
    auto* group = new Vcl::TRadioGroup(f.Form.get());
    group->SetParent(f.Form.get());
    group->SetBounds(10, 5, 150, 135);
    group->SetCaption("Group");
    for (const char* item : {"a", "b"})
        group->Items()->Add(item);
    QVERIFY(f.Show());
    // Grabbing paints the window and its children, so the frame has certainly been drawn by the
    // time the plugins are checked.
    const QImage cached = Vcl::ControlWidget(*f.Form)->grab().toImage();
    QVERIFY(!ImagePluginLoaded());

    // Emptying the cache removes the frame image put there for the style, so the second grab makes
    // the style load its own.
    QPixmapCache::clear();
    const QImage loaded = Vcl::ControlWidget(*f.Form)->grab().toImage();
    QVERIFY(ImagePluginLoaded());  // the style's own load, which the comparison needs
    QCOMPARE(cached, loaded);
}

// The icon's and the style's images, read as PNG, are the pixels that Qt's own reading gives,
// with and without transparency; a file that holds no PNG image gives a null image.
void TestVclControls::pngIsReadAsQtReadsIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage translucent(7, 5, QImage::Format_ARGB32);
    translucent.fill(Qt::transparent);
    translucent.setPixel(1, 2, qRgba(200, 30, 10, 128));
    // This is the bottom right pixel of the 7 x 5 image, so a reader that loses the last row or
    // column is noticed. The half transparent pixel above covers alpha between the extremes.
    translucent.setPixel(6, 4, qRgba(0, 255, 0, 255));
    QImage opaque(3, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(12, 34, 56));
    for (const QImage& image : {translucent, opaque}) {
        const QString file = dir.filePath(QStringLiteral("image.png"));
        QVERIFY(image.save(file, "PNG"));
        const QImage read = Vcl::ReadPng(file);
        QVERIFY(!read.isNull());
        QCOMPARE(read, QImage(file));
    }
    // The name ends in .png although the content is plain text, so the result must depend on the
    // content.
    const QString text = dir.filePath(QStringLiteral("text.png"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    QVERIFY(Vcl::ReadPng(text).isNull());
}

void TestVclControls::tabCyclesTabStopsInOrder()
{
    ShownForm f(334, 421);
    Vcl::TForm* form = f.Form.get();
    auto* box = new Vcl::TCheckBox(form);
    box->SetParent(form);
    box->SetBounds(164, 45, 150, 17);
    auto* group = new Vcl::TRadioGroup(form);
    group->SetParent(form);
    group->SetBounds(19, 42, 130, 135);
    auto* bar = new Vcl::TTrackBar(form);
    bar->SetParent(form);
    bar->SetBounds(9, 8, 317, 26);
    auto* panel = new Vcl::TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(5, 180, 324, 236);
    // Places are given from the lowest up, so a later move does not disturb an earlier one.
    // Created as box, group, bar, the order becomes bar, box, group, then bar, group, box, and the
    // last call changes nothing.
    bar->SetTabOrder(0);
    group->SetTabOrder(1);
    box->SetTabOrder(2);
    for (const char* item : {"a", "b", "c"})
        group->Items()->Add(item);
    group->SetItemIndex(1);
    QVERIFY(f.Show());
    QVERIFY(QTest::qWaitForWindowActive(Vcl::ControlWidget(*form)));

    // Focus starts on the bar, so three Tabs visit the group's selected button and the box and
    // then wrap round to the bar.
    QTRY_VERIFY(bar->Focused());
    const std::vector<QWidget*> forward{Vcl::RadioGroupButton(*group, 1), Vcl::ControlWidget(*box),
                                        Vcl::ControlWidget(*bar)};
    for (QWidget* expected : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }
    // Going back from the first stop wraps to the last, the box. The panel is not a tab stop and
    // is passed over in both directions.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), Vcl::ControlWidget(*box));
    QVERIFY(!panel->TabStop());
}

void TestVclControls::firstTabStopFocusedWhenWindowActivates()
{
    ShownForm f(200, 100);
    auto* box = new Vcl::TCheckBox(f.Form.get());
    box->SetParent(f.Form.get());
    auto* bar = new Vcl::TTrackBar(f.Form.get());
    bar->SetParent(f.Form.get());
    bar->SetTabOrder(0);
    QVERIFY(f.Show());
    QVERIFY(QTest::qWaitForWindowActive(Vcl::ControlWidget(*f.Form)));
    // The box was created first, but the bar now precedes it in tab order. Nothing here calls
    // SetFocus, so the form itself has to focus the bar.
    QTRY_VERIFY(bar->Focused());
}

void TestVclControls::controlWithoutParentIsNotShown()
{
    Vcl::TForm form(nullptr);
    auto* panel = new Vcl::TPanel(&form);
    // Visible is the control's own setting and holds without a parent, while the widget's
    // isVisible tells whether it is really on screen.
    QVERIFY(panel->Visible());
    QVERIFY(!Vcl::ControlWidget(*panel)->isVisible());
    panel->SetParent(&form);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(form)));
    QVERIFY(Vcl::ControlWidget(*panel)->isVisible());
    // A QWidget without a parent is a window of its own, so the panel has to be hidden here rather
    // than left to appear separately on the desktop.
    panel->SetParent(nullptr);
    QVERIFY(!Vcl::ControlWidget(*panel)->isVisible());
}

// No constructor calls a hook, which would skip a derived control's override: each applies its
// first state itself, and an override hears of every change after that.
void TestVclControls::hooksFollowEveryChangeAfterConstruction()
{
    THookedForm form(nullptr);
    auto* panel = new THookedPanel(&form);
    QWidget* window = Vcl::ControlWidget(form);
    QWidget* surface = Vcl::ControlWidget(*panel);
    QCOMPARE(form.ColorChanges, 0);
    QCOMPARE(panel->ColorChanges, 0);
    QCOMPARE(panel->StyleChanges, 0);
    // The counts are still 0, yet the default colour must already be on the widget, which shows
    // that the constructor applied it without the hook.
    QCOMPARE(window->palette().color(QPalette::Window), Vcl::ColorToQColor(Vcl::clBtnFace));
    QVERIFY(!surface->testAttribute(Qt::WA_OpaquePaintEvent));  // the parent's background shows

    form.SetColor(Vcl::clWhite);
    QCOMPARE(form.ColorChanges, 1);
    QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::white));
    panel->SetParentBackground(false);
    QCOMPARE(panel->StyleChanges, 1);
    QVERIFY(surface->testAttribute(Qt::WA_OpaquePaintEvent));
    panel->SetColor(Vcl::clWhite);
    // The panel is owned by the form but never parented to it, and the form's earlier colour
    // change left no mark in this count: the one call comes from the panel's own SetColor.
    QCOMPARE(panel->ColorChanges, 1);
}

VCL_TEST_MAIN(TestVclControls)
#include "tst_vcl_controls.moc"
