// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

#include "tests/support/vcl_test_main.h"
#include "vcl/comctrls.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"
#include "vcl/platform.h"
#include "vcl/stdctrls.h"

namespace {

// Polled through QTRY_VERIFY in both directions: non-null once a message box is on screen, null
// again when it has gone. Hidden boxes are skipped, because a closed box may still exist as a
// widget for a while.
QMessageBox* ErrorBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible())
            return box;
    }
    return nullptr;
}

// Form is held by the unique_ptr, while Box and Bar are created with it as owner and are not
// deleted here. Do not use either pointer after Form is gone.
struct Window {
    std::unique_ptr<Vcl::TForm> Form = std::make_unique<Vcl::TForm>(nullptr);
    Vcl::TCheckBox* Box = nullptr;
    Vcl::TTrackBar* Bar = nullptr;

    Window()
    {
        Form->SetClientWidth(334);
        Form->SetClientHeight(421);
        Box = new Vcl::TCheckBox(Form.get());
        Box->SetParent(Form.get());
        Box->SetBounds(164, 45, 150, 17);
        Bar = new Vcl::TTrackBar(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetBounds(9, 8, 317, 26);
    }
    // False means the window was not exposed within Qt's timeout, so callers wrap this in QVERIFY.
    bool Show()
    {
        Form->Show();
        return QTest::qWaitForWindowExposed(Vcl::ControlWidget(*Form));
    }
    // The point is in the check box's own coordinates: near its left edge and, at 8 of its 17
    // pixels, halfway down. The event is delivered synchronously, so callers check the handler's
    // effects right after this returns.
    void Click() { QTest::mouseClick(Vcl::ControlWidget(*Box), Qt::LeftButton, {}, QPoint(6, 8)); }
};

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one application object. A
// slot that leaves a main form, a palette or the terminated state behind affects those after it.
class TestVclApplication : public QObject
{
    Q_OBJECT

private slots:
    void applicationSetUp();
    void exceptionFromHandlerIsShownAndLoopGoesOn();
    void exceptionFromNestedHandlerEndsTheOuterOne();
    void formCentresOnPrimaryScreenAtFirstShowOnly();
    void formDesignedPlaceIsKept();
    void borderIcons_data();
    void borderIcons();
    void formColourAndFont();
    void faceIsTheWindowBackgroundInADarkTheme();
    void fontWithoutSubstituteTakesSystemSansSerif();
    void onCreateRunsOnceAfterConstruction();
    void closingMainFormEndsRun();
};

void TestVclApplication::applicationSetUp()
{
    QVERIFY(Vcl::Application != nullptr);
    Vcl::SetDesktopFileName("vcl-test");  // the application exists: at once
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("vcl-test"));
    // Qt's scaling to the desktop's density stays on.
    QVERIFY(!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"));
    // With Qt's own rule off, closing the last window, a message box included, does not quit the
    // loop.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
}

void TestVclApplication::exceptionFromHandlerIsShownAndLoopGoesOn()
{
    Window w;
    int clicks = 0;
    w.Box->OnClick = [&clicks](Vcl::TObject*) {
        ++clicks;
        throw std::runtime_error("handler failed");
    };
    QVERIFY(w.Show());
    // Click has to return normally although the handler throws. The exception must be caught on
    // the way out of event delivery, or the checks below would not be reached.
    w.Click();
    QCOMPARE(clicks, 1);
    QCOMPARE(w.Box->Checked(), true);  // the toggle itself stands
    // The box need not be up when Click returns; QTRY_VERIFY keeps processing events until it is.
    QTRY_VERIFY(ErrorBox() != nullptr);
    QMessageBox* box = ErrorBox();
    QCOMPARE(box->text(), QStringLiteral("handler failed"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    box->close();
    // Waiting for the first box to go keeps the second search below from finding it again.
    QTRY_VERIFY(ErrorBox() == nullptr);

    w.Click();  // the next event is handled as before
    QCOMPARE(clicks, 2);
    QCOMPARE(w.Box->Checked(), false);
    QTRY_VERIFY(ErrorBox() != nullptr);
    box = ErrorBox();
    box->close();
    QTRY_VERIFY(ErrorBox() == nullptr);
}

// Handlers nest synchronously, so an exception from the inner one passes through the outer one,
// which stops there, and the event shows one message.
void TestVclApplication::exceptionFromNestedHandlerEndsTheOuterOne()
{
    Window w;
    bool outerFinished = false;
    w.Bar->OnChange = [](Vcl::TObject*) { throw std::runtime_error("inner failed"); };
    w.Box->OnClick = [&](Vcl::TObject*) {
        // Raises OnChange inside this call, so the exception leaves the handler here and the next
        // line is not reached. The position must differ from the current one for a change to be
        // raised.
        w.Bar->SetPosition(5);
        outerFinished = true;
    };
    QVERIFY(w.Show());
    w.Click();
    QVERIFY(!outerFinished);
    // The new position is stored before OnChange is raised, and the exception does not roll it
    // back.
    QCOMPARE(w.Bar->Position(), 5);
    QTRY_VERIFY(ErrorBox() != nullptr);
    QMessageBox* box = ErrorBox();
    QCOMPARE(box->text(), QStringLiteral("inner failed"));
    box->close();
    QTRY_VERIFY(ErrorBox() == nullptr);
}

void TestVclApplication::formCentresOnPrimaryScreenAtFirstShowOnly()
{
    Vcl::TForm form(nullptr);
    form.SetLeft(388);
    form.SetTop(202);
    form.SetClientWidth(334);
    form.SetClientHeight(421);
    form.SetPosition(Vcl::poMainFormCenter);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(form)));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame, title bar and borders included, is what gets centred, not the client area. A
    // frame 334 wide on a screen 800 wide starting at 0 would sit at x = (800 - 334) / 2 = 233.
    const QRect frame = Vcl::ControlWidget(form)->frameGeometry();
    QCOMPARE(frame.x(), screen.x() + (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.y(), screen.y() + (screen.height() - frame.height()) / 2);

    // Centring applies to the first show only, so a place set afterwards must survive hiding and
    // showing again.
    form.SetLeft(10);
    form.SetTop(20);
    form.Hide();
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(form)));
    QCOMPARE(form.Left(), 10);
    QCOMPARE(form.Top(), 20);
}

void TestVclApplication::formDesignedPlaceIsKept()
{
    Vcl::TForm form(nullptr);
    form.SetBounds(40, 30, 200, 100);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(form)));
    QCOMPARE(form.Left(), 40);
    QCOMPARE(form.Top(), 30);
}

void TestVclApplication::borderIcons_data()
{
    QTest::addColumn<int>("icons");  // bits: system menu, minimise, maximise
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("minimise");
    QTest::addColumn<bool>("maximise");
    QTest::newRow("system menu only: close, no minimise, no maximise")
        << 0b001 << true << false << false;
    QTest::newRow("all three") << 0b111 << true << true << true;
    // The system menu icon governs the others: 0b010 asks for minimise alone and yields no button.
    QTest::newRow("minimise without system menu shows nothing") << 0b010 << false << false << false;
}

void TestVclApplication::borderIcons()
{
    QFETCH(int, icons);
    QFETCH(bool, close);
    QFETCH(bool, minimise);
    QFETCH(bool, maximise);
    Vcl::TForm form(nullptr);
    // Starts empty and gains one icon per set bit, so 0b001 gives the system menu alone.
    Vcl::TBorderIcons set;
    if (icons & 1)
        set = set + Vcl::biSystemMenu;
    if (icons & 2)
        set = set + Vcl::biMinimize;
    if (icons & 4)
        set = set + Vcl::biMaximize;
    form.SetBorderIcons(set);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(form)));
    // Read from the native window, which exists only once the form has been shown.
    const Qt::WindowFlags flags = Vcl::ControlWidget(form)->windowHandle()->flags();
    // This hint turns off Qt's default title bar decorations, so the title and the wanted buttons
    // have to be requested explicitly.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QCOMPARE(flags.testFlag(Qt::WindowCloseButtonHint), close);
    QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minimise);
    QCOMPARE(flags.testFlag(Qt::WindowMaximizeButtonHint), maximise);
}

void TestVclApplication::formColourAndFont()
{
    Vcl::AddFontSubstitution("ＭＳ Ｐゴシック", {"IPAPGothic"}, Vcl::SHIFTJIS_CHARSET);
    Window w;
    w.Form->SetColor(Vcl::clBtnFace);
    w.Form->Font()->SetCharset(Vcl::SHIFTJIS_CHARSET);
    // A negative height gives the character size in pixels, so -12 must come out as a pixel size
    // of 12 below.
    w.Form->Font()->SetHeight(-12);
    w.Form->Font()->SetName("ＭＳ Ｐゴシック");
    QVERIFY(w.Show());
    QCOMPARE(Vcl::ControlWidget(*w.Form)->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Window));
    QVERIFY(Vcl::ControlWidget(*w.Form)->autoFillBackground());
    // QFontInfo reports the face actually matched, where QFont would only repeat the requested
    // name. IPAPGothic must therefore be installed for this test to pass.
    const QFontInfo info(
        Vcl::ControlWidget(*w.Box)->font());  // the controls take the window's font
    QCOMPARE(info.pixelSize(), 12);
    QCOMPARE(info.family(), QStringLiteral("IPAPGothic"));
}

// The face colour is the desktop's window background: in a dark theme the form is as dark as
// the other windows, not the lighter shade of its buttons, and a change of theme while it is
// shown reaches it. The point 2, 2 shows nothing but the form's face.
void TestVclApplication::faceIsTheWindowBackgroundInADarkTheme()
{
    const QPalette original = QApplication::palette();
    // The palette belongs to the whole application, and a failed check returns early, so a guard
    // puts it back. Being declared before the window, it runs after the window is destroyed.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    // Deliberately different from the Window colour, so that the pixel read below tells which of
    // the two the form was painted with.
    dark.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    QApplication::setPalette(dark);

    QCOMPARE(Vcl::ColorToQColor(Vcl::clBtnFace), QColor(0x2B, 0x2B, 0x2B));
    Window w;
    w.Form->SetColor(Vcl::clBtnFace);
    QVERIFY(w.Show());
    QWidget* form = Vcl::ControlWidget(*w.Form);
    QCOMPARE(form->grab().toImage().pixel(2, 2), qRgb(0x2B, 0x2B, 0x2B));

    QPalette darker = dark;
    darker.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
    QApplication::setPalette(darker);
    // The new palette reaches the form through events, so the form is grabbed repeatedly until the
    // pixel changes.
    QTRY_COMPARE(form->grab().toImage().pixel(2, 2), qRgb(0x12, 0x12, 0x12));
}

// A face whose substitutes are all missing too is drawn with a Japanese sans-serif face of the
// system, not with whatever fontconfig finds for the name.
void TestVclApplication::fontWithoutSubstituteTakesSystemSansSerif()
{
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    QVERIFY2(!japanese.isEmpty(), "a Japanese face is installed");
    Vcl::AddFontSubstitution("Missing Japanese Face", {"Missing Stand-in"}, Vcl::SHIFTJIS_CHARSET);
    Window w;
    w.Form->Font()->SetName("Missing Japanese Face");
    QVERIFY(w.Show());
    const QString family = QFontInfo(Vcl::ControlWidget(*w.Box)->font()).family();
    QVERIFY2(japanese.contains(family), qPrintable(family));
    // Tells sans-serif from serif by family name: "Noto Sans CJK JP" passes, "Noto Serif CJK JP"
    // does not.
    QVERIFY2(family.contains("Gothic", Qt::CaseInsensitive)
                 || family.contains("Sans", Qt::CaseInsensitive),
             qPrintable(family));
}

namespace {

class TCreatedForm : public Vcl::TForm
{
public:
    explicit TCreatedForm(Vcl::TComponent* Owner) : Vcl::TForm(Owner)
    {
        Box = new Vcl::TCheckBox(this);
        // The handler is assigned in the constructor body, after Box is made. It can count a call
        // only if OnCreate is raised once construction has got this far, and BoxExisted records
        // what it found.
        OnCreate = [this](Vcl::TObject*) {
            ++Created;
            BoxExisted = Box != nullptr && Box->Owner() == this;
        };
    }
    Vcl::TCheckBox* Box = nullptr;
    int Created = 0;
    bool BoxExisted = false;
};

}  // namespace

void TestVclApplication::onCreateRunsOnceAfterConstruction()
{
    TCreatedForm* form = nullptr;
    // Holds only if no earlier test left a main form. The forms made directly in the tests above
    // do not go through CreateForm.
    QVERIFY(Vcl::Application->MainForm() == nullptr);
    // CreateForm builds an object of the pointer's own type and stores it there. The first form
    // made this way becomes the main form.
    Vcl::Application->CreateForm(form);
    QVERIFY(form != nullptr);
    QCOMPARE(form->Created, 1);
    QVERIFY(form->BoxExisted);
    QCOMPARE(form->Owner(), static_cast<Vcl::TComponent*>(Vcl::Application));
    QVERIFY(!Vcl::ControlWidget(*form)->isVisible());  // created hidden
    QCOMPARE(Vcl::Application->MainForm(), form);
    // Deleting the form directly must also clear MainForm, which leaves the next test free to
    // create a main form of its own.
    delete form;
    QVERIFY(Vcl::Application->MainForm() == nullptr);
}

// Last: once terminated, the application stays so.
void TestVclApplication::closingMainFormEndsRun()
{
    TCreatedForm* form = nullptr;
    Vcl::Application->CreateForm(form);
    // Queued before Run, the close fires once the loop is turning; without it Run would not
    // return. Using the form's widget as context drops the call if that widget is destroyed first.
    QTimer::singleShot(0, Vcl::ControlWidget(*form), [form] { form->Close(); });
    Vcl::Application->Run();
    QVERIFY(Vcl::Application->Terminated());
    QVERIFY(Vcl::ControlWidget(*form)->isVisible());  // it stays until the application destroys it
    // Destroys the form the application owns, so the local pointer must not be used after this
    // line.
    Vcl::Application->DestroyComponents();
    QVERIFY(Vcl::Application->MainForm() == nullptr);
}

VCL_TEST_MAIN(TestVclApplication)
#include "tst_vcl_application.moc"
