// SPDX-License-Identifier: MIT
#pragma once

#include "gdiplus/gdiplus.h"
#include "region/region_scene.h"

#include <memory>

class QTemporaryDir;

namespace Vcl {
class TApplication;
}

// What the benchmark runs on: the toolkit's application on Qt's offscreen platform, and GDI+
// started as the program starts it. Whole paint cycles need both; the other paints need GDI+.
// The platform has one screen for each of the ratios 1, 1.5 and 2, which Qt scales to from the
// screen's logical density as it does from Xft.dpi on X11.
class BenchmarkPlatform
{
public:
    BenchmarkPlatform(int& argc, char** argv);
    ~BenchmarkPlatform();

    BenchmarkPlatform(const BenchmarkPlatform&) = delete;
    BenchmarkPlatform& operator=(const BenchmarkPlatform&) = delete;

private:
    std::unique_ptr<QTemporaryDir> ScreensFolder;
    std::unique_ptr<Vcl::TApplication> Application;
    ULONG_PTR Token = 0;
};

class PanelPaintCycleWindow;

// The program's main window shown offscreen on the screen of the ratio, sized so that its panel
// has the size of the scene in logical pixels, with the scene's settings chosen through the
// window's own controls.
class PanelPaintCycle
{
public:
    // Made on first use, destroyed by the platform before GDI+ shuts down.
    static PanelPaintCycle& Instance();

    // False, with the reason, when the window could not give the panel that size at that ratio.
    bool Prepare(const TRegionScene& scene, double ratio, const char** reason);

    // One whole paint cycle of the panel as the toolkit runs it (the white fill and the paint
    // into the window's backing store), then the hand-over of the panel's pixels to the screen.
    void PaintOnce();

    // The stand-in for the screen that PaintOnce hands the picture to.
    const unsigned char* Screen() const;

private:
    friend class BenchmarkPlatform;
    PanelPaintCycle();
    ~PanelPaintCycle();
    static void Destroy();

    std::unique_ptr<PanelPaintCycleWindow> Window;
};
