// SPDX-License-Identifier: MIT
#pragma once

#include "vcl/classes.h"

// What a screen reader says of the region panel, in the window's language.
extern const char* const RegionPanelAccessibleName;

// The panel's picture in words, as a sighted user sees it: which parts of the circle and the
// rectangle are filled, how far and which way the fill is turned, and whether the outlines turn
// with it or stay upright. A choice outside 0..6 is told as the ellipse, which is what the panel
// draws for it.
Vcl::String DescribeRegionScene(int RotateAngle, int RegionCombine, bool IsAllObject);
