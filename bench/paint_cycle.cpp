// SPDX-License-Identifier: MIT
#include "bench/paint_cycle.h"

#include "app/main_window.h"
#include "app/platform_facts.h"
#include "region/region_panel.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <vector>

namespace {

PanelPaintCycle* TheCycle = nullptr;

// Enough turns of the event loop for a resize or a show to settle, without waiting on a clock.
constexpr int SettleRounds = 200;

template <typename Done>
bool Settle(Done done)
{
    for (int i = 0; i < SettleRounds && !done(); ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return done();
}

// Side by side, each large enough for the largest window the benchmark shows. Qt takes a
// screen's logical density over the base of 96 as the ratio of its windows. Without frames,
// whose margins Qt would scale from screen to screen, the window is not taken to be still
// settling into a new frame, which the toolkit would centre it for.
constexpr char Screens[] = R"({"windowFrameMargins": false, "screens": [
    {"name": "x1", "x": 0, "y": 0, "width": 8000, "height": 6000,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "x1.5", "x": 8000, "y": 0, "width": 12000, "height": 9000,
     "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "x2", "x": 20000, "y": 0, "width": 16000, "height": 12000,
     "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1}]})";

}  // namespace

class PanelPaintCycleWindow
{
public:
    TForm1* Form = nullptr;
    TMyPanel* Panel = nullptr;
    QRect PanelInStore;  // in the backing store's device pixels
    std::vector<unsigned char> Screen;
};

BenchmarkPlatform::BenchmarkPlatform(int& argc, char** argv)
    : ScreensFolder(std::make_unique<QTemporaryDir>())
{
    // The cycle is measured offscreen whatever desktop the benchmark is started from, on the
    // platform's own screens when their description could be written.
    QByteArray platform("offscreen");
    const QString screens = ScreensFolder->filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (ScreensFolder->isValid() && file.open(QIODevice::WriteOnly)
        && file.write(Screens) == qint64(sizeof Screens - 1) && file.flush())
        platform += ":configfile=" + QFile::encodeName(screens);
    file.close();
    qputenv("QT_QPA_PLATFORM", platform);
    PassPlatformFacts();
    Application = std::make_unique<Vcl::TApplication>(argc, argv);
    GdiplusStartupInput input;
    GdiplusStartup(&Token, &input, nullptr);
}

// The window goes first, while GDI+ still runs, as in the program.
BenchmarkPlatform::~BenchmarkPlatform()
{
    PanelPaintCycle::Destroy();
    Vcl::Application->DestroyComponents();
    Form1 = nullptr;
    GdiplusShutdown(Token);
}

PanelPaintCycle::PanelPaintCycle() : Window(std::make_unique<PanelPaintCycleWindow>())
{
    Vcl::Application->CreateForm(Form1);
    Window->Form = Form1;
    for (int i = 0; i < Form1->ComponentCount() && Window->Panel == nullptr; ++i)
        Window->Panel = dynamic_cast<TMyPanel*>(Form1->Components(i));
    Form1->Show();
}

PanelPaintCycle::~PanelPaintCycle() = default;

PanelPaintCycle& PanelPaintCycle::Instance()
{
    if (TheCycle == nullptr)
        TheCycle = new PanelPaintCycle;
    return *TheCycle;
}

void PanelPaintCycle::Destroy()
{
    delete TheCycle;
    TheCycle = nullptr;
}

namespace {

QScreen* ScreenOfRatio(double ratio)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->devicePixelRatio() == ratio)
            return screen;
    return nullptr;
}

// The window's backing store holds its client area in device pixels at the ratio.
bool StoreFits(QWidget* window, double ratio)
{
    QBackingStore* store = window->backingStore();
    if (store == nullptr || store->paintDevice() == nullptr
        || store->paintDevice()->devType() != QInternal::Image)
        return false;
    const auto* image = static_cast<const QImage*>(store->paintDevice());
    return window->devicePixelRatioF() == ratio && image->devicePixelRatio() == ratio
        && image->size() == (QSizeF(window->size()) * ratio).toSize();
}

}  // namespace

bool PanelPaintCycle::Prepare(const TRegionScene& scene, double ratio, const char** reason)
{
    const auto Fail = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    TForm1* form = Window->Form;
    TMyPanel* panel = Window->Panel;
    QScreen* screen = ScreenOfRatio(ratio);
    if (panel == nullptr || Vcl::ControlWidget(*panel) == nullptr || screen == nullptr)
        return Fail("the window or its panel is gone, or no screen has this ratio");
    QWidget* window = Vcl::ControlWidget(*form);
    if (window->screen() != screen) {
        // At the layout's own size, so that the whole window lands on the screen it moves to.
        form->SetClientWidth(334);
        form->SetClientHeight(421);
        Settle([&] { return window->width() == 334 && window->height() == 421; });
        window->move(screen->geometry().topLeft() + QPoint(20, 20));
        if (!Settle([&] { return window->screen() == screen; }))
            return Fail("the window did not move to the screen of this ratio");
    }

    // The panel keeps margins of 5 pixels left, right and below and 180 above. A window that
    // moved to a screen of another ratio at the same size is resized once more, which gives it
    // a backing store at the new ratio.
    QWidget* widget = Vcl::ControlWidget(*panel);
    const auto sized = [&] {
        return widget->isVisible() && widget->width() == scene.Width
            && widget->height() == scene.Height && panel->Width() == scene.Width
            && panel->Height() == scene.Height;
    };
    for (int extra : {1, 0}) {
        form->SetClientWidth(scene.Width + 10 + extra);
        form->SetClientHeight(scene.Height + 185);
        if (extra == 0 && !Settle([&] { return sized() && StoreFits(window, ratio); }))
            return Fail("the panel did not take this size at this ratio");
        if (extra == 1)
            Settle([&] { return widget->width() == scene.Width + 1; });
    }

    form->RadioGroup1->SetItemIndex(scene.RegionCombine);
    form->TrackBar1->SetPosition(scene.RotateAngle);
    form->CheckBox1->SetChecked(scene.IsAllObject);
    if (panel->RegionCombine() != scene.RegionCombine || panel->RotateAngle() != scene.RotateAngle
        || panel->IsAllObject() != scene.IsAllObject)
        return Fail("the controls did not pass the settings to the panel");

    // Lets the repaints that the new size and settings asked for happen before the clock runs.
    Settle([] { return false; });

    if (!StoreFits(window, ratio))
        return Fail("the backing store does not hold the window at this ratio");
    // The panel's pixels in the store: its logical place and size times the ratio, rounded as
    // the window system rounds them.
    const QPointF at = QPointF(widget->mapTo(window, QPoint(0, 0))) * ratio;
    const QSizeF size = QSizeF(widget->size()) * ratio;
    const auto* image = static_cast<const QImage*>(window->backingStore()->paintDevice());
    Window->PanelInStore =
        QRect(QPoint(qRound(at.x()), qRound(at.y())), size.toSize()) & image->rect();
    Window->Screen.assign(std::size_t(Window->PanelInStore.width())
                              * std::size_t(Window->PanelInStore.height()) * 4,
                          0);
    return true;
}

// repaint() runs the toolkit's paint cycle at once: Qt paints the opaque panel straight into the
// window's backing store (the off-screen buffer), the toolkit fills it white and calls Paint,
// and Qt flushes. The offscreen platform's flush only records the area; on X11 it is one
// XShmPutImage of that area, which copies the pixels once to the screen. The copy below stands
// in for it, so that the cycle pays for the hand-over as it would on a desktop.
void PanelPaintCycle::PaintOnce()
{
    QWidget* widget = Vcl::ControlWidget(*Window->Panel);
    widget->repaint();

    const auto* frame = static_cast<const QImage*>(widget->backingStore()->paintDevice());
    const QRect& area = Window->PanelInStore;
    const int height = area.height();
    const std::size_t rowBytes = std::size_t(area.width()) * 4;
    unsigned char* screen = Window->Screen.data();
    const QPoint at = area.topLeft();
    for (int y = 0; y < height; ++y)
        std::memcpy(screen + std::size_t(y) * rowBytes,
                    frame->constScanLine(at.y() + y) + std::size_t(at.x()) * 4, rowBytes);
}

const unsigned char* PanelPaintCycle::Screen() const
{
    return Window->Screen.data();
}
