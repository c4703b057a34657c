// SPDX-License-Identifier: MIT
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include "tests/support/vcl_test_main.h"
#include "vcl/controls_p.h"
#include "vcl/diagnostics.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

namespace {

// A panel whose paint step the test supplies.
class TTestPanel : public Vcl::TPanel
{
public:
    using Vcl::TPanel::TPanel;
    // May be empty, in which case the panel adds nothing to what its base class draws around this
    // step.
    std::function<void(TTestPanel&)> OnPaint;
    using Vcl::TCustomControl::Paint;

protected:
    // Calling an empty std::function would throw, hence the test first. What OnPaint itself throws
    // is let through to the caller, which exceptionInPaintIsShownAndPaintingGoesOn relies on.
    void Paint() override
    {
        if (OnPaint)
            OnPaint(*this);
    }
};

// May be called only from within a paint, since the canvas has no handle at other times. It asks
// for the whole panel, and any clipping to the exposed part is left to the painter.
void FillWhole(TTestPanel& panel, QColor colour)
{
    panel.Canvas()->Handle()->painter->fillRect(0, 0, panel.Width(), panel.Height(), colour);
}

// A window with the program's panel set-up: white, opaque, no bevel, at 5, 180 in 334 x 421.
struct Fixture {
    std::unique_ptr<Vcl::TForm> Form = std::make_unique<Vcl::TForm>(nullptr);
    TTestPanel* Panel = nullptr;
    // The region of the panel's latest paint, as the observer reported it.
    QRegion LastArea;
    int Observed = 0;

    Fixture()
    {
        Form->SetClientWidth(334);
        Form->SetClientHeight(421);
        Panel = new TTestPanel(Form.get());
        Panel->SetParent(Form.get());
        Panel->SetBounds(5, 180, 324, 236);
        Panel->SetDoubleBuffered(true);
        Panel->SetControlStyle(Panel->ControlStyle() + Vcl::csOpaque);
        Panel->SetBevelOuter(Vcl::bvNone);
        Panel->SetColor(Vcl::clWhite);
        Panel->SetParentBackground(false);
        // The observer is set for the program as a whole and holds this fixture's address, so one
        // fixture may exist at a time. Paints of other controls are filtered out by comparing with
        // Panel.
        Vcl::SetPaintObserver([this](Vcl::TCustomControl* control, const QRegion& area) {
            if (control == Panel) {
                LastArea = area;
                ++Observed;
            }
        });
    }
    // Runs before the members are destroyed, so no paint can reach LastArea through the observer
    // once it is gone.
    ~Fixture() { Vcl::SetPaintObserver(nullptr); }

    // An exposed window need not have painted its panel yet, so this also waits for the first
    // paint. Tests that compare paint counts take their starting count after it. False means that
    // one of the two waits timed out.
    bool ShowAndSettle()
    {
        Form->Show();
        if (!QTest::qWaitForWindowExposed(Vcl::ControlWidget(*Form)))
            return false;
        return QTest::qWaitFor([this] { return Paints() > 0; });
    }
    int Paints() const { return Vcl::PaintCount(*Panel); }
    QRect Whole() const { return QRect(0, 0, Panel->Width(), Panel->Height()); }

    // What the screen shows of the panel: the window's flushed backing store.
    QImage Screen() const
    {
        // Grabs the whole window and cuts out the panel at its current place, so pixel (10, 10) of
        // the result is the panel's own (10, 10), given a device pixel ratio of 1.
        QWidget* window = Vcl::ControlWidget(*Form);
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .copy(Panel->Left(), Panel->Top(), Panel->Width(), Panel->Height());
    }
};

}  // namespace

class TestVclPanel : public QObject
{
    Q_OBJECT

private slots:
    void baseSettingsAndParentBackground();
    void invalidateBeforeWindowDoesNothing();
    void canvasHandleBoundOnlyDuringPaint();
    void requestsMergeIntoOnePaint();
    void fillIsWhiteWhateverWasThere();
    void partialExposeRepaintsOnlyThatPart();
    void placeChangeRepaintsWhole_data();
    void placeChangeRepaintsWhole();
    void moveWithoutFullRepaintKeepsPixels();
    void exceptionInPaintIsShownAndPaintingGoesOn();
};

void TestVclPanel::baseSettingsAndParentBackground()
{
    Vcl::TForm form(nullptr);
    auto* panel = new Vcl::TPanel(&form);
    QCOMPARE(panel->Width(), 185);
    QCOMPARE(panel->Height(), 41);
    QCOMPARE(panel->BevelOuter(), Vcl::bvRaised);
    QCOMPARE(panel->Color(), Vcl::clBtnFace);
    QVERIFY(panel->FullRepaint());
    QVERIFY(panel->ParentBackground());
    QVERIFY(!panel->ControlStyle().Contains(Vcl::csOpaque));
    QVERIFY(panel->ParentDoubleBuffered());

    // Setting the property on the panel itself ends its following of the parent's setting.
    panel->SetDoubleBuffered(true);
    QVERIFY(!panel->ParentDoubleBuffered());
    // Without the parent's background the panel has to cover its whole area itself. The style
    // flags change over, and the widget gets WA_OpaquePaintEvent, with which Qt no longer erases
    // the area before a paint.
    panel->SetParentBackground(false);
    QVERIFY(panel->ControlStyle().Contains(Vcl::csOpaque));
    QVERIFY(!panel->ControlStyle().Contains(Vcl::csParentBackground));
    QVERIFY(Vcl::ControlWidget(*panel)->testAttribute(Qt::WA_OpaquePaintEvent));
    QVERIFY(!Vcl::ControlWidget(*panel)->autoFillBackground());
    panel->SetParentBackground(true);
    QVERIFY(panel->ControlStyle().Contains(Vcl::csParentBackground));
    QVERIFY(!Vcl::ControlWidget(*panel)->testAttribute(Qt::WA_OpaquePaintEvent));
}

// Requests made before the window exists must be dropped, not saved up: after showing there is
// exactly one paint, and it covers the whole panel.
void TestVclPanel::invalidateBeforeWindowDoesNothing()
{
    Fixture f;
    QVERIFY(!f.Panel->HandleAllocated());
    f.Panel->Invalidate();
    f.Panel->Invalidate();
    QCoreApplication::processEvents();
    QCOMPARE(f.Paints(), 0);
    QVERIFY(f.ShowAndSettle());
    QCOMPARE(f.Paints(), 1);
    QCOMPARE(f.LastArea, QRegion(f.Whole()));
}

void TestVclPanel::canvasHandleBoundOnlyDuringPaint()
{
    Fixture f;
    bool painterActive = false;
    f.Panel->OnPaint = [&painterActive](TTestPanel& panel) {
        // Recorded inside the paint and checked afterwards, because the handle is null again by
        // then.
        painterActive =
            panel.Canvas()->Handle() != nullptr && panel.Canvas()->Handle()->painter->isActive();
    };
    QVERIFY(f.ShowAndSettle());
    QVERIFY(painterActive);
    QCOMPARE(f.Panel->Canvas()->Handle(), nullptr);
}

void TestVclPanel::requestsMergeIntoOnePaint()
{
    Fixture f;
    QVERIFY(f.ShowAndSettle());
    const int before = f.Paints();
    f.Panel->Invalidate();
    f.Panel->Invalidate();
    f.Panel->Invalidate();
    // Three requests in a row must add one paint to the count, as the pending areas are joined
    // until the event loop gets to them.
    QTRY_COMPARE(f.Paints(), before + 1);
    // Give a second paint every chance to come: the queue drains and nothing follows.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(f.Paints(), before + 1);
    QCOMPARE(f.LastArea, QRegion(f.Whole()));
}

void TestVclPanel::fillIsWhiteWhateverWasThere()
{
    Fixture f;
    // Red goes on the screen first, so that the white found later must come from the panel's own
    // fill and not from a fresh window.
    f.Panel->OnPaint = [](TTestPanel& panel) { FillWhole(panel, Qt::red); };
    QVERIFY(f.ShowAndSettle());
    QCOMPARE(f.Screen().pixelColor(10, 10), QColor(Qt::red));
    f.Panel->OnPaint = nullptr;  // paints nothing of its own now
    const int before = f.Paints();
    f.Panel->Invalidate();
    QTRY_COMPARE(f.Paints(), before + 1);
    const QImage screen = f.Screen();
    // The points include both extreme corners: in a panel of 324 x 236 the last pixel is (323,
    // 235).
    for (QPoint p : {QPoint(0, 0), QPoint(10, 10), QPoint(323, 235), QPoint(160, 118)})
        QCOMPARE(screen.pixelColor(p), QColor(Qt::white));
}

// The handler fills the whole panel in blue, yet only the requested part may change. The part
// covers x 40 to 59 and y 30 to 39, so the pixels at (39, 29) and (60, 40) must still be red.
void TestVclPanel::partialExposeRepaintsOnlyThatPart()
{
    Fixture f;
    // Captured by reference, so changing it later changes the colour of the next paint.
    QColor ink = Qt::red;
    f.Panel->OnPaint = [&ink](TTestPanel& panel) { FillWhole(panel, ink); };
    QVERIFY(f.ShowAndSettle());
    ink = Qt::blue;
    const QRect part(40, 30, 20, 10);
    const int before = f.Paints();
    Vcl::ControlWidget(*f.Panel)->update(part);
    QTRY_COMPARE(f.Paints(), before + 1);
    QCOMPARE(f.LastArea, QRegion(part));
    const QImage screen = f.Screen();
    QCOMPARE(screen.pixelColor(part.center()), QColor(Qt::blue));
    QCOMPARE(screen.pixelColor(part.topLeft()), QColor(Qt::blue));
    QCOMPARE(screen.pixelColor(part.topLeft() - QPoint(1, 1)), QColor(Qt::red));
    QCOMPARE(screen.pixelColor(part.bottomRight() + QPoint(1, 1)), QColor(Qt::red));
}

void TestVclPanel::placeChangeRepaintsWhole_data()
{
    QTest::addColumn<QRect>("bounds");
    // The size stays at 324 x 236 and only the place changes. Qt could shift the existing pixels
    // here, so the full paint has to be asked for by the control.
    QTest::newRow("move without resize") << QRect(0, 170, 324, 236);
    QTest::newRow("resize in place") << QRect(5, 180, 300, 200);
    QTest::newRow("move and resize") << QRect(0, 150, 334, 271);
}

void TestVclPanel::placeChangeRepaintsWhole()
{
    QFETCH(QRect, bounds);
    Fixture f;
    QVERIFY(f.ShowAndSettle());
    const int before = f.Paints();
    f.Panel->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    // More than one paint is allowed, since a move and a resize may each cause one. The area of
    // the latest must be the whole panel at its new size.
    QTRY_VERIFY(f.Paints() > before);
    QTRY_COMPARE(f.LastArea, QRegion(QRect(QPoint(0, 0), bounds.size())));
}

// The counterpart of the case above: without FullRepaint Qt just moves the pixels.
void TestVclPanel::moveWithoutFullRepaintKeepsPixels()
{
    Fixture f;
    f.Panel->SetFullRepaint(false);
    f.Panel->OnPaint = [](TTestPanel& panel) { FillWhole(panel, Qt::red); };
    QVERIFY(f.ShowAndSettle());
    const int before = f.Paints();
    f.Panel->SetLeft(20);
    // Screen() cuts at the panel's current Left, so this looks at the moved panel, and red there
    // without a new paint means the pixels were carried along.
    QTRY_COMPARE(f.Screen().pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(f.Paints(), before);
}

// The paint fills green and then throws. The paint still counts, the canvas is released all the
// same, and the message is shown in a box while the event loop keeps running.
void TestVclPanel::exceptionInPaintIsShownAndPaintingGoesOn()
{
    Fixture f;
    bool fail = true;
    f.Panel->OnPaint = [&fail](TTestPanel& panel) {
        FillWhole(panel, Qt::green);
        if (fail)
            throw std::runtime_error("paint failed");
    };
    QVERIFY(f.ShowAndSettle());
    QCOMPARE(f.Panel->Canvas()->Handle(), nullptr);
    const auto modalBox = [] {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    // The box is not expected to be open as soon as the paint returns, so the test polls for it.
    QTRY_VERIFY(modalBox() != nullptr);
    QMessageBox* box = modalBox();
    QCOMPARE(box->text(), QStringLiteral("paint failed"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    // Cleared before the box closes, because uncovering the panel may repaint it, and another
    // throw would bring up a second box.
    fail = false;
    box->close();
    const int before = f.Paints();
    f.Panel->Invalidate();
    QTRY_COMPARE(f.Paints(), before + 1);
    QTRY_COMPARE(f.Screen().pixelColor(10, 10), QColor(Qt::green));
}

VCL_TEST_MAIN(TestVclPanel)
#include "tst_vcl_panel.moc"
