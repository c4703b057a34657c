// SPDX-License-Identifier: MIT
#include "app/region_demo.h"

#include "app/main_window.h"
#include "app/platform_facts.h"
#include "gdiplus/gdiplus.h"
#include "vcl/forms.h"

namespace {

// Kept for the life of the process, as GDI+ expects of its start-up record and token.
GdiplusStartupInput StartupInput;
ULONG_PTR StartupToken = 0;

}  // namespace

// GDI+ runs from before the first window exists until after the main window and its panel are
// destroyed, so every paint falls inside its lifetime. The application object outlives both.
int RegionDemoMain(int argc, char* argv[])
{
    PassPlatformFacts();
    Vcl::TApplication application(argc, argv);

    StartupInput.GdiplusVersion = 1;
    StartupInput.DebugEventCallback = nullptr;
    StartupInput.SuppressBackgroundThread = 0;
    StartupInput.SuppressExternalCodecs = 0;
    GdiplusStartup(&StartupToken, &StartupInput, nullptr);

    Vcl::Application->Initialize();
    Vcl::Application->SetMainFormOnTaskBar(true);
    Vcl::Application->CreateForm(Form1);
    Vcl::Application->Run();

    Vcl::Application->DestroyComponents();
    Form1 = nullptr;
    GdiplusShutdown(StartupToken);
    return 0;
}
