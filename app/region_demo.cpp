// SPDX-License-Identifier: MIT
#include "app/region_demo.h"

#include <malloc.h>

#include "app/main_window.h"
#include "app/platform_facts.h"
#include "gdiplus/gdiplus.h"
#include "vcl/forms.h"
#include "vcl/platform.h"
#include "vcl/process.h"

namespace {

// Kept for the life of the process, as GDI+ expects of its start-up record and token.
GdiplusStartupInput StartupInput;
ULONG_PTR StartupToken = 0;

}  // namespace

// GDI+ runs from before the first window exists until after the main window and its panel are
// destroyed, so every paint falls inside its lifetime. The application object outlives both.
int RegionDemoMain(int argc, char* argv[])
{
    // Before anything opens a descriptor, so that none of the program's becomes a standard one;
    // then the signals that ask it to end, which from here on end it with its usual shutdown.
    Vcl::OpenStandardDescriptors();
    Vcl::CatchTerminationSignals();
#ifdef M_ARENA_MAX
    // The program's few threads (the font configuration's load, Qt's X connection reader and
    // its D-Bus thread) allocate little and seldom. The C library would give each its own
    // malloc arena, whose touched pages and slack add a tenth of a megabyte to the resident
    // memory; they share the main one instead, set before the first of them starts.
    mallopt(M_ARENA_MAX, 1);
#endif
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
