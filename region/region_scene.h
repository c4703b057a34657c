// SPDX-License-Identifier: MIT
#pragma once

#include "gdiplus/gdiplus.h"

// The settings that one picture of the region scene is drawn from.
struct TRegionScene {
    int Width = 0;
    int Height = 0;
    int RotateAngle = 0;
    int RegionCombine = 0;
    bool IsAllObject = false;
};

// Draws the region scene into the device context: the ellipse region combined with the
// rectangle as RegionCombine says, turned by RotateAngle about the centre and filled sky blue,
// the two outlines over it and the dotted centre lines on top. It draws no background.
void PaintRegionScene(HDC dc, const TRegionScene& scene);
