// SPDX-License-Identifier: MIT
#include "region/region_panel.h"

#include "region/region_description.h"
#include "region/region_scene.h"

TMyPanel::TMyPanel(Vcl::TComponent* AOwner)
    : Vcl::TPanel(AOwner), FRotateAngle(0), FRegionCombine(0), FIsAllObject(false)
{
    // Asked again on every repaint request, and so after every change of a setting. The panel
    // never takes the focus, so the screen reader speaks the picture once the user pauses on the
    // control they changed it with: holding an arrow key down speaks the values, then one
    // sentence.
    SetAccessibleName(RegionPanelAccessibleName);
    SetAccessibleAnnounceDelay(500);
    OnGetAccessibleDescription = [this](Vcl::TObject* /*Sender*/) {
        return DescribeRegionScene(FRotateAngle, FRegionCombine, FIsAllObject);
    };
}

// Replaces the base panel's paint step entirely: no bevel, caption or background of its own.
void TMyPanel::Paint()
{
    PaintRegionScene(Canvas()->Handle(),
                     {Width(), Height(), FRotateAngle, FRegionCombine, FIsAllObject});
}
