// SPDX-License-Identifier: MIT
#include "app/platform_facts.h"

#include "vcl/graphics.h"
#include "vcl/platform.h"

void PassPlatformFacts()
{
    Vcl::SetDesktopFileName("region-demo");
    // The window's face, by its Japanese and its Latin name: the proportional IPA Gothic stands
    // in for it, else whichever Japanese sans-serif face the system has.
    for (const char* face : {"ＭＳ Ｐゴシック", "MS PGothic"})
        Vcl::AddFontSubstitution(face, {"IPAPGothic"}, Vcl::SHIFTJIS_CHARSET);
    Vcl::AddFontPackage(Vcl::SHIFTJIS_CHARSET, "fonts-ipafont-gothic");
    // Qt's Wayland platform is a package of its own, which a system for X alone may leave out.
    Vcl::SetWaylandPluginPackage("qt6-wayland");
    // The slider has no text of its own; a screen reader names it by what it sets.
    Vcl::AddAccessibleName("TrackBar1", "回転角度");
}
