// SPDX-License-Identifier: MIT
#include "app/region_demo.h"

#include <QScopeGuard>

#include <cstdio>
#include <exception>
#include <new>

#include <malloc.h>

#include "app/main_window.h"
#include "app/platform_facts.h"
#include "gdiplus/gdiplus.h"
#include "platform/fonts.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/termination.h"
#include "vcl/forms.h"
#include "vcl/platform.h"

namespace {

// Kept for the life of the process, as GDI+ expects of its start-up record and token.
GdiplusStartupInput StartupInput;
ULONG_PTR StartupToken = 0;

// What the program takes of the system, measured with a margin on Debian 12's Qt 6.4 on X11:
// its window opens with 9 descriptors of its own on a bare X server and 11 with the
// accessibility bus, the rest being room for an input method and a desktop's services; its
// threads, whose stacks take their size from the stack limit, run from 128 KiB (fontconfig's
// parse of its configuration goes deepest); it runs in 140 MiB of address space; it runs 6
// threads at most, the main one, Qt's X connection reader, its D-Bus thread and its pool among
// them, each of which counts as a process of the user's.
const Platform::ProcessNeeds Needs{16, std::size_t{512} * 1024, std::size_t{256} * 1024 * 1024, 8};

// GDI+ runs from before the first window exists until after the main window and its panel are
// destroyed, so every paint falls inside its lifetime. The application object outlives both.
int Run(int argc, char* argv[], Platform::TerminationSignals& Signals)
{
    PassPlatformFacts();
    // The window's first paint waits for the font configuration; loaded beside the connection
    // to the display, it no longer adds to the start. The application's start waits for it
    // before its first font, and the load is waited for however the start ends.
    Platform::FontPreload fonts;
    Vcl::SetOnWindowSystemStarted([&fonts] { fonts.Wait(); });
    // The start frees a good part of what it allocates (the font configuration's parse, the
    // icon's images once the window system has them); handed back after the first paint, it
    // no longer counts in the memory of a program that then runs for hours.
    Vcl::SetOnMainFormFirstPaint(Platform::TrimMemory);
    // The shutdown that a signal asks for ends with the application object, which closes the
    // connection to the window system: the watchdog stops there.
    const auto shutdownEnded = qScopeGuard([&Signals] { Signals.ShutdownEnded(); });
    Vcl::TApplication application(argc, argv);
    // A signal that asks the program to end closes the main form as its close box does, so that
    // the usual shutdown follows and the process exits normally; one that came before is
    // delivered as soon as the loop runs. The delivery stops before the application object
    // goes, as it needs Qt's.
    Signals.Deliver([&application] { application.CloseMainForm(); });
    const auto delivered = qScopeGuard([&Signals] { Signals.Deliver(nullptr); });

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

}  // namespace

int RegionDemoMain(int argc, char* argv[])
{
    // Before anything opens a descriptor, so that none of the program's becomes a standard one;
    // then the limits, before anything can fail for want of them; then the signals that ask it
    // to end, which from here on end it with its usual shutdown.
    Platform::OpenStandardDescriptors();
    if (const std::string unmet = Platform::UnmetNeed(Needs); !unmet.empty()) {
        (void)std::fprintf(stderr, "region-demo: cannot start: the process %s\n", unmet.c_str());
        return 1;
    }
    Platform::TerminationSignals& termination = Platform::TerminationSignals::Catch();
#ifdef M_ARENA_MAX
    // The program's few threads (the font configuration's load, Qt's X connection reader and
    // its D-Bus thread) allocate little and seldom. The C library would give each its own
    // malloc arena, whose touched pages and slack add a tenth of a megabyte to the resident
    // memory; they share the main one instead, set before the first of them starts.
    mallopt(M_ARENA_MAX, 1);
#endif
    try {
        return Run(argc, argv, termination);
    } catch (const std::bad_alloc&) {
        (void)std::fputs("region-demo: not enough memory\n", stderr);
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "region-demo: %s\n", error.what());
    }
    return 1;
}
