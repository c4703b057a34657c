// SPDX-License-Identifier: MIT
#include "bench/paint_cycle.h"

#include "app/main_window.h"
#include "app/platform_facts.h"
#include "region/region_panel.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>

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

}  // namespace

class PanelPaintCycleWindow
{
public:
    TForm1* Form = nullptr;
    TMyPanel* Panel = nullptr;
    QPoint PanelInWindow;
    std::vector<unsigned char> Screen;
};

BenchmarkPlatform::BenchmarkPlatform(int& argc, char** argv)
{
    // The cycle is measured offscreen whatever desktop the benchmark is started from.
    qputenv("QT_QPA_PLATFORM", "offscreen");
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

bool PanelPaintCycle::Prepare(const TRegionScene& scene)
{
    TForm1* form = Window->Form;
    TMyPanel* panel = Window->Panel;
    if (panel == nullptr || Vcl::ControlWidget(*panel) == nullptr)
        return false;

    // The panel keeps margins of 5 pixels left, right and below and 180 above.
    form->SetClientWidth(scene.Width + 10);
    form->SetClientHeight(scene.Height + 185);
    QWidget* widget = Vcl::ControlWidget(*panel);
    if (!Settle([&] {
            return widget->isVisible() && widget->width() == scene.Width
                && widget->height() == scene.Height && panel->Width() == scene.Width
                && panel->Height() == scene.Height;
        }))
        return false;

    form->RadioGroup1->SetItemIndex(scene.RegionCombine);
    form->TrackBar1->SetPosition(scene.RotateAngle);
    form->CheckBox1->SetChecked(scene.IsAllObject);
    if (panel->RegionCombine() != scene.RegionCombine || panel->RotateAngle() != scene.RotateAngle
        || panel->IsAllObject() != scene.IsAllObject)
        return false;

    // Lets the repaints that the new size and settings asked for happen before the clock runs.
    Settle([] { return false; });

    QBackingStore* store = widget->backingStore();
    if (store == nullptr || store->paintDevice() == nullptr
        || store->paintDevice()->devType() != QInternal::Image)
        return false;
    Window->PanelInWindow = widget->mapTo(widget->window(), QPoint(0, 0));
    Window->Screen.assign(std::size_t(scene.Width) * std::size_t(scene.Height) * 4, 0);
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
    const int width = widget->width();
    const int height = widget->height();
    const std::size_t rowBytes = std::size_t(width) * 4;
    unsigned char* screen = Window->Screen.data();
    const QPoint at = Window->PanelInWindow;
    for (int y = 0; y < height; ++y)
        std::memcpy(screen + std::size_t(y) * rowBytes,
                    frame->constScanLine(at.y() + y) + std::size_t(at.x()) * 4, rowBytes);
}

const unsigned char* PanelPaintCycle::Screen() const
{
    return Window->Screen.data();
}
